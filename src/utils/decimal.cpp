#include "utils/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// 10^n as a GMP integer.
mpz_class pow10(unsigned long n) {
  mpz_class r;
  mpz_ui_pow_ui(r.get_mpz_t(), 10, n);
  return r;
}

// Coefficients of a and b brought to the smaller of the two exponents.
void align(const Decimal& a, const Decimal& b, mpz_class& ca, mpz_class& cb, long& exponent) {
  // For example, 1.5 (15, -1) and 2 (2, 0) align to exponent -1 with coefficients 15 and 20.
  exponent = std::min(a.exponent(), b.exponent());
  ca = a.coefficient();
  cb = b.coefficient();
  if (a.exponent() > exponent) ca *= pow10(static_cast<unsigned long>(a.exponent() - exponent));
  if (b.exponent() > exponent) cb *= pow10(static_cast<unsigned long>(b.exponent() - exponent));
}

// The magnitude is negated in unsigned arithmetic so the most negative value still works. It is
// built as the high 64 bits shifted left by 64 plus the low 64 bits.
mpz_class fromInt128(__int128 v) {
  const bool negative = v < 0;
  unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  mpz_class r = mpzFromUint64(static_cast<std::uint64_t>(u >> 64));
  r <<= 64;
  r += mpzFromUint64(static_cast<std::uint64_t>(u));
  return negative ? mpz_class(-r) : r;
}

// A finite double's shortest round-trip text, split into a coefficient of at
// most 17 digits and a power of ten.
struct ShortParts {
  std::uint64_t coefficient = 0;
  int exponent = 0;
  bool negative = false;
};

// Reads the text from to_chars, which may be fixed or scientific: "0.1" gives (1, -1), "123.45"
// gives (12345, -2) and "1e+300" gives (1, 300). The value must be finite, and both callers check
// this first.
ShortParts shortParts(double value) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  const char* p = buf;
  const char* end = res.ptr;
  ShortParts out;
  if (p < end && *p == '-') {
    out.negative = true;
    ++p;
  }
  int fractionDigits = 0;
  bool afterPoint = false;
  // The decimal point is skipped but the digits after it are counted, so they can be moved into
  // the exponent.
  for (; p < end && *p != 'e'; ++p) {
    if (*p == '.') {
      afterPoint = true;
      continue;
    }
    out.coefficient = out.coefficient * 10 + static_cast<std::uint64_t>(*p - '0');
    if (afterPoint) ++fractionDigits;
  }
  int exp = 0;
  if (p < end && *p == 'e') {
    ++p;
    bool negExp = false;
    if (*p == '+' || *p == '-') negExp = *p++ == '-';
    for (; p < end; ++p) exp = exp * 10 + (*p - '0');
    if (negExp) exp = -exp;
  }
  // For example, "1.25e+3" gives coefficient 125 and exponent 3 - 2 = 1.
  out.exponent = exp - fractionDigits;
  return out;
}

constexpr __int128 kFlushLimit = static_cast<__int128>(1000000000000000000LL) * 10000000000000000000ULL;  // 1e37

// Indices 0 to 18 cover every shift that addScaled lets through.
constexpr std::uint64_t kPow10[19] = {1ULL,
                                      10ULL,
                                      100ULL,
                                      1000ULL,
                                      10000ULL,
                                      100000ULL,
                                      1000000ULL,
                                      10000000ULL,
                                      100000000ULL,
                                      1000000000ULL,
                                      10000000000ULL,
                                      100000000000ULL,
                                      1000000000000ULL,
                                      10000000000000ULL,
                                      100000000000000ULL,
                                      1000000000000000ULL,
                                      10000000000000000ULL,
                                      100000000000000000ULL,
                                      1000000000000000000ULL};

}  // namespace

mpz_class mpzFromUint64(std::uint64_t value) {
  // In two 32-bit halves, each of which an unsigned long holds everywhere.
  mpz_class r(static_cast<unsigned long>(value >> 32));
  r <<= 32;
  r += static_cast<unsigned long>(value & 0xffffffffU);
  return r;
}

