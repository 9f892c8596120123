// The sales of each of the last seven days as a smooth line over a filled
// area, one dot a day, labelled with the day of the month.
#pragma once

#include <QChartView>
#include <QColor>
#include <QPointF>
#include <QStringList>

#include <vector>

#include "db/reports.h"

class QCategoryAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace salescharts {
// The chart colours: Material blue accent and green 700.
QColor blueAccent();
QColor green700();
// The bottom label of each date key: the text after its last "-".
QStringList dayLabels(const ReportsDB::DailySales& days);
// Points through (i, value i) joined by cubic curves whose tangents are the
// neighbours' difference times `smoothness` / 2, sampled `steps` times a
// segment.
std::vector<QPointF> smoothCurve(const std::vector<QPointF>& points, double smoothness, int steps);

// A y axis from 0 for sales up to `maxValue`: the step is 1, 2 or 5 times a
// power of ten and never below 1, so every label is a distinct whole number;
// the top is the first step at or above the largest value (one step when
// there are no sales).
struct SalesScale {
  double top;
  double step;
};
SalesScale salesScale(double maxValue);
}  // namespace salescharts

class DailySalesLineChart : public QChartView {
  Q_OBJECT
 public:
  explicit DailySalesLineChart(const ReportsDB::DailySales& days, QWidget* parent = nullptr);

  QCategoryAxis* xAxis() const { return xAxis_; }
  QValueAxis* yAxis() const { return yAxis_; }
  // The dots: one per day at (i, value).
  QScatterSeries* dots() const { return dots_; }

 private:
  QCategoryAxis* xAxis_;
  QValueAxis* yAxis_;
  QScatterSeries* dots_;
};
