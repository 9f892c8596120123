/*
 * Checks each proposed edit in one pass, refusing any character other than an ASCII digit or a
 * single point, and refusing too many digits after the point.
 */
#include "constants/input.h"

const DecimalInputFormatter priceFormatter(2);

bool DecimalInputFormatter::formatEditUpdate(const QString& oldValue, const QString& newValue) const {
  Q_UNUSED(oldValue);
  if (newValue.isEmpty()) return true;
  qsizetype point = -1;
  for (qsizetype i = 0; i < newValue.size(); ++i) {
    const QChar c = newValue.at(i);
    if (c == u'.') {
      if (point >= 0) return false;  // a second point
      point = i;
    } else if (c < u'0' || c > u'9') {
      return false;
    }
  }
  // Digits after the point: "12.345" with a range of 2 gives 6 − 2 − 1 = 3 and is refused, while
  // "12." gives 0 and stands.
  if (point >= 0 && newValue.size() - point - 1 > decimalRange_) return false;
  return true;
}
