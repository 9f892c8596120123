/*
 * Checks the id helpers. newId produces lower-case 26-character ULIDs whose first ten characters
 * encode Clock's time in milliseconds and whose rest comes from a replaceable random source.
 * encodeUlid gives fixed output for known inputs, line tags keep a fixed form, and the
 * measure-unit table keeps a set order. Tests that fix the clock or the random source put the
 * defaults back before asserting on fresh ids.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <cstring>

#include "constants/units.h"
#include "utils/clock.h"
#include "utils/ids.h"

namespace {

// The first character is at most 7 because ten characters hold 50 bits but the time has only 48;
// the alphabet leaves out i, l, o and u.
const QRegularExpression kUlid(QStringLiteral("^[0-7][0-9a-hjkmnp-tv-z]{25}$"));

TEST(Ids, NewIdIsLowerCaseCrockfordUlid) {
  for (int i = 0; i < 200; ++i) {
    const QString id = ids::newId();
    EXPECT_EQ(id.size(), 26);
    EXPECT_TRUE(kUlid.match(id).hasMatch()) << id.toStdString();
  }
}

TEST(Ids, KnownEncoding) {
  // Time 1469918176385 ms with all-0xFF random bytes and all-zero ones.
  std::uint8_t ones[10];
  std::memset(ones, 0xFF, sizeof ones);
  std::uint8_t zeros[10] = {};
  EXPECT_EQ(ids::encodeUlid(1469918176385, ones), QStringLiteral("01aryz6s41zzzzzzzzzzzzzzzz"));
  EXPECT_EQ(ids::encodeUlid(1469918176385, zeros), QStringLiteral("01aryz6s410000000000000000"));
  // The largest 48-bit time fills the time part: a 7 followed by nine z.
  EXPECT_EQ(ids::encodeUlid(0xFFFFFFFFFFFF, zeros), QStringLiteral("7zzzzzzzzz0000000000000000"));
  const std::uint8_t mixed[10] = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // 0x80 sets only the top bit of the 80 random bits; the first random character takes their top
  // five bits, 10000, which is 16 and is written g, and the final 1 bit lands in the last
  // character.
  EXPECT_EQ(ids::encodeUlid(0, mixed), QStringLiteral("0000000000g000000000000001"));
}

TEST(Ids, TimePrefixFollowsTheClockAndOrdersIds) {
  Clock::setFixedMicros(1741775415250999);
  const QString a = ids::newId();
  Clock::setFixedMicros(1741775415251000);
  const QString b = ids::newId();
  Clock::setFixedMicros(1841775415251000);
  const QString c = ids::newId();
  Clock::reset();
  std::uint8_t zeros[10] = {};
  // 1741775415250999 µs is cut, not rounded, to 1741775415250 ms for the time prefix.
  EXPECT_EQ(a.left(10), ids::encodeUlid(1741775415250, zeros).left(10));
  // The ids compare as strings in time order because the time prefix has a fixed width and the
  // alphabet is in ascending character order.
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
}

TEST(Ids, RandomPartComesFromTheSource) {
  ids::setRandomSourceForTesting([](void* buf, std::size_t n) { std::memset(buf, 0, n); });
  Clock::setFixedMicros(1000);
  EXPECT_EQ(ids::newId(), QStringLiteral("00000000010000000000000000"));
  // Passing an empty function restores the default random source.
  ids::setRandomSourceForTesting({});
  Clock::reset();
  QSet<QString> seen;
  for (int i = 0; i < 1000; ++i) seen.insert(ids::newId().mid(10));
  EXPECT_EQ(seen.size(), 1000);
}

TEST(Ids, SecureRandomFillsBuffers) {
  std::uint8_t a[64] = {};
  std::uint8_t b[64] = {};
  ids::secureRandomBytes(a, sizeof a);
  ids::secureRandomBytes(b, sizeof b);
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

TEST(Ids, LineTagsHaveTheirFormAndDifferWithinABill) {
  const QRegularExpression tag(QStringLiteral("^\\[#[0-9a-f]{5}\\]$"));
  QSet<QString> seen;
  for (int i = 0; i < 5000; ++i) {
    const QString t = ids::newLineTag();
    EXPECT_TRUE(tag.match(t).hasMatch()) << t.toStdString();
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 5000);
}

TEST(Units, TableInOrder) {
  const auto& u = measureUnits();
  const std::vector<std::pair<QString, QString>> expected = {
      {"Gram", "g"},   {"Kilogram", "kg"}, {"Milliliter", "ml"}, {"Liter", "l"},
      {"Piece", "pc"}, {"Pack", "pack"},   {"Bottle", "bottle"}};
  ASSERT_EQ(u.size(), expected.size());
  for (std::size_t i = 0; i < u.size(); ++i) {
    EXPECT_EQ(u[i].name, expected[i].first);
    EXPECT_EQ(u[i].symbol, expected[i].second);
  }
}

}  // namespace
