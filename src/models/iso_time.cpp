#include "models/iso_time.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <limits>
#include <cstdlib>
#include <memory>

#include "utils/clock.h"

namespace isotime {

namespace {

constexpr qint64 kHourMs = 3'600'000;
constexpr qint64 kDayMs = 86'400'000;

// Days from 1970-01-01 to the given proleptic Gregorian date.
constexpr qint64 daysFromCivil(qint64 y, unsigned m, unsigned d) {
  y -= m <= 2;
  const qint64 era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<qint64>(doe) - 719468;
}

qint64 qtLocalToEpochMs(qint64 wallMs) {
  const qint64 days = timeconv::floorDiv(wallMs, kDayMs);
  const qint64 msOfDay = wallMs - days * kDayMs;
  const QDate date = QDate(1970, 1, 1).addDays(days);
  const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(msOfDay));
  return QDateTime(date, time).toMSecsSinceEpoch();
}

// Local time zone offsets of spans of wall-clock time (days or hours),
// looked up once per span and kept: asking the system for a time costs a
// time-zone lookup (and, with the C library, a look at the zone file). A
// span's offset is kept when it is the same at the span's first and last
// millisecond, else the span is marked as changing. Spans are kept in a
// table indexed by the span itself (65,536 places; when two spans share a
// place the later one takes it), zeroed by the system as each page is first
// used.
class SpanOffsets {
 public:
  static constexpr qint64 kChanging = std::numeric_limits<qint64>::min();

  explicit SpanOffsets(qint64 spanMs) : spanMs_(spanMs) {}

  // The offset of the span holding wallMs, or kChanging.
  qint64 offsetAt(qint64 wallMs) {
    const qint64 span = timeconv::floorDiv(wallMs, spanMs_);
    if (!kept_) return kChanging;
    Kept& k = kept_[static_cast<std::size_t>(span) & (kPlaces - 1)];
    if (k.spanPlusOne != span + 1) {
      const qint64 first = span * spanMs_;
      const qint64 last = first + spanMs_ - 1;
      const qint64 firstOffset = first - qtLocalToEpochMs(first);
      const qint64 lastOffset = last - qtLocalToEpochMs(last);
      k.spanPlusOne = span + 1;
      k.offset = firstOffset == lastOffset ? firstOffset : kChanging;
    }
    return k.offset;
  }

 private:
  static constexpr std::size_t kPlaces = std::size_t{1} << 16;
  struct Kept {
    qint64 spanPlusOne;  // 0: no span kept here
    qint64 offset;
  };
  struct Free {
    void operator()(Kept* p) const { std::free(p); }
  };
  qint64 spanMs_;
  std::unique_ptr<Kept[], Free> kept_{static_cast<Kept*>(std::calloc(kPlaces, sizeof(Kept)))};
};

// The instant of a local wall-clock time (given as milliseconds as if it were
// UTC). A stored bill list spans a few hundred days: the offset is taken per
// day, per hour on a day whose offset changes (a daylight-saving day), and
// from Qt itself for the time inside an hour whose offset changes. (A zone
// whose offset changed and changed back within one day would read that day
// at one offset; no zone does that.)
qint64 localWallToEpochMs(qint64 wallMs) {
  thread_local SpanOffsets days(kDayMs);
  thread_local SpanOffsets hours(kHourMs);
  qint64 offset = days.offsetAt(wallMs);
  if (offset == SpanOffsets::kChanging) offset = hours.offsetAt(wallMs);
  if (offset == SpanOffsets::kChanging) return qtLocalToEpochMs(wallMs);
  return wallMs - offset;
}

int digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : -1; }
int digit(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }
bool is(QChar c, char want) { return c == QLatin1Char(want); }
bool is(char c, char want) { return c == want; }

// Reads n digits at pos; -1 when any is not a digit.
template <class S>
int digits(const S& s, std::size_t pos, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) {
    const int d = digit(s[pos + i]);
    if (d < 0) return -1;
    v = v * 10 + d;
  }
  return v;
}

std::optional<qint64> fromParts(int year, int month, int day, int hour, int minute, int second, int micros, bool utc,
                                qint64 offsetMs) {
  if (!QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second, 0)) {
    return std::nullopt;
  }
  const qint64 wallMs = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kDayMs +
                        ((hour * 60 + minute) * 60 + second) * qint64{1000} + micros / 1000;
  const qint64 ms = utc ? wallMs - offsetMs : localWallToEpochMs(wallMs);
  return ms * 1000 + micros % 1000;
}

// The form this program writes: "YYYY-MM-DDTHH:MM:SS.mmm" with an optional
// three more digits, local time.
template <class S>
std::optional<qint64> parseStoredForm(const S& t) {
  const std::size_t n = static_cast<std::size_t>(t.size());
  if (n != 23 && n != 26) return std::nullopt;
  if (!is(t[4], '-') || !is(t[7], '-') || !is(t[10], 'T') || !is(t[13], ':') || !is(t[16], ':') || !is(t[19], '.')) {
    return std::nullopt;
  }
  const int year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
  const int hour = digits(t, 11, 2), minute = digits(t, 14, 2), second = digits(t, 17, 2);
  const int frac = digits(t, 20, static_cast<int>(n - 20));
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || frac < 0) {
    return std::nullopt;
  }
  const int micros = n == 23 ? frac * 1000 : frac;
  return fromParts(year, month, day, hour, minute, second, micros, false, 0);
}

}  // namespace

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

std::optional<qint64> parse(std::string_view utf8) {
  if (auto fast = parseStoredForm(utf8)) return fast;
  return parse(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::optional<qint64> parse(const QString& text) {
  if (auto fast = parseStoredForm(text)) return fast;

  static const QRegularExpression re(
      QStringLiteral("^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"                          // date
                     "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"  // time
                     "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));               // zone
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
  const bool utc = !m.captured(8).isEmpty();
  qint64 offsetMs = 0;
  if (!m.captured(9).isEmpty()) {
    const int offHours = m.captured(10).toInt();
    const int offMinutes = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
    offsetMs = (offHours * 60 + offMinutes) * qint64{60000};
    if (m.captured(9) == QLatin1String("-")) offsetMs = -offsetMs;
  }
  return fromParts(year, month, day, hour, minute, second, micros, utc, offsetMs);
}

}  // namespace isotime
