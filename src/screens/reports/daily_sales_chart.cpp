#include "screens/reports/daily_sales_chart.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace salescharts {

QStringList dayLabels(const ReportsDB::DailySales& days) {
  QStringList out;
  for (const auto& [key, value] : days) out << key.mid(key.lastIndexOf(u'-') + 1);
  return out;
}

}  // namespace salescharts

namespace {
double largest(const ReportsDB::DailySales& days) {
  double max = 0.0;
  for (const auto& [key, value] : days) max = std::max(max, value);
  return max;
}
}  // namespace

// From 0, with a tick on every label: whole-number labels over ticks at
// fractions would repeat ("0 0 1 1") on a quiet week.
DailySalesLineChart::DailySalesLineChart(const ReportsDB::DailySales& days, QWidget* parent)
    : SalesChart(salescharts::salesAxis(largest(days)), QColor(158, 158, 158, 80), 12, parent),
      days_(salescharts::dayLabels(days)),
      maxValue_(largest(days)) {
  setObjectName(QStringLiteral("dailySalesLineChart"));
  for (std::size_t i = 0; i < days.size(); ++i) points_.emplace_back(static_cast<double>(i), days[i].second);
}

QPointF DailySalesLineChart::mapToPosition(QPointF value) const {
  const QRectF plot = plotArea();
  // The x axis runs from the first day to the last (0 to 1 for a single day).
  const double span = std::max<double>(1, static_cast<double>(points_.size()) - 1);
  return {plot.left() + value.x() / span * plot.width(), yPosition(value.y())};
}

QList<SalesChart::Label> DailySalesLineChart::xLabels() const {
  const QFontMetricsF fm(labelFont());
  const double top = plotArea().bottom() + 4;
  QList<Label> out;
  for (qsizetype i = 0; i < days_.size(); ++i) {
    const double x = mapToPosition(QPointF(static_cast<double>(i), 0)).x();
    const double w = fm.horizontalAdvance(days_[i]);
    out.append({days_[i], QRectF(x - w / 2, top, w, fm.height())});
  }
  return out;
}

QList<double> DailySalesLineChart::verticalGrid() const {
  QList<double> out;
  for (const QPointF& p : points_) out.append(mapToPosition(QPointF(p.x(), 0)).x());
  return out;
}

void DailySalesLineChart::paintSeries(QPainter& p) const {
  if (points_.empty()) return;
  const QColor blue = salescharts::blueAccent();
  const double grown = progress();
  // The curve may swing past a point between two days; it is kept between 0
  // and the largest value so that it never shows sales below nothing. A day
  // below 0 (more refunded than sold) is shown on the zero line.
  auto at = [&](QPointF v) {
    v.setY(std::clamp(v.y(), 0.0, maxValue_) * grown);
    return mapToPosition(v);
  };

  QPainterPath line;
  for (const QPointF& c : salescharts::smoothCurve(points_, 0.35, 16)) {
    if (line.elementCount() == 0) line.moveTo(at(c));
    else line.lineTo(at(c));
  }

  // The area under the line: blue at 30% at the line's highest point, fading
  // to nothing at 0.
  const double base = yPosition(0);
  QPainterPath area = line;
  area.lineTo(line.currentPosition().x(), base);
  area.lineTo(at(points_.front()).x(), base);
  area.closeSubpath();
  QLinearGradient fill(0, yPosition(maxValue_ * grown), 0, base);
  QColor top = blue;
  top.setAlphaF(0.3);
  QColor bottom = blue;
  bottom.setAlpha(0);
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  p.fillPath(area, fill);

  QPen pen(blue, 3);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.strokePath(line, pen);

  p.setPen(QPen(Qt::white, 1));
  p.setBrush(blue);
  for (const QPointF& v : points_) p.drawEllipse(at(v), 4.5, 4.5);
}
