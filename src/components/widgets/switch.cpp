/*
 * Paints a checkable button as a rounded track with a round thumb. Clicking toggles the checked
 * state, which chooses the colours, thumb size and thumb position.
 */
#include "components/widgets/switch.h"

#include <QPainter>

#include "components/common/colors.h"

Switch::Switch(bool on, QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setChecked(on);
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  // Strong focus lets the switch take focus by tab or by click, so the keyboard can reach it.
  setFocusPolicy(Qt::StrongFocus);
}

void Switch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool on = isChecked();
  const bool enabled = isEnabled();
  // At 52 x 32 the track is 50 x 30 and r is 15. The outline is drawn one more pixel in, so its
  // 2-pixel pen stays inside the widget.
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  const qreal r = track.height() / 2;

  QColor trackFill = on ? primaryColor : QColor(222, 229, 217);
  QColor outline = on ? primaryColor : QColor(114, 121, 111);
  QColor thumb = on ? Qt::white : QColor(114, 121, 111);
  if (!enabled) {
    trackFill = on ? QColor(25, 29, 23, 30) : QColor(222, 229, 217, 30);
    outline = QColor(25, 29, 23, 30);
    thumb = on ? QColor(247, 251, 241) : QColor(25, 29, 23, 95);
  }
  p.setPen(QPen(outline, 2));
  p.setBrush(trackFill);
  p.drawRoundedRect(track.adjusted(1, 1, -1, -1), r - 1, r - 1);

  const qreal thumbR = on ? 12 : 8;
  // The thumb centre sits r from the end of the track: x 36 when on and 16 when off, at y 16. The
  // on thumb has radius 12 and the off thumb radius 8.
  const QPointF centre(on ? track.right() - r : track.left() + r, track.center().y());
  if (hasFocus() || underMouse()) {
    p.setPen(Qt::NoPen);
    QColor halo = on ? primaryColor : QColor(25, 29, 23);
    halo.setAlpha(28);
    p.setBrush(halo);
    // On hover or focus, a halo of radius r + 2 = 17 is drawn beneath the thumb.
    p.drawEllipse(centre, r + 2, r + 2);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(thumb);
  p.drawEllipse(centre, thumbR, thumbR);
}
