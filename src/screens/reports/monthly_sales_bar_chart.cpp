/*
 * Draws this month's and last month's sales as a pair of bars for each of four weeks, which grow
 * from 0 as progress() rises. Both inputs are cut or padded to exactly four values, and the y axis
 * comes from barAxis over both. bar() holds the geometry that painting (scaled by progress) and
 * barRect (full height) share.
 */
#include "screens/reports/monthly_sales_bar_chart.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace {
constexpr int kWeeks = 4;
// The two bars of a week together take this share of the week's width.
constexpr double kGroupShare = 0.45;
constexpr double kBarGap = 6;
constexpr double kCornerRadius = 4;

// Cuts longer input to four weeks and pads shorter input with zeros: {5, 7} becomes {5, 7, 0, 0}.
std::vector<double> fourWeeks(std::vector<double> v) {
  v.resize(kWeeks, 0.0);
  return v;
}
}  // namespace

const QStringList& MonthlySalesBarChart::weekLabels() {
  static const QStringList labels{QStringLiteral("Week 1"), QStringLiteral("Week 2"), QStringLiteral("Week 3"),
                                  QStringLiteral("Week 4")};
  return labels;
}

MonthlySalesBarChart::MonthlySalesBarChart(std::vector<double> thisMonth, std::vector<double> lastMonth,
                                           QWidget* parent)
    : SalesChart(salescharts::barAxis(fourWeeks(thisMonth), fourWeeks(lastMonth)), QColor(0xe2, 0xe2, 0xe2), 8, parent),
      thisMonth_(fourWeeks(std::move(thisMonth))),
      lastMonth_(fourWeeks(std::move(lastMonth))) {
  setObjectName(QStringLiteral("monthlySalesBarChart"));
}

QRectF MonthlySalesBarChart::bar(int week, bool previous, double grown) const {
  const QRectF plot = plotArea();
  const double groupWidth = plot.width() / kWeeks;
  const double centre = plot.left() + (week + 0.5) * groupWidth;
  // With a 400 px plot, each week is 100 px wide; 100 × 0.45 = 45, minus the 6 px gap gives 39, so
  // each bar is 19.5 px. This month sits left of the week's centre and last month right, never
  // narrower than 1 px.
  const double width = std::max(1.0, (groupWidth * kGroupShare - kBarGap) / 2);
  const double left = previous ? centre + kBarGap / 2 : centre - kBarGap / 2 - width;
  const double value = (previous ? lastMonth_ : thisMonth_)[static_cast<std::size_t>(week)];
  // Sales start at 0: a week below it (more refunded than sold) shows no bar.
  const double shown = std::clamp(value, 0.0, yAxis().top) * grown;
  // This test is also false for NaN, so such a value, like a zero, gives an empty rect that
  // paintSeries skips.
  if (!(shown > 0)) return {};
  return QRectF(QPointF(left, yPosition(shown)), QPointF(left + width, yPosition(0)));
}

QRectF MonthlySalesBarChart::barRect(int week, bool previous) const { return bar(week, previous, 1.0); }

QList<SalesChart::Label> MonthlySalesBarChart::xLabels() const {
  const QFontMetricsF fm(labelFont());
  const QRectF plot = plotArea();
  const double groupWidth = plot.width() / kWeeks;
  QList<Label> out;
  for (int i = 0; i < kWeeks; ++i) {
    const double x = plot.left() + (i + 0.5) * groupWidth;
    const double w = fm.horizontalAdvance(weekLabels()[i]);
    out.append({weekLabels()[i], QRectF(x - w / 2, plot.bottom() + 4, w, fm.height())});
  }
  return out;
}

void MonthlySalesBarChart::paintSeries(QPainter& p) const {
  p.setPen(Qt::NoPen);
  for (int week = 0; week < kWeeks; ++week) {
    for (bool previous : {false, true}) {
      // Bars are drawn at the current animation progress rather than full height.
      const QRectF r = bar(week, previous, progress());
      if (r.isEmpty()) continue;
      p.setBrush(previous ? salescharts::green700() : salescharts::blueAccent());
      p.drawRoundedRect(r, kCornerRadius, kCornerRadius);
    }
  }
}
