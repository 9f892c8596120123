#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/key_table.h"

namespace {

// Hashes that put many keys at the same place, so that the searches walk long
// runs of slots and erasing has to move keys back along them.
std::uint64_t firstSlot(const KeyTable::KeyView&) { return 0; }
std::uint64_t lastSlot(const KeyTable::KeyView&) { return ~std::uint64_t{0}; }  // runs wrap around the end
// Four places, with the hash's low bits (the byte kept beside each id) as a
// good hash gives them.
std::uint64_t fourSlots(const KeyTable::KeyView& k) {
  const std::uint64_t n = k.isInt ? static_cast<std::uint64_t>(k.integer) : k.text.size();
  return (n % 4) << 62 | (KeyTable::defaultHash(k) & 0xFFFF);
}

// A key of the kinds a box holds: integers up to 4294967295, and strings of
// 0 to 255 bytes, some of them not ASCII (ordered by UTF-16 code units).
norv::Key randomKey(std::mt19937& rng) {
  switch (rng() % 6) {
    case 0: return norv::Key(static_cast<std::int64_t>(rng() % 50));
    case 1: return norv::Key(static_cast<std::int64_t>(4294967295LL - rng() % 3));
    case 2: return norv::Key(std::string(rng() % 4, static_cast<char>('a' + rng() % 3)));  // "" among them
    case 3: return norv::Key(std::string(200 + rng() % 56, static_cast<char>('a' + rng() % 26)));
    case 4: {
      // U+FF01 and U+1F600: UTF-16 puts the second (a surrogate pair) first.
      const char* pieces[] = {"x", "\xEF\xBC\x81", "\xF0\x9F\x98\x80"};
      std::string s;
      for (int i = 0, n = 1 + static_cast<int>(rng() % 3); i < n; ++i) s += pieces[rng() % 3];
      return norv::Key(s);
    }
    default: {
      // Like a bill's id: 26 characters.
      std::string s(26, '0');
      for (char& c : s) c = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"[rng() % 32];
      return norv::Key(s);
    }
  }
}

struct Case {
  const char* name;
  KeyTable::Hash hash;
  int rounds;
  int keysAtMost;  // the table is kept around this size: adds are likelier below it
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class KeyTableTest : public ::testing::TestWithParam<Case> {};

// Random adds, repeated adds and erasures, against a std::map: after every
// round each key held is found under its id and read back the same, keys
// not held are not found, ids are in the key order of their keys, and the
// ids of erased keys are given out again.
TEST_P(KeyTableTest, FollowsAMapOfKeysToIds) {
  const Case& c = GetParam();
  std::mt19937 rng(20250312);
  KeyTable table(c.hash);
  std::map<norv::Key, std::uint32_t> model;
  std::size_t mostHeld = 0;
  for (int round = 0; round < c.rounds; ++round) {
    for (int op = 0; op < 40; ++op) {
      const bool grow = static_cast<int>(model.size()) < c.keysAtMost;
      if (!model.empty() && rng() % 100 < (grow ? 30u : 60u)) {
        auto it = model.begin();
        std::advance(it, static_cast<long>(rng() % model.size()));
        table.erase(it->second);
        model.erase(it);
      } else {
        const norv::Key key = randomKey(rng);
        const auto [id, added] = table.add(key);
        const auto held = model.find(key);
        ASSERT_EQ(added, held == model.end()) << "round " << round;
        if (held != model.end()) {
          ASSERT_EQ(id, held->second) << "round " << round;
        } else {
          for (const auto& [k, other] : model) ASSERT_NE(id, other) << "an id in use given again";
          model.emplace(key, id);
        }
      }
      mostHeld = std::max(mostHeld, model.size());
    }

    ASSERT_EQ(table.size(), model.size()) << "round " << round;
    std::vector<std::uint32_t> ids;
    for (const auto& [key, id] : model) {
      ASSERT_EQ(table.find(key), id) << "round " << round;
      ASSERT_EQ(table.key(id), key) << "round " << round;
      ids.push_back(id);
      ASSERT_LT(id, mostHeld) << "ids of erased keys are used again";
    }
    // The map is in key order: so must compare() put the ids.
    for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
      ASSERT_TRUE(table.compare(ids[i], ids[i + 1]) < 0) << "round " << round;
      ASSERT_TRUE(table.compare(ids[i + 1], ids[i]) > 0) << "round " << round;
      ASSERT_TRUE(table.compare(ids[i], ids[i]) == 0);
    }
    for (int i = 0; i < 20; ++i) {
      const norv::Key key = randomKey(rng);
      if (!model.contains(key)) {
        ASSERT_EQ(table.find(key), KeyTable::kNone) << "round " << round;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Hashes, KeyTableTest,
                         ::testing::Values(Case{"Spread", &KeyTable::defaultHash, 150, 1500},
                                           Case{"SmallTable", &KeyTable::defaultHash, 300, 12},
                                           Case{"AllAtTheFirstSlot", &firstSlot, 40, 300},
                                           Case{"AllAtTheLastSlot", &lastSlot, 40, 300},
                                           Case{"FourSlots", &fourSlots, 60, 400}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyTable, ErasingMostKeysGivesTheirRoomBackAndKeepsTheRest) {
  KeyTable table;
  table.reserve(20000);
  std::vector<std::pair<std::string, std::uint32_t>> keys;
  for (int i = 0; i < 20000; ++i) {
    const std::string key = "01JP" + std::to_string(1000000 + i) + std::string(15, 'Z');
    keys.emplace_back(key, table.add(key).first);
  }
  const std::size_t full = table.bytes();
  for (int i = 0; i < 20000; ++i) {
    if (i % 10 != 0) table.erase(keys[static_cast<std::size_t>(i)].second);
  }
  EXPECT_LT(table.bytes(), full - 20000 * 26 / 2) << "the erased keys' texts are given back";
  ASSERT_EQ(table.size(), 2000u);
  for (int i = 0; i < 20000; i += 10) {
    const auto& [key, id] = keys[static_cast<std::size_t>(i)];
    ASSERT_EQ(table.find(key), id);
    ASSERT_EQ(table.key(id), norv::Key(key));
  }
  EXPECT_EQ(table.find(keys[1].first), KeyTable::kNone);
  // Added again, an erased key gets one of the ids given up.
  EXPECT_LT(table.add(keys[1].first).first, 20000u);
}

TEST(KeyTable, EmptyTable) {
  KeyTable table;
  EXPECT_EQ(table.find(norv::Key("a")), KeyTable::kNone);
  EXPECT_EQ(table.find(norv::Key(0)), KeyTable::kNone);
  EXPECT_EQ(table.size(), 0u);
  const auto [id, added] = table.add(norv::Key(0));
  EXPECT_TRUE(added);
  table.erase(id);
  EXPECT_EQ(table.find(norv::Key(0)), KeyTable::kNone);
  EXPECT_EQ(table.size(), 0u);
}

}  // namespace
