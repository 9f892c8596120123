// The outline shared by the program's buttons: a rectangle with corners of
// radius 10.
#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QString>

struct ButtonShape {
  qreal radius = 10;
  // The outline of a button face occupying rect.
  QPainterPath outline(const QRectF& rect) const;
  // The same shape as a style-sheet rule ("border-radius: 10px;").
  QString styleSheet() const;
};

ButtonShape radiusButtonShape();
