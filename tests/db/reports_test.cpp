#include "db/reports.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtGlobal>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <ctime>
#include <string>
#include <vector>

#include "db/bill.h"
#include "db/dbs.h"
#include "models/bill.h"
#include "support/test_store.h"
#include "utils/clock.h"

namespace {

// Local time here is Dubai (UTC+4), so that a window computed in UTC instead
// of local time lands on the wrong side of a bill. Windows' C runtime, whose
// local time Qt uses there, reads no zone names from TZ, only a name and an
// offset; it has no rules for other zones' daylight saving either.
#ifdef _WIN32
constexpr const char* kDubai = "GST-4";
constexpr bool kZoneRules = false;
#else
constexpr const char* kDubai = "Asia/Dubai";
constexpr bool kZoneRules = true;
#endif
const bool kZoneSet = [] {
  qputenv("TZ", kDubai);
  tzset();
  return true;
}();

qint64 at(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s, ms)).toMSecsSinceEpoch() * 1000;
}

std::vector<std::string> logLines;

void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg) { logLines.push_back(msg.toStdString()); }

class Reports : public testsupport::StoreTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kZoneSet);
    StoreTest::SetUp();
    reports = std::make_unique<ReportsDB>(testsupport::data().boxes().reports, testsupport::data().bills());
    logLines.clear();
    previousHandler_ = qInstallMessageHandler(captureLog);
  }
  void TearDown() override {
    qInstallMessageHandler(previousHandler_);
    reports.reset();
    StoreTest::TearDown();
  }

  void now(qint64 micros) { Clock::setFixedMicros(micros); }

  // A stored bill of one line worth `amount` (tax and discount as given).
  void bill(qint64 micros, double amount, double tax = 0.0, double discount = 0.0) {
    auto line = BillItemModel::fromProduct("", "Item", "p" + QString::number(++n_), "pc", amount, 1.0, tax);
    BillModel b = BillModel::create(QStringLiteral("INV-%1").arg(n_, 4, 10, QLatin1Char('0')), std::nullopt,
                                    std::nullopt, {line});
    b.createdAtMicros = micros;
    b.discountOverall = discount;
    await(BillDB(testsupport::data().boxes().bills).saveBill(b));
  }

  static ReportsDB::DailySales days(std::initializer_list<std::pair<const char*, double>> list) {
    ReportsDB::DailySales out;
    for (const auto& [k, v] : list) out.emplace_back(QString::fromLatin1(k), v);
    return out;
  }

  std::unique_ptr<ReportsDB> reports;

 private:
  int n_ = 0;
  QtMessageHandler previousHandler_ = nullptr;
};

void expectDays(const ReportsDB::DailySales& got, const ReportsDB::DailySales& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first.toStdString(), want[i].first.toStdString()) << "entry " << i;
    EXPECT_EQ(got[i].second, want[i].second) << want[i].first.toStdString();
  }
}

using Four = std::vector<double>;

TEST_F(Reports, NothingComputedYetReadsAsZeros) {
  EXPECT_EQ(reports->getTodaysSales(), 0.0);
  EXPECT_EQ(reports->getThisWeekSales(), 0.0);
  EXPECT_EQ(reports->getThisMonthSales(), 0.0);
  EXPECT_EQ(reports->getLastMonthSales(), 0.0);
  EXPECT_TRUE(reports->getWeeklySalesData().empty());
  EXPECT_EQ(reports->getThisMonthWeeklySales(), Four(4, 0.0));
  EXPECT_EQ(reports->getLastMonthWeeklySales(), Four(4, 0.0));
}

TEST_F(Reports, NoBillsGiveZerosAndSevenDates) {
  now(at(2025, 3, 3, 9, 15));  // a Monday
  const auto cur = reports->saveCurrentMonthReport();
  EXPECT_EQ(cur.today, 0.0);
  EXPECT_EQ(cur.thisWeek, 0.0);
  EXPECT_EQ(cur.thisMonth, 0.0);
  EXPECT_EQ(reports->saveLastMonthSales(), 0.0);
  const auto week = reports->saveLast7DaysSales();
  expectDays(week, days({{"2025-02-25", 0},
                         {"2025-02-26", 0},
                         {"2025-02-27", 0},
                         {"2025-02-28", 0},
                         {"2025-03-01", 0},
                         {"2025-03-02", 0},
                         {"2025-03-03", 0}}));
  const auto monthly = reports->saveMonthlyWeeklySales();
  EXPECT_EQ(monthly.thisMonth, Four(4, 0.0));
  EXPECT_EQ(monthly.lastMonth, Four(4, 0.0));
  expectDays(reports->getWeeklySalesData(), week);
  EXPECT_EQ(reports->getTodaysSales(), 0.0);
  EXPECT_TRUE(logLines.empty());
}

