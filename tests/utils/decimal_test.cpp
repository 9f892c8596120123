/*
 * Checks an exact decimal type and the helpers built on it. It covers reading plain decimal texts
 * with an optional sign and exponent, exact arithmetic and comparison by value, and building a
 * decimal from a double's shortest text or its exact binary value. It also covers converting back
 * to the nearest double, rounding with halves away from zero, hundredths, products and running
 * sums. Table tests name each case by its input through PrintTo overloads, and dec() turns a
 * refused literal into a test failure rather than a crash.
 */
#include "utils/decimal.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// A refused text marks the test failed but returns zero, so the calling expression still runs and
// its own check fails too.
Decimal dec(const char* text) {
  auto d = Decimal::parse(text);
  EXPECT_TRUE(d.has_value()) << text;
  return d.value_or(Decimal());
}

struct ParseCase {
  const char* text;
  const char* plain;  // toString() of the parsed value; nullptr when refused
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class DecimalParse : public ::testing::TestWithParam<ParseCase> {};

// Refused: any surrounding space, a comma, a lone sign or point, nan, inf, an exponent without
// digits, two points, and an exponent too large to hold. Accepted: a leading point, a trailing
// point and a plus sign. toString keeps the trailing zeros given ("-0.50", "0.000") and writes
// exponents out as plain digits.
TEST_P(DecimalParse, ReadsPlainDecimalTextsOnly) {
  const auto& c = GetParam();
  const auto d = Decimal::parse(c.text);
  if (c.plain == nullptr) {
    EXPECT_FALSE(d.has_value()) << c.text;
  } else {
    ASSERT_TRUE(d.has_value()) << c.text;
    EXPECT_EQ(d->toString(), c.plain) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, DecimalParse,
                         ::testing::Values(ParseCase{"12", "12"}, ParseCase{"-0.50", "-0.50"}, ParseCase{".5", "0.5"},
                                           ParseCase{"5.", "5"}, ParseCase{"+3", "3"}, ParseCase{"1e-7", "0.0000001"},
                                           ParseCase{"2.5E+3", "2500"}, ParseCase{"-1.25e1", "-12.5"},
                                           ParseCase{"0.000", "0.000"}, ParseCase{"", nullptr}, ParseCase{"-", nullptr},
                                           ParseCase{".", nullptr}, ParseCase{"1,5", nullptr}, ParseCase{" 1", nullptr},
                                           ParseCase{"1 ", nullptr}, ParseCase{"nan", nullptr},
                                           ParseCase{"inf", nullptr}, ParseCase{"1e", nullptr},
                                           ParseCase{"1.2.3", nullptr}, ParseCase{"1e99999999999", nullptr}));

TEST(Decimal, ArithmeticIsExact) {
  EXPECT_EQ((dec("0.1") + dec("0.2")).toString(), "0.3");
  EXPECT_EQ(dec("0.1") + dec("0.2"), dec("0.30"));
  EXPECT_EQ((dec("4.76") * dec("2.5")).toString(), "11.900");
  EXPECT_EQ((dec("1e300") + dec("1e-300")) - dec("1e300"), dec("1e-300"));
  EXPECT_EQ((dec("-2.5") * dec("-0.4")), dec("1"));
  EXPECT_EQ((dec("3") - dec("3.000")).sign(), 0);
  // Magnitudes far beyond 64 bits.
  EXPECT_EQ((dec("99999999999999999999") * dec("99999999999999999999")).toString(),
            "9999999999999999999800000000000000000001");
}

// GMP's C++ interface speaks `long`, 32 bits on Windows: 64-bit integers
// (amounts in fils, a double's 53-bit significand) must pass whole.
TEST(Decimal, SixtyFourBitIntegersPassWhole) {
  for (const std::int64_t v : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{4294967296}, std::int64_t{-4294967297},
                               std::int64_t{9007199254740993}, std::numeric_limits<std::int64_t>::max(),
                               std::numeric_limits<std::int64_t>::min()}) {
    // Each value goes from int64 to mpz, to text and back, and also through the long long
    // constructor. The list includes values just past 32 bits and both int64 ends.
    EXPECT_EQ(mpzFromInt64(v).get_str(), std::to_string(v));
    EXPECT_EQ(mpzToInt64(mpzFromInt64(v)), v);
    EXPECT_EQ(Decimal(static_cast<long long>(v)).toString(), std::to_string(v));
  }
  EXPECT_EQ(mpzFromUint64(std::numeric_limits<std::uint64_t>::max()).get_str(), "18446744073709551615");
  EXPECT_EQ(Decimal::fromShortest(12345678901.25)->toString(), "12345678901.25");
  EXPECT_EQ(Decimal::fromExact(4503599627370497.0)->toString(), "4503599627370497");
}

TEST(Decimal, ComparesByValue) {
  EXPECT_TRUE(dec("1.50") == dec("1.5"));
  EXPECT_TRUE(dec("-1") < dec("0.001"));
  EXPECT_TRUE(dec("10") > dec("9.999"));
  EXPECT_TRUE(dec("-10") < dec("-9.999"));
  EXPECT_TRUE(dec("0") == Decimal());
}

TEST(Decimal, ShortestTextOfADouble) {
  EXPECT_EQ(Decimal::fromShortest(0.1)->toString(), "0.1");
  EXPECT_EQ(Decimal::fromShortest(0.1 + 0.2)->toString(), "0.30000000000000004");
  EXPECT_EQ(Decimal::fromShortest(1e22)->toString(), "10000000000000000000000");
  EXPECT_EQ(Decimal::fromShortest(-2.5)->toString(), "-2.5");
  EXPECT_EQ(Decimal::fromShortest(0.0)->sign(), 0);
  EXPECT_FALSE(Decimal::fromShortest(std::nan("")).has_value());
  EXPECT_FALSE(Decimal::fromShortest(std::numeric_limits<double>::infinity()).has_value());

  EXPECT_EQ(shortestDecimalText(0.1), "0.1");
  EXPECT_EQ(shortestDecimalText(12.0), "12");
  EXPECT_EQ(shortestDecimalText(1e22), "10000000000000000000000");
  EXPECT_EQ(shortestDecimalText(1.5e-7), "0.00000015");
}

// fromExact writes every digit of the binary value, so 0.1 shows 55 decimal places. The exact
// value of the smallest subnormal reads back to that same double.
TEST(Decimal, ExactValueOfADouble) {
  EXPECT_EQ(Decimal::fromExact(0.5)->toString(), "0.5");
  EXPECT_EQ(Decimal::fromExact(0.1)->toString(), "0.1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(Decimal::fromExact(-3.0)->toString(), "-3");
  EXPECT_EQ(Decimal::fromExact(std::ldexp(1.0, 70))->toString(), "1180591620717411303424");
  EXPECT_EQ(Decimal::fromExact(std::numeric_limits<double>::denorm_min())->toDouble(),
            std::numeric_limits<double>::denorm_min());
}

struct RoundCase {
  const char* value;
  int places;
  const char* rounded;
};

void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.value << " to " << c.places; }

class DecimalRound : public ::testing::TestWithParam<RoundCase> {};

// 0.125 becomes 0.13 and -0.125 becomes -0.13, so halves go away from zero. 9.995 carries into a
// new digit and keeps two places. A value with fewer places than asked, such as 1.5 to 2, is left
// as it is. Negative places round left of the point: 1234.5 to -2 gives 1200.
TEST_P(DecimalRound, NearestWithHalvesAwayFromZero) {
  const auto& c = GetParam();
  EXPECT_EQ(dec(c.value).roundedTo(c.places).toString(), c.rounded) << c.value;
}

INSTANTIATE_TEST_SUITE_P(Values, DecimalRound,
                         ::testing::Values(RoundCase{"0.125", 2, "0.13"}, RoundCase{"-0.125", 2, "-0.13"},
                                           RoundCase{"0.1249999", 2, "0.12"}, RoundCase{"0.135", 2, "0.14"},
                                           RoundCase{"9.995", 2, "10.00"}, RoundCase{"0.004", 2, "0.00"},
                                           RoundCase{"1.5", 2, "1.5"}, RoundCase{"12", 2, "12"},
                                           RoundCase{"2.5", 0, "3"}, RoundCase{"1234.5", -2, "1200"}));

// Unlike roundedTo, toFixed always writes exactly n places, padding with zeros. -0.005 rounds away
// from zero to -0.01.
TEST(Decimal, ToFixedWritesExactlyThePlaces) {
  EXPECT_EQ(dec("1.5").toFixed(2), "1.50");
  EXPECT_EQ(dec("12").toFixed(2), "12.00");
  EXPECT_EQ(dec("-0.005").toFixed(2), "-0.01");
  EXPECT_EQ(dec("0.004").toFixed(2), "0.00");
}

TEST(Decimal, ToDoubleIsCorrectlyRounded) {
  EXPECT_EQ(dec("0.3").toDouble(), 0.3);
  EXPECT_EQ(dec("0.30000000000000004").toDouble(), 0.1 + 0.2);
  // Halfway between 1 and the next double (1 + 2^-52): ties go to even (1).
  EXPECT_EQ(dec("1.00000000000000011102230246251565404236316680908203125").toDouble(), 1.0);
  // Just above that halfway point: up.
  EXPECT_EQ(dec("1.000000000000000111022302462515654042363166809082031251").toDouble(), std::nextafter(1.0, 2.0));
  EXPECT_EQ(dec("-7.25").toDouble(), -7.25);
  // Beyond the double range the result overflows to infinity, and below it underflows to zero.
  EXPECT_TRUE(std::isinf(dec("1e400").toDouble()));
  EXPECT_EQ(dec("1e-400").toDouble(), 0.0);
}

// Both conversions must read back to the very same double, including the subnormal 1e-310 and the
// largest double.
TEST(Decimal, ShortestAndExactRoundTripThroughDouble) {
  for (double v : {0.1, 2.675, 1.0 / 3.0, 123456.789, -0.0001, 1e-310, 1.7976931348623157e308}) {
    EXPECT_EQ(Decimal::fromShortest(v)->toDouble(), v) << v;
    EXPECT_EQ(Decimal::fromExact(v)->toDouble(), v) << v;
  }
}

struct HundredthCase {
  double value;
  double expected;
};

void PrintTo(const HundredthCase& c, std::ostream* os) { *os << c.value; }

class RoundToHundredths : public ::testing::TestWithParam<HundredthCase> {};

// Rounds the double's exact binary value, not its shortest text. So 1.005 gives 1.0, which shows
// that double too lies just below the half.
TEST_P(RoundToHundredths, UsesTheExactValueOfTheDouble) {
  EXPECT_EQ(roundToHundredths(GetParam().value), GetParam().expected) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Values, RoundToHundredths,
                         ::testing::Values(
                             // 0.525 is held as 0.52500000000000002220..., just above the half.
                             HundredthCase{0.525, 0.53},
                             // 9.975 is held as 9.97499999999999964472..., just below.
                             HundredthCase{9.975, 9.97},
                             // 2.675 is held as 2.67499999999999982236...
                             HundredthCase{2.675, 2.67},
                             // 0.125 is exact: a true half goes away from zero.
                             HundredthCase{0.125, 0.13}, HundredthCase{-0.125, -0.13}, HundredthCase{10.0, 10.0},
                             HundredthCase{12.345, 12.35}, HundredthCase{0.5, 0.5}, HundredthCase{1.005, 1.0}));

// Multiplies the operands' shortest texts exactly and returns the nearest double. So 1.15 × 3
// gives 3.45 where double multiplication does not, and a NaN operand gives NaN.
TEST(DecimalProduct, MultipliesTheShortestTexts) {
  EXPECT_EQ(decimalProduct(0.1, 3.0), 0.3);
  EXPECT_NE(0.1 * 3.0, 0.3);  // what double arithmetic would give
  EXPECT_EQ(decimalProduct(0.24, 2.5), 0.6);
  EXPECT_EQ(decimalProduct(1.15, 3.0), 3.45);
  EXPECT_NE(1.15 * 3.0, 3.45);
  EXPECT_TRUE(std::isnan(decimalProduct(std::nan(""), 2.0)));
}

// Each add takes the double's shortest text. In the mixed list, 1e25 and -1e25, and 1e300 and
// -1e300, cancel exactly. That leaves 105 - 0.01 + 0.07 + 12.5 + 3.3333333333333335 + 1e-20 +
// 5e-324, whose first 24 characters are 120.89333333333333350001.
TEST(DecimalSum, EqualsTheExactSumOfShortestTexts) {
  DecimalSum s;
  s.add(0.1);
  s.add(0.2);
  EXPECT_EQ(s.value(), dec("0.3"));
  EXPECT_EQ(s.toDouble(), 0.3);

  // Mixed scales, signs, huge and tiny values, non-finite ignored.
  DecimalSum m;
  Decimal expected;
  for (double v : {105.0, -0.01, 1e-20, 3.3333333333333335, 1e25, -1e25, 0.07, 1e300, -1e300, 5e-324, 12.5}) {
    m.add(v);
    expected += *Decimal::fromShortest(v);
  }
  m.add(std::numeric_limits<double>::infinity());
  m.add(std::nan(""));
  EXPECT_EQ(m.value(), expected);
  EXPECT_EQ(m.value().toString().substr(0, 24), "120.89333333333333350001");
}

// 200000 × 9.87654321e16 is about 1.98e22, far beyond the int64 range, yet it is summed exactly. A
// thousand adds of 0.01 give exactly 10.
TEST(DecimalSum, ManyLargeAmountsDoNotOverflow) {
  DecimalSum s;
  for (int i = 0; i < 200000; ++i) s.add(9.87654321e16);
  EXPECT_EQ(s.value(), dec("9.87654321e16") * Decimal(200000));
  DecimalSum cents;
  for (int i = 0; i < 1000; ++i) cents.add(0.01);
  EXPECT_EQ(cents.value(), dec("10"));
}

// A sum with nothing added is zero, both as a decimal and as a double.
TEST(DecimalSum, EmptyIsZero) {
  DecimalSum s;
  EXPECT_TRUE(s.value().isZero());
  EXPECT_EQ(s.toDouble(), 0.0);
}

}  // namespace
