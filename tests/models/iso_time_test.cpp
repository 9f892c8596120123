// Local times in a zone with daylight-saving changes: the stored text of a
// time reads back as the same instant, and any local text reads as Qt reads
// it, also in the hours where the clocks change.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <ctime>
#include <cstdlib>

#include "models/iso_time.h"

namespace {

// Set before anything in this process reads the local time zone. Windows'
// C runtime, whose local time Qt uses there, reads no zone names or
// daylight-saving rules from TZ (only US rules), so these cases run where
// the zone can be chosen.
#ifdef _WIN32
const bool kZoneSet = false;
#else
const bool kZoneSet = [] {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  return true;
}();
#endif

constexpr qint64 kMinuteUs = 60'000'000;

TEST(IsoTimeWithDaylightSaving, StoredTextReadsBackAsTheSameInstant) {
  if (!kZoneSet) GTEST_SKIP() << "the time zone cannot be set for this process here";
  // The spring and autumn changes of 2025, every 7 minutes and some microseconds.
  for (const QDateTime& start :
       {QDateTime(QDate(2025, 3, 29), QTime(20, 0), Qt::UTC), QDateTime(QDate(2025, 10, 25), QTime(20, 0), Qt::UTC)}) {
    const qint64 from = start.toMSecsSinceEpoch() * 1000;
    for (qint64 t = from; t < from + 12 * 60 * kMinuteUs; t += 7 * kMinuteUs + 1234) {
      const QString text = isotime::format(t);
      const auto back = isotime::parse(text);
      ASSERT_TRUE(back) << text.toStdString();
      // In the repeated autumn hour a wall-clock text names two instants;
      // it must then read as Qt reads it.
      const QDateTime local = QDateTime::fromMSecsSinceEpoch(t / 1000);
      const QDateTime asQt(local.date(), local.time());
      EXPECT_EQ(*back, asQt.toMSecsSinceEpoch() * 1000 + t % 1000) << text.toStdString();
      if (local.offsetFromUtc() == asQt.offsetFromUtc()) {
        EXPECT_EQ(*back, t) << text.toStdString();
      }
    }
  }
}

TEST(IsoTimeWithDaylightSaving, SummerAndWinterOffsets) {
  if (!kZoneSet) GTEST_SKIP() << "the time zone cannot be set for this process here";
  EXPECT_EQ(isotime::parse(QStringLiteral("2025-01-15T12:00:00.000")),
            std::optional<qint64>(QDateTime(QDate(2025, 1, 15), QTime(11, 0), Qt::UTC).toMSecsSinceEpoch() * 1000));
  EXPECT_EQ(isotime::parse(QStringLiteral("2025-07-15T12:00:00.000")),
            std::optional<qint64>(QDateTime(QDate(2025, 7, 15), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch() * 1000));
  EXPECT_EQ(isotime::parse(std::string_view("2025-07-15T12:00:00.000001")),
            std::optional<qint64>(QDateTime(QDate(2025, 7, 15), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch() * 1000 + 1));
}

}  // namespace
