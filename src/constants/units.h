// The measure units offered by the product form.
#pragma once

#include <QString>

#include <vector>

struct MeasureUnit {
  QString name;    // shown to the user
  QString symbol;  // stored in Product::weightUnit
};

// Gram, Kilogram, Milliliter, Liter, Piece, Pack, Bottle, in that order.
const std::vector<MeasureUnit>& measureUnits();
