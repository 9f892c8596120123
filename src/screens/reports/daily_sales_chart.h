// The sales of each of the last seven days as a smooth line over a filled
// area, one dot a day, labelled with the day of the month.
#pragma once

#include <QPointF>
#include <QStringList>

#include <vector>

#include "db/reports.h"
#include "screens/reports/sales_chart.h"

namespace salescharts {
// The bottom label of each date key: the text after its last "-".
QStringList dayLabels(const ReportsDB::DailySales& days);
}  // namespace salescharts

class DailySalesLineChart : public SalesChart {
  Q_OBJECT
 public:
  explicit DailySalesLineChart(const ReportsDB::DailySales& days, QWidget* parent = nullptr);

  // The days' points: (i, value of day i).
  const std::vector<QPointF>& points() const { return points_; }
  // The widget position of the point (x, y) of the plot, x counted in days.
  QPointF mapToPosition(QPointF value) const;
  QList<Label> xLabels() const override;

 protected:
  QList<double> verticalGrid() const override;
  void paintSeries(QPainter& painter) const override;

 private:
  std::vector<QPointF> points_;
  QStringList days_;
  double maxValue_ = 0.0;
};
