#include "db/reports.h"

#include <QDate>
#include <QDateTime>
#include <QDebug>
#include <QTime>

#include <algorithm>
#include <array>
#include <limits>

#include "db/bill.h"
#include "models/record_error.h"
#include "utils/clock.h"
#include "utils/decimal.h"

namespace {

constexpr qint64 kDayMicros = 86'400'000'000LL;

constexpr const char* kTodaySales = "todaySales";
constexpr const char* kThisWeekSales = "thisWeekSales";
constexpr const char* kThisMonthSales = "thisMonthSales";
constexpr const char* kLastMonthSales = "lastMonthSales";
constexpr const char* kWeeklySalesData = "weeklySalesData";
constexpr const char* kThisMonthWeeklySales = "thisMonthWeeklySales";
constexpr const char* kLastMonthWeeklySales = "lastMonthWeeklySales";

// Local midnight at the start of `date`, in microseconds since the epoch.
qint64 midnightMicros(const QDate& date) { return QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch() * 1000; }

QDate localDate(qint64 micros) { return timeconv::localFromMicros(micros).date(); }

// The calendar windows of one computation, fixed from "now" when it starts.
struct Calendar {
  qint64 now = 0;
  QDate firstOfMonth;
  QDate firstOfLastMonth;
  qint64 todayStart = 0;      // 00:00 today
  qint64 weekStart = 0;       // 00:00 on this week's Monday
  qint64 monthStart = 0;      // 00:00 on the 1st of this month
  qint64 lastMonthStart = 0;  // 00:00 on the 1st of the previous month
  qint64 lastMonthEnd = 0;    // 00:00 on its last day, plus 24 hours
};

Calendar calendarNow() {
  Calendar c;
  c.now = Clock::nowMicros();
  const QDate today = localDate(c.now);
  c.todayStart = midnightMicros(today);
  // Weeks begin on Monday (dayOfWeek 1); counted back in whole 24 hours.
  c.weekStart = c.todayStart - (today.dayOfWeek() - 1) * kDayMicros;
  c.firstOfMonth = QDate(today.year(), today.month(), 1);
  c.monthStart = midnightMicros(c.firstOfMonth);
  // The month before January is December of the year before.
  const int prevMonth = today.month() == 1 ? 12 : today.month() - 1;
  const int prevYear = today.month() == 1 ? today.year() - 1 : today.year();
  c.firstOfLastMonth = QDate(prevYear, prevMonth, 1);
  c.lastMonthStart = midnightMicros(c.firstOfLastMonth);
  c.lastMonthEnd = midnightMicros(c.firstOfMonth.addDays(-1)) + kDayMicros;
  return c;
}

using Bills = std::vector<BillSummary>;

// The bills (sorted by time, oldest first) later than `after` and earlier
// than `before`.
std::pair<Bills::const_iterator, Bills::const_iterator> strictWindow(
    const Bills& bills, qint64 after, qint64 before = std::numeric_limits<qint64>::max()) {
  const auto first = std::upper_bound(bills.begin(), bills.end(), after,
                                      [](qint64 t, const BillSummary& b) { return t < b.createdAtMicros; });
  const auto last = std::lower_bound(first, bills.end(), before,
                                     [](const BillSummary& b, qint64 t) { return b.createdAtMicros < t; });
  return {first, last};
}

double exactSum(const Bills& bills, qint64 after, qint64 before = std::numeric_limits<qint64>::max()) {
  const auto [first, last] = strictWindow(bills, after, before);
  DecimalSum sum;
  for (auto it = first; it != last; ++it) sum.add(it->total());
  return sum.toDouble();
}

// Days 1-7 -> 0, 8-14 -> 1, 15-21 -> 2, 22 and later -> 3.
int weekBucket(int dayOfMonth) { return std::clamp((dayOfMonth - 1) / 7, 0, 3); }

// The week bucket of a bill's local day of the month, for bills of one month.
// Converting every bill's time to local time is slow (the C library's time
// zone look-up), so a time is placed by the local midnights that begin the
// 8th, 15th and 22nd and the month's first and next month's first day. Times
// within a few hours of one of those instants, or outside the month, are
// converted, which keeps the answer exact where clocks change around midnight.
class MonthBuckets {
 public:
  explicit MonthBuckets(const QDate& firstOfMonth)
      : start_(midnightMicros(firstOfMonth)),
        bounds_{midnightMicros(firstOfMonth.addDays(7)), midnightMicros(firstOfMonth.addDays(14)),
                midnightMicros(firstOfMonth.addDays(21))},
        end_(midnightMicros(firstOfMonth.addMonths(1))) {}

