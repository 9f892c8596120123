/*
 * Cuts long texts to 15 code units plus "...".
 */
#include "utils/string.h"

QString subString(const QString& text) {
  if (text.size() < 16) return text;
  return text.left(15) + QStringLiteral("...");
}
