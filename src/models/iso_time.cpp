#include "models/iso_time.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include "utils/clock.h"

namespace isotime {

QString format(qint64 microsSinceEpoch) {
  const QDateTime local = timeconv::localFromMicros(microsSinceEpoch);
  const int extra = static_cast<int>(microsSinceEpoch - timeconv::floorDiv(microsSinceEpoch, 1000) * 1000);
  const QDate d = local.date();
  const QTime t = local.time();
  QString out = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                    .arg(d.year(), 4, 10, QLatin1Char('0'))
                    .arg(d.month(), 2, 10, QLatin1Char('0'))
                    .arg(d.day(), 2, 10, QLatin1Char('0'))
                    .arg(t.hour(), 2, 10, QLatin1Char('0'))
                    .arg(t.minute(), 2, 10, QLatin1Char('0'))
                    .arg(t.second(), 2, 10, QLatin1Char('0'))
                    .arg(t.msec(), 3, 10, QLatin1Char('0'));
  if (extra != 0) out += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
  return out;
}

std::optional<qint64> parse(const QString& text) {
  static const QRegularExpression re(QStringLiteral(
      "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"             // date
      "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"  // time
      "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));  // zone
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;

  const int year = m.captured(1).toInt();
  const int month = m.captured(2).toInt();
  const int day = m.captured(3).toInt();
  const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
  const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
  const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
  int micros = 0;
  if (!m.captured(7).isEmpty()) {
    // Up to six fraction digits count; further digits are below a microsecond.
    QString frac = m.captured(7).left(6);
    while (frac.size() < 6) frac += QLatin1Char('0');
    micros = frac.toInt();
  }
  const QDate date(year, month, day);
  const QTime time(hour, minute, second, micros / 1000);
  if (!date.isValid() || !time.isValid()) return std::nullopt;

  qint64 ms = 0;
  if (m.captured(8).isEmpty()) {
    ms = QDateTime(date, time).toMSecsSinceEpoch();  // local time
  } else {
    ms = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    if (!m.captured(9).isEmpty()) {
      const int offHours = m.captured(10).toInt();
      const int offMinutes = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
      const qint64 offset = (offHours * 60 + offMinutes) * qint64{60000};
      ms += m.captured(9) == QLatin1String("+") ? -offset : offset;
    }
  }
  return ms * 1000 + micros % 1000;
}

}  // namespace isotime