// Negating in unsigned arithmetic gives the correct magnitude 2^63 for the most negative int64.
mpz_class mpzFromInt64(std::int64_t value) {
  const auto magnitude = value < 0 ? -static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  mpz_class r = mpzFromUint64(magnitude);
  if (value < 0) r = -r;
  return r;
}

// Splits the magnitude into a high part and the low 32 bits, recombines them through get_ui, and
// then reapplies the sign by unsigned negation.
std::int64_t mpzToInt64(const mpz_class& value) {
  const mpz_class magnitude = abs(value);
  const mpz_class high = magnitude >> 32;
  const mpz_class low = magnitude - (high << 32);
  const std::uint64_t u = (static_cast<std::uint64_t>(high.get_ui()) << 32) | low.get_ui();
  return sgn(value) < 0 ? static_cast<std::int64_t>(-u) : static_cast<std::int64_t>(u);
}

Decimal::Decimal(mpz_class coefficient, long exponent) : coefficient_(std::move(coefficient)), exponent_(exponent) {}

// Accepts an optional sign, digits with at most one point, and an optional e or E exponent that
// must have at least one digit. The whole text must be used. "1.50" gives (150, -2), and ".5" and
// "5." are accepted, but "", ".", "1e" and "1x" give nullopt.
std::optional<Decimal> Decimal::parse(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  long fractionDigits = 0;
  bool seenPoint = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
      if (seenPoint) ++fractionDigits;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (digits.empty()) return std::nullopt;
  long exp = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negExp = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negExp = text[i++] == '-';
    const std::size_t start = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      exp = exp * 10 + (text[i] - '0');
      if (exp > 1000000000L) return std::nullopt;  // beyond any sensible number
    }
    if (i == start) return std::nullopt;
    if (negExp) exp = -exp;
  }
  // Leftover characters, such as a second point or trailing letters, reject the whole text.
  if (i != text.size()) return std::nullopt;
  mpz_class c(digits, 10);
  if (negative) c = -c;
  return Decimal(std::move(c), exp - fractionDigits);
}

// Uses the decimal the double prints as, so 0.1 becomes exactly (1, -1), not its binary value.
std::optional<Decimal> Decimal::fromShortest(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const ShortParts parts = shortParts(value);
  mpz_class c = mpzFromUint64(parts.coefficient);
  if (parts.negative) c = -c;
  return Decimal(std::move(c), parts.exponent);
}

// Gives the double's exact binary value, which is always a finite decimal. For example, 0.5 has
// frexp f = 0.5 and e2 = 0, so m = 2^52 and e = -53; stripping twos leaves m = 1, e = -1, which
// gives (5, -1).
std::optional<Decimal> Decimal::fromExact(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  if (value == 0) return Decimal();
  int e2 = 0;
  const double f = std::frexp(std::fabs(value), &e2);  // value = f * 2^e2, f in [0.5, 1)
  // f in [0.5, 1) times 2^53 is a whole number that fits the 53-bit significand, so the cast loses
  // nothing.
  auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));
  long e = e2 - 53;
  // Removing factors of two while e is negative keeps the power of five, and so the coefficient,
  // as small as it can be.
  while ((m & 1U) == 0 && e < 0) {
    m >>= 1;
    ++e;
  }
  mpz_class c = mpzFromUint64(m);
  long exponent = 0;
  if (e >= 0) {
    c <<= static_cast<mp_bitcnt_t>(e);
  } else {
    // m * 2^e = m * 5^-e * 10^e
    mpz_class five;
    mpz_ui_pow_ui(five.get_mpz_t(), 5, static_cast<unsigned long>(-e));
    c *= five;
    exponent = e;
  }
  if (value < 0) c = -c;
  return Decimal(std::move(c), exponent);
}

Decimal Decimal::operator-() const { return Decimal(mpz_class(-coefficient_), exponent_); }

Decimal operator+(const Decimal& a, const Decimal& b) {
  // A zero operand returns the other operand unchanged, exponent included, without aligning.
  if (a.isZero()) return b;
  if (b.isZero()) return a;
  mpz_class ca, cb;
  long e = 0;
  align(a, b, ca, cb, e);
  return Decimal(mpz_class(ca + cb), e);
}

Decimal operator-(const Decimal& a, const Decimal& b) { return a + (-b); }

