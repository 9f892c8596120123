// The value axes of the report charts and the curve of the daily line: plain
// numbers, no drawing, so that they can be checked without a window.
#pragma once

#include <QPointF>
#include <QStringList>

#include <vector>

namespace salescharts {

// A value axis from 0 up to `top` with a tick and a label every `step` from
// 0 (the last tick is the last step at or below the top). Each label shows
// `decimals` decimals, enough that it reads the value its tick stands at and
// no two labels read the same.
struct ValueAxis {
  double top = 1;
  double step = 1;
  int decimals = 0;

  std::vector<double> ticks() const;
  QStringList labels() const;
};

// The daily line's axis for sales up to `maxValue`: the step is 1, 2 or 5
// times a power of ten and never below 1, so every label is a distinct whole
// number; the top is the first step at or above the largest value (one step
// when there are no sales).
ValueAxis salesAxis(double maxValue);

// Top of the bar chart's y axis: the largest of both lists (0 when both are
// empty) times 1.1, rounded up to a whole number.
double _getMaxY(const std::vector<double>& thisMonth, const std::vector<double>& lastMonth);
// Step between the y axis labels: 1 for no values; for equal values max / 2
// (1 when they are all 0); otherwise (max - min) / 5, or 1 if that is 0.
double _getInterval(const std::vector<double>& thisMonth, const std::vector<double>& lastMonth);

// The bar chart's axis by the two rules above. With no sales the top is 0;
// the axis then reaches up one interval so that it has a length. A narrow
// spread of large values would put thousands of labels on the axis, so the
// step then grows by a whole factor to keep about 10 to 20 labels.
ValueAxis barAxis(const std::vector<double>& thisMonth, const std::vector<double>& lastMonth);

// Points through (i, value i) joined by cubic curves whose tangents are the
// neighbours' difference times `smoothness` / 2, sampled `steps` times a
// segment.
std::vector<QPointF> smoothCurve(const std::vector<QPointF>& points, double smoothness, int steps);

}  // namespace salescharts
