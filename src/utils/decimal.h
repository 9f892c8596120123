// Exact decimal numbers for money arithmetic.
//
// A Decimal is an integer coefficient (GMP, unbounded) times a power of ten.
// Addition, subtraction and multiplication are exact; nothing is ever rounded
// unless a caller asks for it (roundedTo, toDouble). Doubles come in two ways:
// by their shortest round-trip text (what a person sees: 0.1 is 1 x 10^-1) or
// by the exact binary value they hold (0.1 is 0.1000000000000000055511...).
#pragma once

#include <gmpxx.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// GMP's C++ interface takes and gives `long`, which has 32 bits on Windows:
// 64-bit integers go in and out through these.
mpz_class mpzFromUint64(std::uint64_t value);
mpz_class mpzFromInt64(std::int64_t value);
// The value, which must fit in 64 bits.
std::int64_t mpzToInt64(const mpz_class& value);

class Decimal {
 public:
  Decimal() = default;                                             // zero
  Decimal(int value) : coefficient_(value) {}                      // NOLINT(implicit)
  Decimal(long value) : coefficient_(mpzFromInt64(value)) {}       // NOLINT(implicit)
  Decimal(long long value) : coefficient_(mpzFromInt64(value)) {}  // NOLINT(implicit)
  Decimal(mpz_class coefficient, long exponent);

  // Reads a plain decimal text: an optional sign, digits with at most one
  // point, an optional exponent ("12", "-0.50", ".5", "1e-7", "2.5E+3").
  // Anything else (empty text, spaces, "nan", "inf", a comma) gives nullopt.
  static std::optional<Decimal> parse(std::string_view text);

  // The number written by the shortest decimal text that reads back as the
  // same double (0.1 -> 0.1, 0.30000000000000004 -> itself). nullopt for NaN
  // and infinities.
  static std::optional<Decimal> fromShortest(double value);

  // The exact value the double holds. nullopt for NaN and infinities.
  static std::optional<Decimal> fromExact(double value);

  const mpz_class& coefficient() const { return coefficient_; }
  long exponent() const { return exponent_; }
  int sign() const { return sgn(coefficient_); }
  bool isZero() const { return sign() == 0; }

  Decimal operator-() const;
  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  Decimal& operator+=(const Decimal& other);

  // Numeric comparison: 1.50 == 1.5.
  friend bool operator==(const Decimal& a, const Decimal& b) { return compare(a, b) == 0; }
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    const int c = compare(a, b);
    return c < 0 ? std::strong_ordering::less : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
  }
  static int compare(const Decimal& a, const Decimal& b);

  // The nearest multiple of 10^-places. A value exactly halfway between two
  // goes away from zero (0.125 -> 0.13, -0.125 -> -0.13), the way a shop
  // rounds money by hand.
  Decimal roundedTo(int places) const;

  // The double nearest to this value (ties to even), as the C library's
  // correctly rounded conversion gives it. Overflow gives an infinity.
  double toDouble() const;

  // Positional text without exponent, keeping the scale of the coefficient:
  // 1250 x 10^-3 -> "1.250", 5 x 10^2 -> "500", -5 x 10^-2 -> "-0.05".
  std::string toString() const;
  // roundedTo(places) written with exactly `places` decimals.
  std::string toFixed(int places) const;

 private:
  mpz_class coefficient_;  // value = coefficient_ * 10^exponent_
  long exponent_ = 0;
};

// The shortest text that reads back as the same double, in plain positional
// form ("0.1", "12", "1e+22" is written out as "10000000000000000000000").
// "nan", "inf" and "-inf" for the non-finite values.
std::string shortestDecimalText(double value);

// The double nearest to the hundredth nearest to the exact value of `value`
// (halves away from zero). Non-finite values are returned unchanged.
double roundToHundredths(double value);

// The product of the two doubles' shortest decimal texts, computed exactly,
// then converted back to the nearest double: 0.1 x 3 gives 0.3, where double
// arithmetic gives 0.30000000000000004. Falls back to a * b when either value
// is not finite.
double decimalProduct(double a, double b);

// Adds doubles as exact decimals (each taken by its shortest text) and gives
// the exact sum. Cheap for the common case of amounts with short texts: they
// are summed as 128-bit integers at a fixed scale of at most 18 decimals, and
// GMP is used only for values outside that range and for the final result.
// Non-finite values count as zero.
class DecimalSum {
 public:
  void add(double value);
  void add(const Decimal& value) { big_ += value; }
  // Adds a x b, each taken by its shortest text, exactly (decimalProduct
  // without the rounding back to a double). Non-finite factors add nothing.
  void addProduct(double a, double b);
  Decimal value() const;
  double toDouble() const { return value().toDouble(); }

 private:
  void flush();
  void addScaled(__int128 coefficient, int exponent);

  __int128 small_ = 0;  // sum of the fast-path terms, in units of 10^-scale_
  int scale_ = 0;       // 0..18
  Decimal big_;         // everything else
};
