/*
 * Turns a ButtonShape's radius into a painter outline and a matching style-sheet rule, so painted
 * and styled buttons share corners.
 */
#include "components/properties/button.h"

QPainterPath ButtonShape::outline(const QRectF& rect) const {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

QString ButtonShape::styleSheet() const { return QStringLiteral("border-radius: %1px;").arg(radius); }

ButtonShape radiusButtonShape() { return ButtonShape{10}; }
