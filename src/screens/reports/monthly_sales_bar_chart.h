// The four week totals of this month (blue) beside those of the previous
// month (green) as grouped bars, "Week 1" to "Week 4".
#pragma once

#include <QStringList>

#include <vector>

#include "screens/reports/sales_chart.h"

class MonthlySalesBarChart : public SalesChart {
  Q_OBJECT
 public:
  // Both lists hold four numbers; missing ones count as 0.
  MonthlySalesBarChart(std::vector<double> thisMonth, std::vector<double> lastMonth, QWidget* parent = nullptr);

  static const QStringList& weekLabels();
  const std::vector<double>& thisMonth() const { return thisMonth_; }
  const std::vector<double>& lastMonth() const { return lastMonth_; }
  // The bar of week `week` (0 to 3) of this month (`previous` false) or of
  // the previous month, as drawn once grown; empty for a week without sales.
  QRectF barRect(int week, bool previous) const;
  QList<Label> xLabels() const override;

 protected:
  void paintSeries(QPainter& painter) const override;

 private:
  QRectF bar(int week, bool previous, double grown) const;

  std::vector<double> thisMonth_;
  std::vector<double> lastMonth_;
};
