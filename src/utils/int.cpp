/*
 * Formats a double for display. Whole values print as their exact integer through Decimal. Any
 * other value is rounded to the hundredth and printed in shortest form with at least one decimal.
 */
#include "utils/int.h"

#include <cmath>

#include "utils/decimal.h"

QString formatNumberToFixed(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
  if (value == std::round(value)) {
    // Whole: the exact integer, also beyond the range of 64-bit integers.
    return QString::fromStdString(Decimal::fromExact(value)->toString());
  }
  const double rounded = roundToHundredths(value);
  // -0.004 rounds to -0.0, which equals 0, so this drops the sign.
  if (rounded == 0) return QStringLiteral("0.0");
  std::string text = shortestDecimalText(rounded);
  if (text.find('.') == std::string::npos) text += ".0";
  return QString::fromStdString(text);
}