  std::size_t operator()(qint64 t) const {
    if (t <= start_ + kSlack || t >= end_ - kSlack || near(t)) {
      return static_cast<std::size_t>(weekBucket(localDate(t).day()));
    }
    std::size_t b = 0;
    while (b < 3 && t >= bounds_[b]) ++b;
    return b;
  }

 private:
  // Wider than the clock changes of the time zones in use (at most two hours).
  static constexpr qint64 kSlack = 3 * 3'600'000'000LL;
  bool near(qint64 t) const {
    return std::any_of(bounds_.begin(), bounds_.end(), [&](qint64 b) { return t > b - kSlack && t < b + kSlack; });
  }

  qint64 start_;
  std::array<qint64, 3> bounds_;
  qint64 end_;
};

QString dateKey(const QDate& d) {
  return QStringLiteral("%1-%2-%3")
      .arg(d.year())
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'));
}

void logFailure(const char* prefix, const std::exception_ptr& error) {
  QString text;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = QString::fromUtf8(e.what());
  } catch (...) {
    text = QStringLiteral("unknown error");
  }
  qDebug().noquote() << QString::fromUtf8(prefix) + text;
}

// Stored figures: a number (an integer is taken as a double); absent or null
// gives the default; anything else is an error.
double readNumber(const norv::Value& v, const char* key, double def) {
  if (v.isNull()) return def;
  if (const auto* d = v.getIf<double>()) return *d;
  if (const auto* i = v.getIf<std::int64_t>()) return static_cast<double>(*i);
  throw RecordError(std::string("Report value \"") + key + "\" is a " + norv::kindName(v.kind()) + ", not a number");
}

std::vector<double> readNumberList(const norv::Value& v, const char* key) {
  if (v.isNull()) return std::vector<double>(4, 0.0);
  if (const auto* d = v.getIf<norv::DoubleList>()) return *d;
  std::vector<double> out;
  if (const auto* ints = v.getIf<norv::IntList>()) {
    for (auto i : *ints) out.push_back(static_cast<double>(i));
    return out;
  }
  if (const auto* list = v.getIf<norv::List>()) {
    for (const auto& item : *list) out.push_back(readNumber(item, key, 0.0));
    return out;
  }
  throw RecordError(std::string("Report value \"") + key + "\" is a " + norv::kindName(v.kind()) +
                    ", not a list of numbers");
}

norv::Value doubleList(const std::vector<double>& values) { return norv::Value(norv::DoubleList(values)); }

}  // namespace

ReportsDB::ReportsDB(std::shared_ptr<norv::Box> reports, BillDB bills)
    : reports_(std::move(reports)), bills_(std::move(bills)) {}

double ReportsDB::getTodaysSales() const { return readNumber(reports_->get(kTodaySales), kTodaySales, 0.0); }

double ReportsDB::getThisWeekSales() const { return readNumber(reports_->get(kThisWeekSales), kThisWeekSales, 0.0); }

double ReportsDB::getThisMonthSales() const { return readNumber(reports_->get(kThisMonthSales), kThisMonthSales, 0.0); }

double ReportsDB::getLastMonthSales() const { return readNumber(reports_->get(kLastMonthSales), kLastMonthSales, 0.0); }

ReportsDB::DailySales ReportsDB::getWeeklySalesData() const {
  const norv::Value v = reports_->get(kWeeklySalesData);
  DailySales out;
  if (v.isNull()) return out;
  const auto* map = v.getIf<norv::Map>();
  if (map == nullptr) {
    throw RecordError(std::string("Report value \"") + kWeeklySalesData + "\" is a " + norv::kindName(v.kind()) +
                      ", not a map");
  }
  for (std::size_t i = 0; i < map->size(); ++i) {
    const auto* key = map->keyAt(i).getIf<std::string>();
    if (key == nullptr) throw RecordError("Report value \"weeklySalesData\" has a key that is not a date text");
    out.emplace_back(QString::fromStdString(*key), readNumber(map->valueAt(i), kWeeklySalesData, 0.0));
  }
  return out;
}