// Wednesday 12 March 2025, 10:30. Every bill is worth a distinct power of two
// so that each figure names exactly the bills it counted.
TEST_F(Reports, WindowsAreStrictOnBothSides) {
  now(at(2025, 3, 12, 10, 30));
  bill(at(2025, 3, 12), 1);                        // exactly today 00:00: not today
  bill(at(2025, 3, 12) + 1, 2);                    // one microsecond later: today
  bill(at(2025, 3, 10), 4);                        // exactly Monday 00:00: not this week
  bill(at(2025, 3, 9, 23, 59, 59, 999) + 999, 8);  // Sunday before: not this week
  bill(at(2025, 3, 1), 16);                        // exactly the 1st 00:00: in no month
  bill(at(2025, 2, 28, 12), 32);                   // last month, fourth bucket
  bill(at(2025, 2, 1) + 1, 64);                    // last month, first bucket
  bill(at(2025, 2, 1), 128);                       // exactly last month's start: nowhere
  bill(at(2025, 3, 20, 9), 256);                   // later than now (clock set back)
  bill(at(2025, 3, 11, 18), 512);                  // yesterday

  const auto cur = reports->saveCurrentMonthReport();
  EXPECT_EQ(cur.today, 2 + 256);
  EXPECT_EQ(cur.thisWeek, 1 + 2 + 256 + 512);
  EXPECT_EQ(cur.thisMonth, 1 + 2 + 4 + 8 + 256 + 512);
  EXPECT_EQ(reports->saveLastMonthSales(), 32 + 64);
  expectDays(reports->saveLast7DaysSales(), days({{"2025-03-06", 0},
                                                  {"2025-03-07", 0},
                                                  {"2025-03-08", 0},
                                                  {"2025-03-09", 8},
                                                  {"2025-03-10", 0},
                                                  {"2025-03-11", 512},
                                                  {"2025-03-12", 2}}));
  const auto monthly = reports->saveMonthlyWeeklySales();
  EXPECT_EQ(monthly.thisMonth, (Four{0, 1 + 2 + 4 + 8 + 512, 256, 0}));
  EXPECT_EQ(monthly.lastMonth, (Four{64, 0, 0, 32}));

  EXPECT_EQ(reports->getTodaysSales(), 258);
  EXPECT_EQ(reports->getThisWeekSales(), 771);
  EXPECT_EQ(reports->getThisMonthSales(), 783);
  EXPECT_EQ(reports->getLastMonthSales(), 96);
  EXPECT_EQ(reports->getThisMonthWeeklySales(), monthly.thisMonth);
  EXPECT_EQ(reports->getLastMonthWeeklySales(), monthly.lastMonth);
  EXPECT_TRUE(logLines.empty());
}

TEST_F(Reports, OnAMondayTheWeekBeginsAtTodaysMidnight) {
  now(at(2025, 3, 10, 8));
  bill(at(2025, 3, 10), 1);         // exactly 00:00: neither today nor this week
  bill(at(2025, 3, 10, 7, 59), 2);  // this morning
  bill(at(2025, 3, 9, 22), 4);      // Sunday night: last week
  const auto cur = reports->saveCurrentMonthReport();
  EXPECT_EQ(cur.today, 2);
  EXPECT_EQ(cur.thisWeek, 2);
  EXPECT_EQ(cur.thisMonth, 7);
}

TEST_F(Reports, OnASundayTheWeekReachesBackToMonday) {
  now(at(2025, 3, 16, 20));
  bill(at(2025, 3, 10, 0, 0, 0, 1), 1);  // Monday, just after midnight
  bill(at(2025, 3, 9, 23), 2);           // the Sunday before
  bill(at(2025, 3, 16), 4);              // exactly today's midnight
  bill(at(2025, 3, 16, 19), 8);
  const auto cur = reports->saveCurrentMonthReport();
  EXPECT_EQ(cur.today, 8);
  EXPECT_EQ(cur.thisWeek, 1 + 4 + 8);
  EXPECT_EQ(cur.thisMonth, 15);
}

TEST_F(Reports, EarlyInTheMonthTheWeekCanExceedTheMonth) {
  now(at(2025, 4, 2, 12));  // Wednesday; the week began on Monday 31 March
  bill(at(2025, 3, 31, 10), 50);
  bill(at(2025, 4, 1, 10), 5);
  const auto cur = reports->saveCurrentMonthReport();
  EXPECT_EQ(cur.thisWeek, 55);
  EXPECT_EQ(cur.thisMonth, 5);
  EXPECT_EQ(reports->saveLastMonthSales(), 50);
}

