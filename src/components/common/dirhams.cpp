#include "components/common/dirhams.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr qreal kGap = 3;           // between the sign and the amount
constexpr qreal kSignDrop = 1;      // the sign sits 1 logical pixel low
constexpr qreal kCapHeight = 0.73;  // of the font size, like the text's capitals
}  // namespace

QPainterPath Dirhams::signPath(qreal size) {
  // Drawn on a unit square (y grows downwards, baseline at y = 1): an upright
  // D with a heavy stem, crossed by two horizontal bars that reach out on both
  // sides.
  QPainterPath d;
  d.setFillRule(Qt::OddEvenFill);
  // Outer contour of the D.
  d.moveTo(0.20, 0.0);
  d.lineTo(0.46, 0.0);
  d.cubicTo(0.80, 0.0, 0.98, 0.22, 0.98, 0.50);
  d.cubicTo(0.98, 0.78, 0.80, 1.0, 0.46, 1.0);
  d.lineTo(0.20, 1.0);
  d.closeSubpath();
  // Counter (the hole of the D).
  d.moveTo(0.35, 0.13);
  d.lineTo(0.45, 0.13);
  d.cubicTo(0.71, 0.13, 0.83, 0.29, 0.83, 0.50);
  d.cubicTo(0.83, 0.71, 0.71, 0.87, 0.45, 0.87);
  d.lineTo(0.35, 0.87);
  d.closeSubpath();

  QPainterPath bars;
  bars.addRoundedRect(QRectF(0.0, 0.34, 1.08, 0.085), 0.03, 0.03);
  bars.addRoundedRect(QRectF(0.0, 0.575, 1.08, 0.085), 0.03, 0.03);

  QPainterPath sign = d.united(bars);
  const qreal h = size * kCapHeight;
  QTransform t;
  t.translate(0, -h);
  t.scale(h, h);
  return t.map(sign);
}

qreal Dirhams::signWidth(qreal size) { return 1.08 * size * kCapHeight; }

Dirhams::Dirhams(const QString& amount, std::optional<QColor> colour, qreal textSize,
                 qreal symbolSize, QWidget* parent)
    : QWidget(parent), amount_(amount), colour_(colour), textSize_(textSize), symbolSize_(symbolSize) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Dirhams::setAmount(const QString& amount) {
  if (amount == amount_) return;
  amount_ = amount;
  updateGeometry();
  update();
}

QColor Dirhams::effectiveColour() const {
  return colour_ ? *colour_ : palette().color(QPalette::WindowText);
}

QFont Dirhams::textFont() const {
  QFont f = font();
  f.setPixelSize(qRound(textSize_));
  f.setWeight(QFont::DemiBold);
  return f;
}

QSize Dirhams::sizeHint() const {
  const QFontMetricsF fm(textFont());
  qreal w = signWidth(symbolSize_);
  qreal h = std::max(fm.height(), symbolSize_ * kCapHeight + kSignDrop);
  if (!amount_.isEmpty()) w += kGap + fm.horizontalAdvance(amount_);
  return QSize(int(std::ceil(w)) + 1, int(std::ceil(h)));
}

void Dirhams::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor c = effectiveColour();
  const QFont f = textFont();
  const QFontMetricsF fm(f);
  // Text and sign share one baseline, the block centred vertically.
  const qreal blockHeight = fm.height();
  const qreal baseline = (height() - blockHeight) / 2 + fm.ascent();

  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(signPath(symbolSize_).translated(0, baseline + kSignDrop));

  if (!amount_.isEmpty()) {
    p.setFont(f);
    p.setPen(c);
    p.drawText(QPointF(signWidth(symbolSize_) + kGap, baseline), amount_);
  }
}

void Dirhams::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
    updateGeometry();
    update();
  }
  QWidget::changeEvent(event);
}