std::vector<double> ReportsDB::getThisMonthWeeklySales() const {
  return readNumberList(reports_->get(kThisMonthWeeklySales), kThisMonthWeeklySales);
}

std::vector<double> ReportsDB::getLastMonthWeeklySales() const {
  return readNumberList(reports_->get(kLastMonthWeeklySales), kLastMonthWeeklySales);
}

ReportsDB::CurrentMonthReport ReportsDB::saveCurrentMonthReport() {
  try {
    const Calendar cal = calendarNow();
    const Bills& bills = bills_.summaries();
    // One pass over the bills later than the earliest of the three starts.
    const qint64 earliest = std::min({cal.todayStart, cal.weekStart, cal.monthStart});
    const auto [first, last] = strictWindow(bills, earliest);
    DecimalSum today, week, month;
    for (auto it = first; it != last; ++it) {
      const qint64 t = it->createdAtMicros;
      const double total = it->total();
      if (t > cal.todayStart) today.add(total);
      if (t > cal.weekStart) week.add(total);
      if (t > cal.monthStart) month.add(total);
    }
    const CurrentMonthReport report{today.toDouble(), week.toDouble(), month.toDouble()};
    reports_->put(kTodaySales, report.today);
    reports_->put(kThisWeekSales, report.thisWeek);
    reports_->put(kThisMonthSales, report.thisMonth);
    return report;
  } catch (...) {
    logFailure("Error in currentMonthReport: ", std::current_exception());
    return {};
  }
}

double ReportsDB::saveLastMonthSales() {
  try {
    const Calendar cal = calendarNow();
    const double sum = exactSum(bills_.summaries(), cal.lastMonthStart, cal.lastMonthEnd);
    reports_->put(kLastMonthSales, sum);
    return sum;
  } catch (...) {
    logFailure("Error in lastMonthSales: ", std::current_exception());
    return 0.0;
  }
}

ReportsDB::DailySales ReportsDB::saveLast7DaysSales() {
  try {
    const Calendar cal = calendarNow();
    const Bills& bills = bills_.summaries();
    DailySales days;
    norv::Map stored;
    for (int i = 6; i >= 0; --i) {
      const QDate day = localDate(cal.now - i * kDayMicros);
      const qint64 start = midnightMicros(day);
      const double sum = exactSum(bills, start, start + kDayMicros);
      const QString key = dateKey(day);
      // Around a change of clocks two of the seven instants can share a
      // date: the later one replaces the earlier in its place.
      const auto same = std::find_if(days.begin(), days.end(), [&](const auto& d) { return d.first == key; });
      if (same != days.end()) {
        same->second = sum;
      } else {
        days.emplace_back(key, sum);
      }
      stored.set(norv::Value(key.toStdString()), norv::Value(sum));
    }
    reports_->put(kWeeklySalesData, norv::Value(std::move(stored)));
    return days;
  } catch (...) {
    logFailure("Error in getLast7DaysSales: ", std::current_exception());
    return {};
  }
}

ReportsDB::MonthlyWeeklySales ReportsDB::saveMonthlyWeeklySales() {
  try {
    const Calendar cal = calendarNow();
    const Bills& bills = bills_.summaries();
    MonthlyWeeklySales out;
    // Exact sums, so that the buckets add up to the month's card.
    auto weeks = [&](const QDate& firstOfMonth, qint64 after, qint64 before, std::vector<double>& into) {
      const MonthBuckets bucket(firstOfMonth);
      std::array<DecimalSum, 4> sums;
      const auto [first, last] = strictWindow(bills, after, before);
      for (auto it = first; it != last; ++it) sums[bucket(it->createdAtMicros)].add(it->total());
      for (std::size_t i = 0; i < sums.size(); ++i) into[i] = sums[i].toDouble();
    };
    weeks(cal.firstOfMonth, cal.monthStart, std::numeric_limits<qint64>::max(), out.thisMonth);
    weeks(cal.firstOfLastMonth, cal.lastMonthStart, cal.lastMonthEnd, out.lastMonth);
    reports_->put(kThisMonthWeeklySales, doubleList(out.thisMonth));
    reports_->put(kLastMonthWeeklySales, doubleList(out.lastMonth));
    return out;
  } catch (...) {
    logFailure("Error in getMonthlyWeeklySales: ", std::current_exception());
    return {};
  }
}
