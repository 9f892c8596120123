// The report charts' value axes: where the ticks fall and what the labels
// read, for no sales, fils only, ordinary and large figures, and values the
// axes must not follow below 0.
#include "utils/chart_axes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Values = std::vector<double>;

// Builds expected label lists from Latin-1 literals, which is enough for ASCII digits and points.
QStringList list(std::initializer_list<const char*> texts) {
  QStringList out;
  for (const char* t : texts) out << QString::fromLatin1(t);
  return out;
}

// Checks what any axis must hold whatever its data: one label per tick, the first tick at 0, the
// last tick not above the top, and no repeated label. Each label must parse back to its tick
// within half a unit of the last shown decimal, for example 0.5 × 10^-2 = 0.005 with two decimals.
void expectTicksOnLabels(const salescharts::ValueAxis& axis) {
  const std::vector<double> ticks = axis.ticks();
  const QStringList labels = axis.labels();
  ASSERT_EQ(static_cast<qsizetype>(ticks.size()), labels.size());
  EXPECT_EQ(ticks.front(), 0.0);
  EXPECT_LE(ticks.back(), axis.top);
  QStringList distinct = labels;
  EXPECT_EQ(distinct.removeDuplicates(), 0) << "labels repeat: " << labels.join(u' ').toStdString();
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    // A label reads the value its tick stands at, to the decimals shown.
    EXPECT_NEAR(labels[static_cast<qsizetype>(i)].toDouble(), ticks[i], 0.5 * std::pow(10.0, -axis.decimals));
  }
}

// The largest daily figure, the exact labels expected, and the exact axis top.
struct LineCase {
  const char* what;
  double largest;
  QStringList labels;
  double top;
};

class LineAxis : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineAxis, TicksAndLabels) {
  const LineCase& c = GetParam();
  const salescharts::ValueAxis axis = salescharts::salesAxis(c.largest);
  EXPECT_EQ(axis.labels(), c.labels);
  EXPECT_EQ(axis.top, c.top);
  // Written as a negated less-than so the NaN case passes, since any comparison with NaN is false.
  EXPECT_FALSE(axis.top < c.largest);
  expectTicksOnLabels(axis);
}

// Zero, fils-only, negative and NaN figures all give the 0 to 1 axis. Otherwise the top is the
// last label: 7 gives steps of 2 up to 8, and 250.5 gives steps of 100 up to 300.
INSTANTIATE_TEST_SUITE_P(
    Days, LineAxis,
    ::testing::Values(LineCase{"no sales", 0, list({"0", "1"}), 1}, LineCase{"fils only", 0.5, list({"0", "1"}), 1},
                      LineCase{"small week", 3, list({"0", "1", "2", "3"}), 3},
                      LineCase{"seven dirhams", 7, list({"0", "2", "4", "6", "8"}), 8},
                      LineCase{"one busy day", 250.5, list({"0", "100", "200", "300"}), 300},
                      LineCase{"busy week", 4310, list({"0", "1000", "2000", "3000", "4000", "5000"}), 5000},
                      LineCase{"large", 1234567, list({"0", "500000", "1000000", "1500000"}), 1500000},
                      LineCase{"refunds only", -40, list({"0", "1"}), 1},
                      LineCase{"not a number", std::numeric_limits<double>::quiet_NaN(), list({"0", "1"}), 1}),
    [](const auto& info) {
      // gtest parameter names allow only letters, digits and underscores, so spaces become
      // underscores.
      std::string name = info.param.what;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

struct BarCase {
  const char* what;
  Values thisMonth;
  Values lastMonth;
  QStringList labels;
};

class BarAxis : public ::testing::TestWithParam<BarCase> {};

TEST_P(BarAxis, TicksAndLabels) {
  const BarCase& c = GetParam();
  const salescharts::ValueAxis axis = salescharts::barAxis(c.thisMonth, c.lastMonth);
  EXPECT_EQ(axis.labels(), c.labels);
  // The top is the rule's top, or one interval when that is 0.
  const double rule = salescharts::_getMaxY(c.thisMonth, c.lastMonth);
  // When _getMaxY gives 0 or less, the top is one interval; in the refunds row that makes the top
  // 10.
  EXPECT_EQ(axis.top, rule > 0 ? rule : salescharts::_getInterval(c.thisMonth, c.lastMonth));
  expectTicksOnLabels(axis);
}

// Fractional spans get decimals: 0.3 gives steps of 0.06 with two places, and 123.4 gives steps of
// 24.68, a fifth of 123.4, ending exactly on 123.40.
INSTANTIATE_TEST_SUITE_P(
    Weeks, BarAxis,
    ::testing::Values(
        BarCase{"no values", {}, {}, list({"0", "1"})},
        BarCase{"no sales", {0, 0, 0, 0}, {0, 0, 0, 0}, list({"0", "1"})},
        BarCase{"fils only",
                {0.3, 0, 0, 0},
                {0, 0, 0, 0},
                list({"0.00", "0.06", "0.12", "0.18", "0.24", "0.30", "0.36", "0.42", "0.48", "0.54", "0.60", "0.66",
                      "0.72", "0.78", "0.84", "0.90", "0.96"})},
        BarCase{"0 and 500", {0, 0, 0, 0}, {500, 500, 500, 500}, list({"0", "100", "200", "300", "400", "500"})},
        BarCase{"eight 400s", {400, 400, 400, 400}, {400, 400, 400, 400}, list({"0", "200", "400"})},
        BarCase{"largest 123.4",
                {123.4, 0, 0, 0},
                {0, 0, 0, 0},
                list({"0.00", "24.68", "49.36", "74.04", "98.72", "123.40"})},
        BarCase{"large",
                {120000, 95000, 30000, 0},
                {87000, 110000, 64000, 41000},
                list({"0", "24000", "48000", "72000", "96000", "120000"})},
        // The interval 0.2 would give 5510 labels: the step grows to 551
        // intervals, and the top, 10 such steps, keeps its label.
        BarCase{
            "narrow spread of large values",
            {1000, 1001, 1000, 1000},
            {1000, 1000, 1000, 1000},
            list({"0.0", "110.2", "220.4", "330.6", "440.8", "551.0", "661.2", "771.4", "881.6", "991.8", "1102.0"})},
        BarCase{"a week of refunds", {-50, 0, 0, 0}, {0, 0, 0, 0}, list({"0", "10"})}),
    [](const auto& info) {
      // A point is also replaced because "largest 123.4" contains one.
      std::string name = info.param.what;
      for (char& ch : name)
        if (ch == ' ' || ch == '.') ch = '_';
      return name;
    });

}  // namespace
