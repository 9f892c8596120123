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
  // Drawn on a 100-unit square (y grows downwards, baseline at y = 100): an
  // upright D with a heavy stem, crossed by two horizontal bars that reach out
  // on both sides. Built large because boolean path operations flatten curves
  // at a fixed tolerance in path units.
  QPainterPath d;
  d.setFillRule(Qt::OddEvenFill);
  // Outer contour of the D.
  d.moveTo(20, 0);
  d.lineTo(46, 0);
  d.cubicTo(80, 0, 98, 22, 98, 50);
  d.cubicTo(98, 78, 80, 100, 46, 100);
  d.lineTo(20, 100);
  d.closeSubpath();
  // Counter (the hole of the D).
  d.moveTo(36, 14);
  d.lineTo(45, 14);
  d.cubicTo(70, 14, 82, 29, 82, 50);
  d.cubicTo(82, 71, 70, 86, 45, 86);
  d.lineTo(36, 86);
  d.closeSubpath();

  QPainterPath bars;
  bars.addRoundedRect(QRectF(0, 31, 108, 10), 3, 3);
  bars.addRoundedRect(QRectF(0, 59, 108, 10), 3, 3);

  QPainterPath sign = d.united(bars);
  const qreal h = size * kCapHeight;
  QTransform t;
  t.translate(0, -h);
  t.scale(h / 100.0, h / 100.0);
  return t.map(sign);
}

qreal Dirhams::signWidth(qreal size) { return 1.08 * size * kCapHeight; }

Dirhams::Dirhams(const QString& amount, std::optional<QColor> colour, qreal textSize, qreal symbolSize, QWidget* parent)
    : QWidget(parent), amount_(amount), colour_(colour), textSize_(textSize), symbolSize_(symbolSize) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Dirhams::setAmount(const QString& amount) {
  if (amount == amount_) return;
  amount_ = amount;
  updateGeometry();
  update();
}

QColor Dirhams::effectiveColour() const { return colour_ ? *colour_ : palette().color(QPalette::WindowText); }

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
