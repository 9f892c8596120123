/*
 * Draws a rotating arc over a faint ring. A timer that runs only between show and hide advances
 * the angle and triggers each repaint.
 */
#include "components/widgets/spinner.h"

#include <QPainter>

#include "components/common/colors.h"

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent) {
  setFixedSize(size, size);
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // The arc moves 6 degrees every 16 ms, so a full turn takes 60 ticks, about 0.96 seconds.
    angle_ = (angle_ + 6) % 360;
    update();
  });
}

void Spinner::showEvent(QShowEvent* event) {
  timer_.start();
  QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
  timer_.stop();
  QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The pen grows with the widget's size but never drops below 3; the default size of 36 gives
  // 3.6. The rect is inset by a full pen width.
  const qreal pen = std::max(3.0, width() / 10.0);
  const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
  QColor track = primaryColor;
  track.setAlpha(40);
  p.setPen(QPen(track, pen));
  p.drawEllipse(r);
  QPen arc(primaryColor, pen);
  arc.setCapStyle(Qt::RoundCap);
  p.setPen(arc);
  // Qt angles are in 1/16 degree, counter-clockwise; spin clockwise.
  p.drawArc(r, -angle_ * 16, 100 * 16);
}
