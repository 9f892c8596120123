// The one source of "now" for the till: identifiers, bill and record times,
// report windows and receipt dates all read it here, so tests can fix the
// time (a Monday, the 1st of January, exactly midnight).
#pragma once

#include <QDateTime>
#include <QtGlobal>

class Clock {
 public:
  // The current local date-time (millisecond precision).
  static QDateTime now();
  // The current time in microseconds since 1970-01-01T00:00:00Z.
  static qint64 nowMicros();

  // Fixes "now" for every later call until reset(). Thread-safe.
  static void setFixed(const QDateTime& at);
  static void setFixedMicros(qint64 microsSinceEpoch);
  static void reset();
  static bool isFixed();
};

// Conversions between QDateTime (milliseconds) and microsecond times, as the
// records keep microseconds where their stored form does (bills, customers).
namespace timeconv {
// Local date-time of a microsecond time; the sub-millisecond part is dropped.
QDateTime localFromMicros(qint64 microsSinceEpoch);
qint64 microsFromDateTime(const QDateTime& dt);
// Floor division towards minus infinity (times before 1970 stay correct).
constexpr qint64 floorDiv(qint64 a, qint64 b) {
  qint64 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
}  // namespace timeconv