TEST_F(Reports, InJanuaryThePreviousMonthIsLastYearsDecember) {
  now(at(2025, 1, 15, 11));
  bill(at(2024, 11, 30, 23), 1);      // November: not last month
  bill(at(2024, 12, 1, 0, 0, 1), 2);  // bucket 0
  bill(at(2024, 12, 15, 9), 4);       // bucket 2
  bill(at(2024, 12, 29, 9), 8);       // days 29-31: bucket 3
  bill(at(2024, 12, 30, 9), 16);
  bill(at(2024, 12, 31, 23, 59), 32);
  bill(at(2025, 1, 1), 64);      // exactly New Year's midnight: in neither month
  bill(at(2025, 1, 8, 9), 128);  // this month, bucket 1
  EXPECT_EQ(reports->saveLastMonthSales(), 2 + 4 + 8 + 16 + 32);
  const auto monthly = reports->saveMonthlyWeeklySales();
  EXPECT_EQ(monthly.lastMonth, (Four{2, 0, 4, 8 + 16 + 32}));
  EXPECT_EQ(monthly.thisMonth, (Four{0, 128, 0, 0}));
  expectDays(reports->saveLast7DaysSales(), days({{"2025-01-09", 0},
                                                  {"2025-01-10", 0},
                                                  {"2025-01-11", 0},
                                                  {"2025-01-12", 0},
                                                  {"2025-01-13", 0},
                                                  {"2025-01-14", 0},
                                                  {"2025-01-15", 0}}));
}

TEST_F(Reports, SevenDaysRollBackOverMonthAndYear) {
  now(at(2025, 1, 2, 0, 30));
  bill(at(2024, 12, 27, 12), 1);
  bill(at(2024, 12, 31, 23, 59, 59), 2);
  bill(at(2025, 1, 2, 0, 10), 4);
  expectDays(reports->saveLast7DaysSales(), days({{"2024-12-27", 1},
                                                  {"2024-12-28", 0},
                                                  {"2024-12-29", 0},
                                                  {"2024-12-30", 0},
                                                  {"2024-12-31", 2},
                                                  {"2025-01-01", 0},
                                                  {"2025-01-02", 4}}));
}

struct BucketCase {
  int day;
  int bucket;
};

void PrintTo(const BucketCase& c, std::ostream* os) { *os << "day " << c.day << " -> bucket " << c.bucket; }

class ReportBuckets : public Reports, public ::testing::WithParamInterface<BucketCase> {};

TEST_P(ReportBuckets, DayOfTheMonthPicksTheWeek) {
  now(at(2025, 3, 31, 23));                                        // a 31-day month, seen on its last day
  bill(at(2025, 3, GetParam().day, 0, 0, 0, 1), 10);               // just after the day's midnight
  bill(at(2025, 3, GetParam().day, 13, 45), 100);                  // in the afternoon
  bill(at(2025, 2, std::min(GetParam().day, 28), 23, 59, 59), 1);  // February has 28 days
  const auto monthly = reports->saveMonthlyWeeklySales();
  Four want(4, 0.0);
  want[static_cast<std::size_t>(GetParam().bucket)] = 110;
  EXPECT_EQ(monthly.thisMonth, want) << "day " << GetParam().day;
  Four wantLast(4, 0.0);
  wantLast[static_cast<std::size_t>(std::min(GetParam().bucket, 3))] = 1;
  EXPECT_EQ(monthly.lastMonth, wantLast) << "day " << GetParam().day;
}

INSTANTIATE_TEST_SUITE_P(Days, ReportBuckets,
                         ::testing::Values(BucketCase{1, 0}, BucketCase{7, 0}, BucketCase{8, 1}, BucketCase{14, 1},
                                           BucketCase{15, 2}, BucketCase{21, 2}, BucketCase{22, 3}, BucketCase{28, 3},
                                           BucketCase{29, 3}, BucketCase{30, 3}, BucketCase{31, 3}));

// Local time of another zone for the life of the object.
class ZoneForTest {
 public:
  explicit ZoneForTest(const char* zone) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ZoneForTest() {
    qputenv("TZ", kDubai);
    tzset();
  }
};