// Multiplies the coefficients and adds the exponents: 1.5 x 0.2 = (15, -1) x (2, -1) = (30, -2),
// which reads 0.30.
Decimal operator*(const Decimal& a, const Decimal& b) {
  return Decimal(mpz_class(a.coefficient_ * b.coefficient_), a.exponent_ + b.exponent_);
}

Decimal& Decimal::operator+=(const Decimal& other) {
  *this = *this + other;
  return *this;
}

// Signs are compared first, so values of different sign are settled without scaling. Otherwise the
// aligned coefficients decide.
int Decimal::compare(const Decimal& a, const Decimal& b) {
  if (a.sign() != b.sign()) return a.sign() < b.sign() ? -1 : 1;
  mpz_class ca, cb;
  long e = 0;
  align(a, b, ca, cb, e);
  return cmp(ca, cb) < 0 ? -1 : (cmp(ca, cb) > 0 ? 1 : 0);
}

// Rounds half away from zero on the magnitude. Exact 1.005 is (1005, -3) with divisor 10, giving q
// = 100 and r = 5; since 2r >= 10, q becomes 101, which is 1.01. A value already at two decimals
// or coarser, such as (5, 0), is returned as it is.
Decimal Decimal::roundedTo(int places) const {
  if (exponent_ >= -places) return *this;
  const mpz_class divisor = pow10(static_cast<unsigned long>(-places - exponent_));
  mpz_class magnitude = abs(coefficient_);
  mpz_class q, r;
  mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), magnitude.get_mpz_t(), divisor.get_mpz_t());
  if (2 * r >= divisor) ++q;
  if (sign() < 0) q = -q;
  return Decimal(std::move(q), -places);
}

double Decimal::toDouble() const {
  if (isZero()) return 0.0;
  // "<digits>e<exponent>" has no decimal point, so the conversion does not
  // depend on the C locale. glibc's strtod rounds correctly for any length.
  const std::string text = coefficient_.get_str() + "e" + std::to_string(exponent_);
  return std::strtod(text.c_str(), nullptr);
}

// A negative exponent pads with leading zeros before the point is inserted: (5, -3) becomes "0005"
// and then "0.005". A non-negative exponent appends zeros: (12, 2) gives "1200", while zero stays
// "0".
std::string Decimal::toString() const {
  std::string digits = mpz_class(abs(coefficient_)).get_str();
  std::string out = sign() < 0 ? "-" : "";
  if (exponent_ >= 0) {
    out += digits;
    if (!isZero()) out.append(static_cast<std::size_t>(exponent_), '0');
    return out;
  }
  const auto fraction = static_cast<std::size_t>(-exponent_);
  if (digits.size() <= fraction) digits.insert(0, fraction - digits.size() + 1, '0');
  digits.insert(digits.size() - fraction, 1, '.');
  return out + digits;
}

// toString alone shows (5, 0) as "5", so the coefficient is scaled to exactly `places` decimals
// first: 500 x 10^-2 gives "5.00".
std::string Decimal::toFixed(int places) const {
  Decimal r = roundedTo(places);
  if (places > 0 && r.exponent_ > -places) {
    r.coefficient_ *= pow10(static_cast<unsigned long>(r.exponent_ + places));
    r.exponent_ = -places;
  }
  return r.toString();
}

std::string shortestDecimalText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return std::string(buf, res.ptr);
}

// Rounds the exact binary value, so the double written 1.005 becomes 1.00. NaN and the infinities
// are returned as they are.
double roundToHundredths(double value) {
  const auto exact = Decimal::fromExact(value);
  if (!exact) return value;
  const double rounded = exact->roundedTo(2).toDouble();
  // Keep the sign of a value that rounds to zero (-0.001 -> -0.0).
  return rounded == 0 ? std::copysign(0.0, value) : rounded;
}

// 0.1 x 3 gives 0.3 here, where double multiplication gives 0.30000000000000004. If either value
// is not finite, the plain double product is returned instead.
double decimalProduct(double a, double b) {
  const auto da = Decimal::fromShortest(a);
  const auto db = Decimal::fromShortest(b);
  if (!da || !db) return a * b;
  return (*da * *db).toDouble();
}

