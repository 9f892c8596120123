// Labels printed by a shop scale: EAN-13 codes starting with 20-29 that
// carry a product's item code (PLU) and its weight or price.
//
//   P P I I I I I V V V V V C
//   prefix, item code (4-6 digits), value (the remaining 6-4 digits), check
//
// The prefixes in use are split between weight labels (the value in grams,
// or in units of 10^-decimals kg) and price labels (the value in fils, or in
// units of 10^-decimals of the currency).
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace scalelabel {

struct Format {
  QList<int> weightPrefixes;  // two-digit prefixes 20-29
  QList<int> pricePrefixes;
  int itemDigits = 5;      // 4 to 6
  int weightDecimals = 3;  // grams in kg
  int priceDecimals = 2;   // fils in dirhams
  int valueDigits() const { return 10 - itemDigits; }
};

enum class Kind { weight, price };

struct Label {
  QString itemCode;  // the item digits as printed
  Kind kind = Kind::weight;
  double value = 0.0;  // kg, or the price in the currency
};

struct Read {
  enum class Outcome {
    none,           // not a label of the format: an ordinary code
    badCheckDigit,  // a label of the format whose check digit does not match
    label,
  };
  Outcome outcome = Outcome::none;
  Label label;
};

// Reads `code` (13 digits whose first two are one of the format's prefixes)
// as a scale label.
Read read(const QString& code, const Format& format);

// Whether 13 digits end with their EAN-13 check digit.
bool ean13CheckDigitOk(const QString& code);

// The prefixes a text names: two-digit numbers 20-29 and ranges of them
// ("20-29", "21, 22", "20-24 28"), in order, each once. An empty text names
// none; nothing when the text holds anything else.
std::optional<QList<int>> parsePrefixes(const QString& text);
// The prefixes as parsePrefixes reads them back, runs written as ranges.
QString prefixesText(QList<int> prefixes);

}  // namespace scalelabel
