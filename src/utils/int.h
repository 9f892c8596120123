// Number text for display in tables, tiles and the receipt.
#pragma once

#include <QString>

// A whole number shows without a decimal point (12.0 -> "12", 0.0 -> "0").
// Any other value is taken to the hundredth nearest to the exact value of the
// double (halves away from zero) and shown in its shortest form, with one
// decimal when the result is whole: 12.345 -> "12.35", 12.5 -> "12.5",
// 12.001 -> "12.0", 2.999 -> "3.0". A fraction that rounds to zero shows
// "0.0" whatever its sign. NaN and the infinities show "NaN", "Infinity" and
// "-Infinity".
QString formatNumberToFixed(double value);
