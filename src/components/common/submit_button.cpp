/*
 * Paints a fixed-size submit button itself: only the face takes clicks, and the face colour shows
 * the disabled, pressed or hovered state, with a ring when focused. The callback given at
 * construction runs on click; without one the button starts disabled.
 */
#include "components/common/submit_button.h"

#include <QPainter>

#include "components/properties/button.h"
#include "components/common/colors.h"

SubmitButton::SubmitButton(std::function<void()> onPressed, const QString& label, QWidget* parent)
    : QPushButton(label, parent), onPressed_(std::move(onPressed)) {
  // The height adds kTopGap to the face height; hitButton limits clicks to faceRect.
  setFixedSize(kFaceWidth, kFaceHeight + kTopGap);
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setPixelSize(16);
  f.setWeight(QFont::DemiBold);
  setFont(f);
  // An empty callback disables the button.
  setEnabled(static_cast<bool>(onPressed_));
  connect(this, &QPushButton::clicked, this, [this] {
    if (onPressed_) onPressed_();
  });
}

bool SubmitButton::hitButton(const QPoint& pos) const { return faceRect().contains(pos); }

void SubmitButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor face = primaryColor;
  QColor label = Qt::white;
  if (!isEnabled()) {
    face = QColor(29, 27, 32, 30);
    label = QColor(29, 27, 32, 110);
  } else if (isDown()) {
    face = primaryColor.darker(125);
  } else if (underMouse()) {
    face = primaryColor.lighter(112);
  }
  // Inset by half a pixel so the antialiased edge lands on pixel boundaries.
  const QRectF r = QRectF(faceRect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(face);
  p.drawPath(radiusButtonShape().outline(r));
  if (hasFocus()) {
    // The ring is drawn 1 pixel inside the face, so its 2-pixel pen stays within it.
    p.setPen(QPen(primaryColor.darker(150), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(radiusButtonShape().outline(r.adjusted(1, 1, -1, -1)));
  }
  p.setPen(label);
  p.setFont(font());
  p.drawText(faceRect(), Qt::AlignCenter, text());
}
