#include "screens/reports/monthly_sales_bar_chart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QEasingCurve>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "screens/reports/daily_sales_chart.h"

namespace salescharts {

namespace {
std::vector<double> joined(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> all(a);
  all.insert(all.end(), b.begin(), b.end());
  return all;
}
}  // namespace

double _getMaxY(const std::vector<double>& thisMonth, const std::vector<double>& lastMonth) {
  const std::vector<double> all = joined(thisMonth, lastMonth);
  const double max = all.empty() ? 0.0 : *std::max_element(all.begin(), all.end());
  return std::ceil(max * 1.1);
}

double _getInterval(const std::vector<double>& thisMonth, const std::vector<double>& lastMonth) {
  const std::vector<double> all = joined(thisMonth, lastMonth);
  if (all.empty()) return 1.0;
  const auto [lo, hi] = std::minmax_element(all.begin(), all.end());
  const double range = *hi - *lo;
  if (range <= 0) return *hi == 0 ? 1.0 : *hi / 2;
  const double interval = range / 5;
  return interval == 0 ? 1.0 : interval;
}

}  // namespace salescharts

const QStringList& MonthlySalesBarChart::weekLabels() {
  static const QStringList labels{QStringLiteral("Week 1"), QStringLiteral("Week 2"), QStringLiteral("Week 3"),
                                  QStringLiteral("Week 4")};
  return labels;
}

MonthlySalesBarChart::MonthlySalesBarChart(std::vector<double> thisMonth, std::vector<double> lastMonth,
                                           QWidget* parent)
    : QChartView(parent) {
  setObjectName(QStringLiteral("monthlySalesBarChart"));
  thisMonth.resize(4, 0.0);
  lastMonth.resize(4, 0.0);

  auto* chart = new QChart;
  chart->legend()->hide();
  chart->setBackgroundVisible(false);
  chart->setMargins(QMargins(4, 8, 8, 4));
  chart->setAnimationOptions(QChart::SeriesAnimations);
  chart->setAnimationDuration(150);
  chart->setAnimationEasingCurve(QEasingCurve::Linear);

  auto* current = new QBarSet(QStringLiteral("This Month"));
  auto* previous = new QBarSet(QStringLiteral("Previous Month"));
  for (int i = 0; i < 4; ++i) {
    current->append(thisMonth[static_cast<std::size_t>(i)]);
    previous->append(lastMonth[static_cast<std::size_t>(i)]);
  }
  current->setColor(salescharts::blueAccent());
  current->setBorderColor(salescharts::blueAccent());
  previous->setColor(salescharts::green700());
  previous->setBorderColor(salescharts::green700());
  series_ = new QBarSeries(chart);
  series_->append(current);
  series_->append(previous);
  series_->setBarWidth(0.45);
  chart->addSeries(series_);

  auto* xAxis = new QBarCategoryAxis(chart);
  xAxis->append(weekLabels());
  xAxis->setGridLineVisible(false);
  xAxis->setLineVisible(false);
  QFont labelFont = xAxis->labelsFont();
  labelFont.setPixelSize(12);
  xAxis->setLabelsFont(labelFont);
  chart->addAxis(xAxis, Qt::AlignBottom);
  series_->attachAxis(xAxis);

  double top = salescharts::_getMaxY(thisMonth, lastMonth);
  const double interval = salescharts::_getInterval(thisMonth, lastMonth);
  // Sales start at 0 and nothing below it is shown. With no sales the top is
  // 0 too; the axis then reaches up one step so that it has a length.
  if (top <= 0) top = interval;
  // Labels every interval from 0; a narrow spread of large values would put
  // thousands of labels on the axis, so the drawn step then grows by a whole
  // factor.
  labelStep_ = interval;
  const double count = top / interval;
  if (count > 20) labelStep_ = interval * std::ceil(count / 10);

  yAxis_ = new QValueAxis(chart);
  yAxis_->setRange(0, top);
  yAxis_->setTickType(QValueAxis::TicksDynamic);
  yAxis_->setTickAnchor(0);
  yAxis_->setTickInterval(labelStep_);
  // As many decimals as the step has (up to two), so that each label reads
  // the value its tick stands at and no two labels read the same.
  int decimals = 0;
  while (decimals < 2 && std::abs(labelStep_ * std::pow(10.0, decimals) -
                                  std::round(labelStep_ * std::pow(10.0, decimals))) > 1e-6)
    ++decimals;
  yAxis_->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
  yAxis_->setLineVisible(false);
  yAxis_->setLabelsFont(labelFont);
  chart->addAxis(yAxis_, Qt::AlignLeft);
  series_->attachAxis(yAxis_);

  setChart(chart);
  setRenderHint(QPainter::Antialiasing);
  setFrameShape(QFrame::NoFrame);
  setStyleSheet(QStringLiteral("background: transparent;"));
}
