#include "screens/reports/daily_sales_chart.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QEasingCurve>
#include <QLineSeries>
#include <QLinearGradient>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace salescharts {

QColor blueAccent() { return QColor(0x44, 0x8A, 0xFF); }
QColor green700() { return QColor(0x38, 0x8E, 0x3C); }

QStringList dayLabels(const ReportsDB::DailySales& days) {
  QStringList out;
  for (const auto& [key, value] : days) out << key.mid(key.lastIndexOf(u'-') + 1);
  return out;
}

std::vector<QPointF> smoothCurve(const std::vector<QPointF>& p, double smoothness, int steps) {
  if (p.size() < 2) return p;
  std::vector<QPointF> out;
  out.reserve((p.size() - 1) * static_cast<std::size_t>(steps) + 1);
  auto tangent = [&](std::size_t i) {
    const QPointF prev = p[i == 0 ? 0 : i - 1];
    const QPointF next = p[std::min(i + 1, p.size() - 1)];
    return (next - prev) / 2 * smoothness;
  };
  out.push_back(p[0]);
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const QPointF a = p[i];
    const QPointF b = p[i + 1];
    const QPointF c1 = a + tangent(i);
    const QPointF c2 = b - tangent(i + 1);
    for (int s = 1; s <= steps; ++s) {
      const double t = static_cast<double>(s) / steps;
      const double u = 1 - t;
      out.push_back(a * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + b * (t * t * t));
    }
  }
  return out;
}

SalesScale salesScale(double maxValue) {
  // About five steps up to the largest value.
  const double raw = maxValue / 5;
  double step = 1;
  if (raw > 1) {
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    step = (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * power;
  }
  const double top = maxValue > 0 ? std::ceil(maxValue / step) * step : step;
  return {top, step};
}

}  // namespace salescharts

DailySalesLineChart::DailySalesLineChart(const ReportsDB::DailySales& days, QWidget* parent) : QChartView(parent) {
  setObjectName(QStringLiteral("dailySalesLineChart"));
  const QColor blue = salescharts::blueAccent();

  auto* chart = new QChart;
  chart->legend()->hide();
  chart->setBackgroundVisible(false);
  chart->setMargins(QMargins(4, 8, 12, 4));
  chart->setAnimationOptions(QChart::SeriesAnimations);
  chart->setAnimationDuration(150);
  chart->setAnimationEasingCurve(QEasingCurve::Linear);

  std::vector<QPointF> points;
  double maxValue = 0.0;
  for (std::size_t i = 0; i < days.size(); ++i) {
    points.emplace_back(static_cast<double>(i), days[i].second);
    maxValue = std::max(maxValue, days[i].second);
  }

  // The curve may swing past a point between two days; it is kept between 0
  // and the largest value so that it never shows sales below nothing.
  auto* line = new QLineSeries(chart);
  for (QPointF c : salescharts::smoothCurve(points, 0.35, 16)) {
    c.setY(std::clamp(c.y(), 0.0, maxValue));
    line->append(c);
  }
  QPen pen(blue, 3);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  line->setPen(pen);

  auto* upper = new QLineSeries(chart);
  upper->append(line->points());
  auto* area = new QAreaSeries(upper);
  QLinearGradient fill(0, 0, 0, 1);
  fill.setCoordinateMode(QGradient::ObjectBoundingMode);
  QColor top = blue;
  top.setAlphaF(0.3);
  QColor bottom = blue;
  bottom.setAlpha(0);
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  area->setBrush(fill);
  area->setPen(Qt::NoPen);

  dots_ = new QScatterSeries(chart);
  dots_->setMarkerShape(QScatterSeries::MarkerShapeCircle);
  dots_->setMarkerSize(9);
  dots_->setColor(blue);
  dots_->setBorderColor(Qt::white);
  for (const QPointF& p : points) dots_->append(p);

  chart->addSeries(area);
  chart->addSeries(line);
  chart->addSeries(dots_);

  const QColor gridColour(158, 158, 158, 80);
  QFont labelFont = chart->font();
  labelFont.setPixelSize(12);

  xAxis_ = new QCategoryAxis(chart);
  xAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  xAxis_->setStartValue(-1);
  const QStringList labels = salescharts::dayLabels(days);
  for (int i = 0; i < labels.size(); ++i) xAxis_->append(labels[i], i);
  xAxis_->setRange(0, std::max<qsizetype>(1, labels.size() - 1));
  xAxis_->setLabelsFont(labelFont);
  xAxis_->setLineVisible(false);
  xAxis_->setGridLinePen(QPen(gridColour, 1));

  // From 0, with a tick on every label: whole-number labels over ticks at
  // fractions would repeat ("0 0 1 1") on a quiet week.
  const salescharts::SalesScale scale = salescharts::salesScale(maxValue);
  yAxis_ = new QValueAxis(chart);
  yAxis_->setRange(0, scale.top);
  yAxis_->setTickType(QValueAxis::TicksDynamic);
  yAxis_->setTickAnchor(0);
  yAxis_->setTickInterval(scale.step);
  yAxis_->setLabelFormat(QStringLiteral("%.0f"));
  yAxis_->setLabelsFont(labelFont);
  yAxis_->setLineVisible(false);
  yAxis_->setGridLinePen(QPen(gridColour, 1));

  chart->addAxis(xAxis_, Qt::AlignBottom);
  chart->addAxis(yAxis_, Qt::AlignLeft);
  for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(area), static_cast<QAbstractSeries*>(line),
                             static_cast<QAbstractSeries*>(dots_)}) {
    s->attachAxis(xAxis_);
    s->attachAxis(yAxis_);
  }

  setChart(chart);
  setRenderHint(QPainter::Antialiasing);
  setFrameShape(QFrame::NoFrame);
  setStyleSheet(QStringLiteral("background: transparent;"));
}
