/*
 * Helpers that build plain-text labels and fixed spacer widgets, and apply optional font and
 * colour overrides to any widget.
 */
#include "components/common/text.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

void applyTextStyle(QWidget* widget, const TextStyle& style) {
  // The font is copied from the widget, so fields left empty keep their inherited value.
  // Fractional sizes round to whole pixels, e.g. 13.6 becomes 14.
  if (style.weight || style.size) {
    QFont f = widget->font();
    if (style.weight) f.setWeight(static_cast<QFont::Weight>(*style.weight));
    if (style.size) f.setPixelSize(qRound(*style.size));
    widget->setFont(f);
  }
  if (style.colour) {
    QPalette pal = widget->palette();
    // Both roles are set so the colour reaches labels, which draw with WindowText, and editable
    // widgets, which draw with Text.
    pal.setColor(QPalette::WindowText, *style.colour);
    pal.setColor(QPalette::Text, *style.colour);
    widget->setPalette(pal);
  }
}

QLabel* text(const QString& value, const TextStyle& style, QWidget* parent) {
  auto* label = new QLabel(value, parent);
  label->setTextFormat(Qt::PlainText);
  applyTextStyle(label, style);
  return label;
}

QWidget* br(int height, QWidget* parent) {
  auto* gap = new QWidget(parent);
  gap->setFixedHeight(height);
  gap->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
  return gap;
}

QWidget* brw(int width, QWidget* parent) {
  auto* gap = new QWidget(parent);
  gap->setFixedWidth(width);
  gap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
  return gap;
}
