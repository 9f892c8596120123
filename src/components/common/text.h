// Small building blocks for laying out screens: styled labels and fixed gaps.
#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

// Style values for text(); a value left empty is inherited from the parent.
struct TextStyle {
  std::optional<QColor> colour = std::nullopt;
  std::optional<int> weight = std::nullopt;  // 100..900, 600 is semi-bold
  std::optional<qreal> size = std::nullopt;  // logical pixels
};

// A label showing `value` with the given style values.
QLabel* text(const QString& value, const TextStyle& style = {}, QWidget* parent = nullptr);

// An empty vertical gap of `height` logical pixels.
QWidget* br(int height, QWidget* parent = nullptr);

// An empty horizontal gap of `width` logical pixels.
QWidget* brw(int width, QWidget* parent = nullptr);

// Applies the style's colour, weight and size to a widget's font and palette.
void applyTextStyle(QWidget* widget, const TextStyle& style);
