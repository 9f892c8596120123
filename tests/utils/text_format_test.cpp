/*
 * Checks the display text helpers. Numbers are shown whole, or rounded to two decimals. Date-times
 * appear as zero-padded "yyyy-MM-dd - hh:mm" in the value's own clock. Long text is cut to fifteen
 * UTF-16 units plus "...". Table cases run as parameterized tests, and the PrintTo overloads make
 * failing parameters readable.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <QDateTime>
#include <QString>
#include <cmath>
#include <limits>

#include "utils/date_time.h"
#include "utils/int.h"
#include "utils/string.h"

// Readable failure messages for QString values.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

struct NumberCase {
  double value;
  const char* shown;
};

// Found by gtest through argument-dependent lookup because it sits in the same namespace as
// NumberCase, so failures print "value -> expected".
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.value << " -> " << c.shown; }

class FormatNumberToFixed : public ::testing::TestWithParam<NumberCase> {};

// Whole values print without decimals, including 1e20 written out in full and -0.0 as "0". Others
// round to two places and drop a trailing zero. A result that rounds to a whole number keeps ".0"
// (2.999 gives "3.0"). The sign of something like -0.001 is lost ("0.0"). 2.675 is stored just
// below the half, so it rounds down to "2.67".
TEST_P(FormatNumberToFixed, ShowsWholeOrTwoDecimalText) {
  EXPECT_EQ(formatNumberToFixed(GetParam().value).toStdString(), GetParam().shown) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Values, FormatNumberToFixed,
                         ::testing::Values(NumberCase{0.0, "0"}, NumberCase{-0.0, "0"}, NumberCase{12.0, "12"},
                                           NumberCase{-7.0, "-7"}, NumberCase{1e20, "100000000000000000000"},
                                           NumberCase{2.999, "3.0"}, NumberCase{12.001, "12.0"},
                                           NumberCase{-1.5, "-1.5"}, NumberCase{12.5, "12.5"},
                                           NumberCase{12.345, "12.35"}, NumberCase{0.1 + 0.2, "0.3"},
                                           NumberCase{0.125, "0.13"},  // exact half: away from zero
                                           NumberCase{2.675, "2.67"},  // held just below the half
                                           NumberCase{0.001, "0.0"}, NumberCase{-0.001, "0.0"},
                                           NumberCase{-2.005, "-2.0"}, NumberCase{1234567.891, "1234567.89"},
                                           NumberCase{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                                           NumberCase{-std::numeric_limits<double>::infinity(), "-Infinity"}));

// Seconds and milliseconds are dropped rather than rounded (00:00:59.999 stays 00:00), and year
// 987 is padded to "0987".
TEST(FormatDateTime, PadsEveryPart) {
  EXPECT_EQ(formatDateTime(QDateTime(QDate(2025, 3, 9), QTime(19, 5))), QStringLiteral("2025-03-09 - 19:05"));
  EXPECT_EQ(formatDateTime(QDateTime(QDate(2026, 12, 31), QTime(0, 0, 59, 999))), QStringLiteral("2026-12-31 - 00:00"));
  EXPECT_EQ(formatDateTime(QDateTime(QDate(987, 1, 2), QTime(23, 59))), QStringLiteral("0987-01-02 - 23:59"));
}

TEST(FormatDateTime, ShowsTheWallClockOfTheValueAsGiven) {
  // A UTC value shows its own clock time, not the machine's local one.
  const QDateTime utc(QDate(2025, 6, 1), QTime(8, 30), Qt::UTC);
  EXPECT_EQ(formatDateTime(utc), QStringLiteral("2025-06-01 - 08:30"));
}

struct ShortCase {
  QString text;
  QString shown;
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << '"' << c.text.toStdString() << '"'; }

class SubString : public ::testing::TestWithParam<ShortCase> {};

// Text of fifteen units or fewer comes back unchanged; longer text keeps its first fifteen units,
// spaces included, and gains "..." for eighteen in all.
TEST_P(SubString, CutsAtFifteenUnits) {
  EXPECT_EQ(subString(GetParam().text).toStdString(), GetParam().shown.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SubString,
    ::testing::Values(ShortCase{QString(), QString()}, ShortCase{QStringLiteral("Milk"), QStringLiteral("Milk")},
                      ShortCase{QStringLiteral("123456789012345"), QStringLiteral("123456789012345")},
                      ShortCase{QStringLiteral("1234567890123456"), QStringLiteral("123456789012345...")},
                      ShortCase{QStringLiteral("Basmati Rice Premium 5kg"), QStringLiteral("Basmati Rice Pr...")},
                      // Arabic letters are one UTF-16 unit each.
                      ShortCase{QString::fromUtf8("حليب طازج كامل الدسم"), QString::fromUtf8("حليب طازج كامل ...")}));

TEST(SubString, CountsUtf16CodeUnits) {
  // Eight emoji are sixteen code units: cut after fifteen (half a pair stays,
  // as the count is in code units).
  QString emoji;
  for (int i = 0; i < 8; ++i) emoji += QString::fromUtf8("🍎");
  ASSERT_EQ(emoji.size(), 16);
  const QString cut = subString(emoji);
  // Fifteen kept units plus three dots.
  EXPECT_EQ(cut.size(), 18);
  EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
  // Only fourteen units are compared: they are seven whole emoji, while the fifteenth is the lone
  // first half of the eighth.
  EXPECT_EQ(cut.left(14), emoji.left(14));
}

}  // namespace