TEST_F(Reports, DaysAreTwentyFourHoursLongAcrossAClockChange) {
  // Berlin moves its clocks from 02:00 to 03:00 on Sunday 30 March 2025, so
  // that day has 23 hours. A day's window is its midnight plus exactly 24
  // hours, so the first hour after Monday's midnight also falls in Sunday's.
  if (!kZoneRules) GTEST_SKIP() << "no other zone's daylight-saving rules can be chosen here";
  ZoneForTest berlin("Europe/Berlin");
  now(at(2025, 3, 31, 12));
  bill(at(2025, 3, 30, 1, 30), 1);  // before the change
  bill(at(2025, 3, 30, 3, 30), 2);  // after it
  bill(at(2025, 3, 31, 0, 30), 4);  // Monday, half an hour after midnight
  bill(at(2025, 3, 31, 1, 30), 8);  // Monday, after Sunday's 24 hours
  expectDays(reports->saveLast7DaysSales(), days({{"2025-03-25", 0},
                                                  {"2025-03-26", 0},
                                                  {"2025-03-27", 0},
                                                  {"2025-03-28", 0},
                                                  {"2025-03-29", 0},
                                                  {"2025-03-30", 1 + 2 + 4},
                                                  {"2025-03-31", 4 + 8}}));
  const auto cur = reports->saveCurrentMonthReport();
  EXPECT_EQ(cur.today, 4 + 8);
  EXPECT_EQ(cur.thisWeek, 4 + 8);  // Monday: the week begins today
  EXPECT_EQ(reports->saveMonthlyWeeklySales().thisMonth, (Four{0, 0, 0, 15}));
}

TEST_F(Reports, AFutureBillCountsInOpenWindowsButInNoDay) {
  now(at(2025, 3, 12, 10, 30));
  bill(at(2025, 4, 3, 9), 7);  // next month, day 3
  const auto cur = reports->saveCurrentMonthReport();
  EXPECT_EQ(cur.today, 7);
  EXPECT_EQ(cur.thisWeek, 7);
  EXPECT_EQ(cur.thisMonth, 7);
  for (const auto& [day, sum] : reports->saveLast7DaysSales()) EXPECT_EQ(sum, 0.0) << day.toStdString();
  // Its own day of the month (the 3rd) picks the bucket.
  EXPECT_EQ(reports->saveMonthlyWeeklySales().thisMonth, (Four{7, 0, 0, 0}));
}

// Every figure, the weekly buckets included, is an exact decimal sum, so the
// buckets add up to the cards.
TEST_F(Reports, SumsAreExactDecimals) {
  now(at(2025, 3, 12, 10, 30));
  bill(at(2025, 3, 12, 9), 0.1);
  bill(at(2025, 3, 12, 10), 0.2);
  bill(at(2025, 2, 10, 9), 0.1);
  bill(at(2025, 2, 10, 10), 0.2);
  const auto cur = reports->saveCurrentMonthReport();
  EXPECT_EQ(cur.today, 0.3);
  EXPECT_EQ(cur.thisWeek, 0.3);
  EXPECT_EQ(cur.thisMonth, 0.3);
  EXPECT_EQ(reports->saveLastMonthSales(), 0.3);
  EXPECT_EQ(reports->saveLast7DaysSales().back().second, 0.3);
  const auto monthly = reports->saveMonthlyWeeklySales();
  EXPECT_EQ(monthly.thisMonth[1], 0.3);
  EXPECT_EQ(monthly.lastMonth[1], 0.3);
}

TEST_F(Reports, BillTotalIsSubtotalPlusTaxMinusDiscount) {
  now(at(2025, 3, 12, 10, 30));
  bill(at(2025, 3, 12, 9), 10.0, 0.5);         // 10.50
  bill(at(2025, 3, 12, 9, 5), 4.0, 0.0, 6.0);  // discount above its value: -2.00
  EXPECT_EQ(reports->saveCurrentMonthReport().today, 8.5);
  EXPECT_EQ(reports->saveMonthlyWeeklySales().thisMonth[1], 8.5);
}

TEST_F(Reports, ManyCentAmountsSumExactly) {
  now(at(2025, 3, 12, 10, 30));
  double doubleSum = 0.0;
  for (int i = 0; i < 300; ++i) {
    bill(at(2025, 3, 12, 9) + i, 0.07);
    doubleSum += 0.07;
  }
  EXPECT_EQ(reports->saveCurrentMonthReport().today, 21.0);
  EXPECT_NE(doubleSum, 21.0);  // what a plain double sum would have shown
}

