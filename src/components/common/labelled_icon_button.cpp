/*
 * Paints a section tile by hand: the widget is the tile plus side margins, and hitButton lets only
 * the tile take clicks. Colours follow selected_, the pressed state, hover and keyboard focus,
 * with focusInEvent and focusOutEvent keeping keyboardFocus_ in step. A click runs the onTap
 * callback given at construction.
 */
#include "components/common/labelled_icon_button.h"

#include <QFontMetrics>
#include <QPainter>

#include <QFocusEvent>

#include "components/common/colors.h"

LabelledIconButton::LabelledIconButton(const QString& label, Icon icon, std::function<void()> onTap, bool selected,
                                       QWidget* parent)
    : QAbstractButton(parent), icon_(icon), onTap_(std::move(onTap)), selected_(selected) {
  setText(label);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  // Clicks don't take focus, so focus comes only from Tab or from code.
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(label);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onTap_) onTap_();
  });
}

void LabelledIconButton::setSelected(bool selected) {
  // Repaints only when the state actually changes.
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

QFont LabelledIconButton::labelFont() const {
  QFont f = font();
  f.setPixelSize(kTextSize);
  f.setWeight(QFont::Medium);
  return f;
}

QSize LabelledIconButton::sizeHint() const {
  const QFontMetrics fm(labelFont());
  // Height is padding, icon, a 4-pixel gap, one text line and padding: with a 15-pixel line, 10 +
  // 26 + 4 + 15 + 10 = 65; width is 90 + 2 × 10 = 110.
  return QSize(kTileWidth + 2 * kMargin, kPadding + kIconSize + 4 + fm.height() + kPadding);
}

// The tile spans the full height; the margins stay outside it on both sides.
QRect LabelledIconButton::tileRect() const { return QRect(kMargin, 0, kTileWidth, height()); }

bool LabelledIconButton::hitButton(const QPoint& pos) const { return tileRect().contains(pos); }

void LabelledIconButton::focusInEvent(QFocusEvent* event) {
  // Any reason other than Tab or Backtab leaves keyboardFocus_ false, so focus given by code shows
  // no tint.
  keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}

void LabelledIconButton::focusOutEvent(QFocusEvent* event) {
  keyboardFocus_ = false;
  QAbstractButton::focusOutEvent(event);
}

QColor LabelledIconButton::foreground() const { return selected_ ? QColor(Qt::white) : QColor(Qt::black); }

QColor LabelledIconButton::background() const {
  if (selected_) return primaryColor;
  // Selection wins over pressed, and pressed over hover; the tints are the accent colour at alpha
  // 50 and 25 of 255.
  if (isDown()) return QColor(primaryColor.red(), primaryColor.green(), primaryColor.blue(), 50);
  if (underMouse() || (hasFocus() && keyboardFocus_))
    return QColor(primaryColor.red(), primaryColor.green(), primaryColor.blue(), 25);
  return Qt::transparent;
}

void LabelledIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF tile = tileRect();
  p.setPen(Qt::NoPen);
  p.setBrush(background());
  p.drawRoundedRect(tile, 10, 10);

  const QColor fg = foreground();
  const QRectF inner = tile.adjusted(kPadding, kPadding, -kPadding, -kPadding);
  // The icon is centred horizontally at the top of the padded area; the label starts 4 pixels
  // below it.
  paintIcon(p, icon_, QRectF(inner.center().x() - kIconSize / 2.0, inner.top(), kIconSize, kIconSize), fg);

  const QFont f = labelFont();
  const QFontMetrics fm(f);
  p.setFont(f);
  p.setPen(fg);
  const QRectF textRect(tile.left() + 2, inner.top() + kIconSize + 4, tile.width() - 4, fm.height());
  // Text wider than the tile less 2 pixels on each side ends in an ellipsis, keeping the label on
  // one line.
  p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(text(), Qt::ElideRight, int(textRect.width())));
}
