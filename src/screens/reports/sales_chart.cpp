#include "screens/reports/sales_chart.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace salescharts {
QColor blueAccent() { return QColor(0x44, 0x8A, 0xFF); }
QColor green700() { return QColor(0x38, 0x8E, 0x3C); }
}  // namespace salescharts

namespace {
constexpr int kLeftMargin = 4;
constexpr int kTopMargin = 18;
constexpr int kBottomMargin = 12;
constexpr double kMinLabelStrip = 40;
constexpr double kBottomStrip = 22;
// Between a y label's right edge and the plot.
constexpr double kLabelGap = 8;
const QColor kLabelColour(0x40, 0x40, 0x44);

// A one-pixel line at y drawn on the middle of a pixel row, so that it stays
// sharp with antialiasing on.
double crisp(double y) { return std::floor(y) + 0.5; }
}  // namespace

SalesChart::SalesChart(salescharts::ValueAxis axis, QColor gridColour, int rightMargin, QWidget* parent)
    : QWidget(parent), axis_(axis), gridColour_(gridColour), rightMargin_(rightMargin) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMinimumSize(160, 100);
}

QFont SalesChart::labelFont() const {
  QFont f = font();
  f.setPixelSize(12);
  return f;
}

// Wide enough for the longest y label, and never narrower than 40.
double SalesChart::labelStripWidth() const {
  const QFontMetricsF fm(labelFont());
  double widest = 0;
  for (const QString& l : axis_.labels()) widest = std::max(widest, fm.horizontalAdvance(l));
  return std::max(kMinLabelStrip, std::ceil(widest + kLabelGap));
}

QRectF SalesChart::plotArea() const {
  const QFontMetricsF fm(labelFont());
  // Room above the top tick for the upper half of its label.
  const double top = kTopMargin + std::ceil(fm.height() / 2);
  const double left = kLeftMargin + labelStripWidth();
  const double right = width() - rightMargin_;
  const double bottom = height() - kBottomMargin - kBottomStrip;
  return QRectF(QPointF(left, top), QPointF(std::max(left + 1, right), std::max(top + 1, bottom)));
}

double SalesChart::yPosition(double value) const {
  const QRectF plot = plotArea();
  const double top = axis_.top > 0 ? axis_.top : 1;
  return plot.bottom() - value / top * plot.height();
}

QList<SalesChart::Label> SalesChart::yLabels() const {
  const QFontMetricsF fm(labelFont());
  const QRectF plot = plotArea();
  const std::vector<double> ticks = axis_.ticks();
  const QStringList texts = axis_.labels();
  // On a short chart with many ticks the labels would run into each other:
  // then only every n-th tick from 0 is labelled (the grid keeps them all).
  const double spacing = ticks.size() > 1 ? yPosition(ticks[0]) - yPosition(ticks[1]) : plot.height();
  const std::size_t every =
      spacing > 0 ? static_cast<std::size_t>(std::max(1.0, std::ceil(fm.height() / spacing))) : ticks.size();
  QList<Label> out;
  for (std::size_t i = 0; i < ticks.size(); i += every) {
    const QString& t = texts[static_cast<qsizetype>(i)];
    const double w = fm.horizontalAdvance(t);
    const double y = yPosition(ticks[i]);
    out.append({t, QRectF(plot.left() - kLabelGap - w, y - fm.height() / 2, w, fm.height())});
  }
  return out;
}

void SalesChart::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (growth_) return;
  // The first showing: the values grow up from 0, linearly over 150 ms.
  growth_ = new QVariantAnimation(this);
  growth_->setStartValue(0.0);
  growth_->setEndValue(1.0);
  growth_->setDuration(150);
  growth_->setEasingCurve(QEasingCurve::Linear);
  connect(growth_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    progress_ = v.toDouble();
    update();
  });
  progress_ = 0.0;
  growth_->start();
}

void SalesChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF plot = plotArea();

  p.setPen(QPen(gridColour_, 1));
  for (double t : axis_.ticks()) {
    const double y = crisp(yPosition(t));
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
  }
  for (double x : verticalGrid()) p.drawLine(QPointF(crisp(x), plot.top()), QPointF(crisp(x), plot.bottom()));

  p.save();
  paintSeries(p);
  p.restore();

  p.setFont(labelFont());
  p.setPen(kLabelColour);
  for (const Label& l : yLabels()) p.drawText(l.rect, Qt::AlignRight | Qt::AlignVCenter, l.text);
  for (const Label& l : xLabels()) p.drawText(l.rect, Qt::AlignCenter, l.text);
}