TEST_F(Reports, FiguresSurviveARestart) {
  now(at(2025, 3, 12, 10, 30));
  bill(at(2025, 3, 12, 9), 12.5);
  bill(at(2025, 2, 20, 9), 3.25);
  reports->saveCurrentMonthReport();
  reports->saveLastMonthSales();
  const auto week = reports->saveLast7DaysSales();
  reports->saveMonthlyWeeklySales();
  store->reopen();
  ReportsDB again(testsupport::data().boxes().reports, testsupport::data().bills());
  EXPECT_EQ(again.getTodaysSales(), 12.5);
  EXPECT_EQ(again.getThisWeekSales(), 12.5);
  EXPECT_EQ(again.getThisMonthSales(), 12.5);
  EXPECT_EQ(again.getLastMonthSales(), 3.25);
  expectDays(again.getWeeklySalesData(), week);
  EXPECT_EQ(again.getThisMonthWeeklySales(), (Four{0, 12.5, 0, 0}));
  EXPECT_EQ(again.getLastMonthWeeklySales(), (Four{0, 0, 3.25, 0}));
  // Stored kinds: doubles, a text-keyed map of doubles, lists of doubles.
  EXPECT_TRUE(testsupport::data().boxes().reports->get("todaySales").is<double>());
  EXPECT_TRUE(testsupport::data().boxes().reports->get("weeklySalesData").is<norv::Map>());
  EXPECT_TRUE(testsupport::data().boxes().reports->get("thisMonthWeeklySales").is<norv::DoubleList>());
}

TEST_F(Reports, GettersTakeIntegersAsNumbersAndRefuseOtherKinds) {
  await(testsupport::data().boxes().reports->put("todaySales", 12));
  EXPECT_EQ(reports->getTodaysSales(), 12.0);
  await(testsupport::data().boxes().reports->put("lastMonthWeeklySales", norv::IntList{1, 2, 3, 4}));
  EXPECT_EQ(reports->getLastMonthWeeklySales(), (Four{1, 2, 3, 4}));
  await(testsupport::data().boxes().reports->put("thisWeekSales", "12"));
  EXPECT_ANY_THROW(reports->getThisWeekSales());
  await(testsupport::data().boxes().reports->put("weeklySalesData", norv::DoubleList{1.0}));
  EXPECT_ANY_THROW(reports->getWeeklySalesData());
}

TEST_F(Reports, AnUnreadableBillLogsAndKeepsThePreviousFigures) {
  now(at(2025, 3, 12, 10, 30));
  bill(at(2025, 3, 12, 9), 12.5);
  bill(at(2025, 2, 20, 9), 3.25);
  reports->saveCurrentMonthReport();
  reports->saveLastMonthSales();
  const auto week = reports->saveLast7DaysSales();
  reports->saveMonthlyWeeklySales();

  bill(at(2025, 3, 12, 10), 100);
  norv::Map broken;  // no "billNo": a bill that cannot be read
  broken.set("id", "01jpbrokenbill0000000000000");
  broken.set("createdAt", "2025-03-12T10:00:00.000");
  await(testsupport::data().boxes().bills->put("01jpbrokenbill0000000000000", broken));

  const auto cur = reports->saveCurrentMonthReport();
  EXPECT_EQ(cur.today, 0.0);
  EXPECT_EQ(cur.thisWeek, 0.0);
  EXPECT_EQ(cur.thisMonth, 0.0);
  EXPECT_EQ(reports->saveLastMonthSales(), 0.0);
  EXPECT_TRUE(reports->saveLast7DaysSales().empty());
  const auto monthly = reports->saveMonthlyWeeklySales();
  EXPECT_EQ(monthly.thisMonth, Four(4, 0.0));
  EXPECT_EQ(monthly.lastMonth, Four(4, 0.0));

  ASSERT_EQ(logLines.size(), 4u);
  EXPECT_EQ(logLines[0].rfind("Error in currentMonthReport: ", 0), 0u) << logLines[0];
  EXPECT_EQ(logLines[1].rfind("Error in lastMonthSales: ", 0), 0u) << logLines[1];
  EXPECT_EQ(logLines[2].rfind("Error in getLast7DaysSales: ", 0), 0u) << logLines[2];
  EXPECT_EQ(logLines[3].rfind("Error in getMonthlyWeeklySales: ", 0), 0u) << logLines[3];
  EXPECT_GT(logLines[0].size(), std::string("Error in currentMonthReport: ").size());

  EXPECT_EQ(reports->getTodaysSales(), 12.5);
  EXPECT_EQ(reports->getLastMonthSales(), 3.25);
  expectDays(reports->getWeeklySalesData(), week);
  EXPECT_EQ(reports->getThisMonthWeeklySales(), (Four{0, 12.5, 0, 0}));
}

}  // namespace
