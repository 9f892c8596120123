/*
 * Formats a date-time's own date and time fields as fixed-width text, with no zone conversion.
 */
#include "utils/date_time.h"

QString formatDateTime(const QDateTime& dateTime) {
  const QDate d = dateTime.date();
  const QTime t = dateTime.time();
  return QString::asprintf("%04d-%02d-%02d - %02d:%02d", d.year(), d.month(), d.day(), t.hour(), t.minute());
}