// Moves the pending 128-bit sum into big_ at the current scale. scale_ is left as it is.
void DecimalSum::flush() {
  if (small_ != 0) big_ += Decimal(fromInt128(small_), -scale_);
  small_ = 0;
}

// Zero adds nothing and non-finite values are dropped. Any other value goes in as the coefficient
// and exponent of its shortest text.
void DecimalSum::add(double value) {
  if (!std::isfinite(value) || value == 0) return;
  const ShortParts p = shortParts(value);
  const auto coefficient = static_cast<__int128>(p.coefficient);
  addScaled(p.negative ? -coefficient : coefficient, p.exponent);
}

namespace {
constexpr double kPow10Double[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// The shortest text of a money-sized double without formatting it: the
// fewest decimals s (at most 9) for which an integer n with n / 10^s
// reading back as the same double exists. Below 10^6 a double's spacing is
// under 10^-9, so at most one n of each s reads back, and the fewest
// decimals give the fewest digits: that n x 10^-s is the shortest text.
// n and 10^s are exact doubles, so n / 10^s is rounded once, as reading the
// text "n e-s" rounds it. False when no such short form exists.
bool shortScaled(double value, std::int64_t& n, int& s) {
  // The loop tries 1, 10, ... decimals: 0.25 fails at s = 0 and 1 and succeeds at s = 2 with n =
  // 25.
  if (!(std::fabs(value) < 1e6)) return false;
  for (s = 0; s <= 9; ++s) {
    const double scaled = std::nearbyint(value * kPow10Double[s]);
    if (scaled / kPow10Double[s] == value) {
      n = static_cast<std::int64_t>(scaled);
      return true;
    }
  }
  return false;
}
}  // namespace

// Exponents beyond plus or minus 18 go straight to GMP. Otherwise small_ counts units of
// 10^-scale_, and addScaled only ever raises scale_.
void DecimalSum::addScaled(__int128 coefficient, int exponent) {
  if (coefficient == 0) return;
  if (exponent < -18 || exponent > 18) {
    big_ += Decimal(fromInt128(coefficient), exponent);
    return;
  }
  // small_ is held at the old scale, so it must be moved to big_ before scale_ changes. For
  // example, with 150 at scale 2 (1.50), adding (5, -3) first moves 1.50 to big_ and then
  // continues at scale 3 with small_ = 5.
  if (-exponent > scale_) {
    flush();
    scale_ = -exponent;
  }
  // A term kept below 10^37 and a running sum kept below 10^37 stay far
  // from the 128-bit limit; anything larger goes to GMP.
  const int shift = exponent + scale_;
  const __int128 magnitude = coefficient < 0 ? -coefficient : coefficient;
  // The bound keeps each scaled term at or below 10^37 and keeps the kPow10 index within its 19
  // entries.
  if (shift > 18 || magnitude > kFlushLimit / static_cast<__int128>(kPow10[shift])) {
    big_ += Decimal(fromInt128(coefficient), exponent);
    return;
  }
  small_ += coefficient * static_cast<__int128>(kPow10[shift]);
  // After this check small_ is at most 10^37 in size, so adding another term of at most 10^37
  // stays well below the 128-bit limit of about 1.7 x 10^38.
  if (small_ > kFlushLimit || small_ < -kFlushLimit) flush();
}

// When both values have a short scaled form, 1.5 x 3 becomes na = 15, sa = 1, nb = 3, sb = 0,
// which is (45, -1). Both values are below 10^15 after scaling, so the product fits in 128 bits.
// Otherwise the shortest decimals are multiplied in GMP, which the finiteness check makes always
// possible.
void DecimalSum::addProduct(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b) || a == 0 || b == 0) return;
  std::int64_t na = 0, nb = 0;
  int sa = 0, sb = 0;
  if (shortScaled(a, na, sa) && shortScaled(b, nb, sb)) {
    addScaled(static_cast<__int128>(na) * nb, -(sa + sb));
    return;
  }
  big_ += *Decimal::fromShortest(a) * *Decimal::fromShortest(b);
}

// Adds the pending 128-bit part without flushing, so reading the value leaves the sum unchanged.
Decimal DecimalSum::value() const {
  if (small_ == 0) return big_;
  return big_ + Decimal(fromInt128(small_), -scale_);
}
