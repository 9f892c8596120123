/*
 * Decodes shop-scale EAN-13 labels and converts lists of prefixes to and from text. read checks
 * the length and digits, picks price or weight by the first two digits, then verifies the check
 * digit and scales the value field by the format's decimals.
 */
#include "utils/scale_label.h"

#include <QRegularExpression>

#include <algorithm>

namespace scalelabel {

bool ean13CheckDigitOk(const QString& code) {
  if (code.size() != 13) return false;
  int sum = 0;
  for (int i = 0; i < 13; ++i) {
    // QChar::isDigit also accepts non-ASCII digits, so the upper bound keeps only 0-9.
    if (!code[i].isDigit() || code[i].unicode() > '9') return false;
    const int d = code[i].unicode() - '0';
    // Weights alternate 1 and 3 from the left; the check digit at index 12 has weight 1, so a
    // valid code sums to a multiple of ten.
    sum += i % 2 == 0 ? d : 3 * d;  // the check digit counts once
  }
  return sum % 10 == 0;
}

Read read(const QString& code, const Format& format) {
  Read out;
  if (code.size() != 13 || format.itemDigits < 4 || format.itemDigits > 6) return out;
  for (const QChar c : code)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return out;
  const int prefix = code.left(2).toInt();
  Kind kind;
  // Price prefixes are tried first, so a prefix listed in both lists reads as a price.
  if (format.pricePrefixes.contains(prefix)) {
    kind = Kind::price;
  } else if (format.weightPrefixes.contains(prefix)) {
    kind = Kind::weight;
  } else {
    return out;
  }
  if (!ean13CheckDigitOk(code)) {
    out.outcome = Read::Outcome::badCheckDigit;
    return out;
  }
  const int decimals = kind == Kind::price ? format.priceDecimals : format.weightDecimals;
  double scale = 1.0;
  for (int i = 0; i < decimals; ++i) scale *= 10.0;
  out.outcome = Read::Outcome::label;
  out.label.itemCode = code.mid(2, format.itemDigits);
  out.label.kind = kind;
  // With 5 item digits and 2 price decimals, the value digits "01250" give 1250 / 100 = 12.5.
  out.label.value = code.mid(2 + format.itemDigits, format.valueDigits()).toLongLong() / scale;
  return out;
}

std::optional<QList<int>> parsePrefixes(const QString& text) {
  static const QRegularExpression token(QStringLiteral("^(\\d\\d)(?:-(\\d\\d))?$"));
  QList<int> out;
  const QStringList parts =
      QString(text).replace(QLatin1Char(','), QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    const auto m = token.match(part);
    if (!m.hasMatch()) return std::nullopt;
    const int from = m.captured(1).toInt();
    const int to = m.captured(2).isEmpty() ? from : m.captured(2).toInt();
    // A range must lie in 20-29 and run upward; "25-21" or "19" rejects the whole text.
    if (from < 20 || to > 29 || from > to) return std::nullopt;
    for (int p = from; p <= to; ++p)
      if (!out.contains(p)) out.append(p);
  }
  return out;
}

QString prefixesText(QList<int> prefixes) {
  std::sort(prefixes.begin(), prefixes.end());
  // After sorting and removing duplicates, runs of consecutive numbers collapse, so 20, 21, 22, 25
  // gives "20-22, 25".
  prefixes.erase(std::unique(prefixes.begin(), prefixes.end()), prefixes.end());
  QStringList parts;
  for (qsizetype i = 0; i < prefixes.size();) {
    qsizetype j = i;
    while (j + 1 < prefixes.size() && prefixes[j + 1] == prefixes[j] + 1) ++j;
    parts << (j == i ? QString::number(prefixes[i])
                     : QString::number(prefixes[i]) + QLatin1Char('-') + QString::number(prefixes[j]));
    i = j + 1;
  }
  return parts.join(QStringLiteral(", "));
}

}  // namespace scalelabel
