// The four week totals of this month (blue) beside those of the previous
// month (green) as grouped bars, "Week 1" to "Week 4".
#pragma once

#include <QChartView>
#include <QStringList>

#include <vector>

class QBarSeries;
class QValueAxis;

namespace salescharts {

// Top of the bar chart's y axis: the largest of both lists (0 when both are
// empty) times 1.1, rounded up to a whole number.
double _getMaxY(const std::vector<double>& thisMonth, const std::vector<double>& lastMonth);
// Step between the y axis labels: 1 for no values; for equal values max / 2
// (1 when they are all 0); otherwise (max - min) / 5, or 1 if that is 0.
double _getInterval(const std::vector<double>& thisMonth, const std::vector<double>& lastMonth);

}  // namespace salescharts

class MonthlySalesBarChart : public QChartView {
  Q_OBJECT
 public:
  // Both lists hold four numbers; missing ones count as 0.
  MonthlySalesBarChart(std::vector<double> thisMonth, std::vector<double> lastMonth, QWidget* parent = nullptr);

  static const QStringList& weekLabels();
  QBarSeries* series() const { return series_; }
  QValueAxis* yAxis() const { return yAxis_; }
  // The step between the drawn labels: the interval, or a whole multiple of
  // it when the interval would put more than 20 labels on the axis.
  double labelStep() const { return labelStep_; }

 private:
  QBarSeries* series_;
  QValueAxis* yAxis_;
  double labelStep_ = 1;
};
