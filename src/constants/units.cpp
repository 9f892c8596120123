/*
 * Builds the unit list once, on the first call, as a function-local static, and returns a
 * reference to that same list on every call.
 */
#include "constants/units.h"

const std::vector<MeasureUnit>& measureUnits() {
  static const std::vector<MeasureUnit> units = {
      {QStringLiteral("Gram"), QStringLiteral("g")},        {QStringLiteral("Kilogram"), QStringLiteral("kg")},
      {QStringLiteral("Milliliter"), QStringLiteral("ml")}, {QStringLiteral("Liter"), QStringLiteral("l")},
      {QStringLiteral("Piece"), QStringLiteral("pc")},      {QStringLiteral("Pack"), QStringLiteral("pack")},
      {QStringLiteral("Bottle"), QStringLiteral("bottle")},
  };
  return units;
}
