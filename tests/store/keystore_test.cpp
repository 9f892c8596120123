// The keystore's transactions: a failed operation is undone, with events,
// while later pending operations keep their effect.
#include <gtest/gtest.h>

#include "store/keystore.h"
#include "test_util.h"

namespace norv {
namespace {

struct Recorder {
  EventQueue loop;
  Keystore ks{loop.poster()};
  std::vector<std::pair<Key, Value>> events;
  Subscription sub = ks.watch([this](const BoxEvent& e) { events.emplace_back(e.key, e.value); });

  std::vector<std::pair<Key, Value>> drain() {
    loop.runPending();
    auto out = std::move(events);
    events.clear();
    return out;
  }
  bool put(const Key& k, Value v) { return ks.beginTransaction({Frame::put(k, std::move(v))}); }
  bool del(const Key& k) { return ks.beginTransaction({Frame::deletion(k)}); }
  Value at(const Key& k) const {
    const auto v = ks.get(k);
    return v ? *v : Value("<absent>");
  }
};

using Events = std::vector<std::pair<Key, Value>>;

TEST(Keystore, InsertCountsReplacedAndRemovedFrames) {
  Keystore ks;
  EXPECT_FALSE(ks.insert(Frame::put("a", 1)).has_value());
  auto old = ks.insert(Frame::put("a", 2));
  ASSERT_TRUE(old.has_value());
  EXPECT_TRUE(old->value == Value(1));
  EXPECT_FALSE(ks.insert(Frame::deletion("zz")).has_value());
  EXPECT_TRUE(ks.insert(Frame::deletion("a")).has_value());
  EXPECT_EQ(ks.deletedEntries(), 2u);
  EXPECT_EQ(ks.length(), 0u);
}

TEST(Keystore, EventsArriveOnlyThroughTheLoopInOrder) {
  Recorder r;
  r.put("a", 1);
  r.put("b", 2);
  r.del("a");
  r.del("never");  // removes nothing: no event, no transaction
  EXPECT_TRUE(r.events.empty()) << "delivered before the loop ran";
  EXPECT_EQ(r.drain(), (Events{{Key("a"), Value(1)}, {Key("b"), Value(2)}, {Key("a"), Value()}}));
  EXPECT_EQ(r.ks.pendingTransactions(), 3u);
}

TEST(Keystore, CancelRestoresReplacedValueWithEvent) {
  Recorder r;
  r.ks.insert(Frame::put("k", "old"), false);
  r.put("k", "new");
  r.drain();
  r.ks.cancelTransaction();
  EXPECT_TRUE(r.at("k") == Value("old"));
  EXPECT_EQ(r.drain(), (Events{{Key("k"), Value("old")}}));
}

TEST(Keystore, CancelRemovesKeyThatDidNotExist) {
  Recorder r;
  r.put("k", 1);
  r.drain();
  r.ks.cancelTransaction();
  EXPECT_FALSE(r.ks.containsKey("k"));
  EXPECT_EQ(r.drain(), (Events{{Key("k"), Value()}}));
}

TEST(Keystore, CancelOfDeleteBringsValueBack) {
  Recorder r;
  r.ks.insert(Frame::put("k", 5), false);
  r.del("k");
  r.ks.cancelTransaction();
  EXPECT_TRUE(r.at("k") == Value(5));
}

TEST(Keystore, LaterPendingPutSurvivesCancelOfEarlierOne) {
  Recorder r;
  r.ks.insert(Frame::put("k", "v0"), false);
  r.put("k", "v1");  // fails
  r.put("k", "v2");  // still pending
  r.drain();
  r.ks.cancelTransaction();
  EXPECT_TRUE(r.at("k") == Value("v2"));
  EXPECT_TRUE(r.drain().empty()) << "the visible value did not change";
  // If the second fails as well, the value from before both comes back.
  r.ks.cancelTransaction();
  EXPECT_TRUE(r.at("k") == Value("v0"));
  EXPECT_EQ(r.drain(), (Events{{Key("k"), Value("v0")}}));
}

TEST(Keystore, LaterPendingPutOfNewKeyThenBothFail) {
  Recorder r;
  r.put("k", 1);
  r.put("k", 2);
  r.ks.cancelTransaction();
  EXPECT_TRUE(r.at("k") == Value(2));
  r.ks.cancelTransaction();
  EXPECT_FALSE(r.ks.containsKey("k"));
}

TEST(Keystore, LaterDeleteKeepsItsEffectAfterEarlierPutFails) {
  Recorder r;
  r.ks.insert(Frame::put("k", "v0"), false);
  r.put("k", "v1");  // fails
  r.del("k");        // pending
  r.ks.cancelTransaction();
  EXPECT_FALSE(r.ks.containsKey("k"));
  // The delete fails too: v0 (not v1) comes back.
  r.ks.cancelTransaction();
  EXPECT_TRUE(r.at("k") == Value("v0"));
}

TEST(Keystore, LaterPutAfterFailedDeleteThenFails) {
  Recorder r;
  r.ks.insert(Frame::put("k", "v0"), false);
  r.del("k");        // fails
  r.put("k", "v2");  // pending
  r.ks.cancelTransaction();
  EXPECT_TRUE(r.at("k") == Value("v2"));
  r.ks.cancelTransaction();
  EXPECT_TRUE(r.at("k") == Value("v0"));
}

TEST(Keystore, CommitThenCancelOfLaterOnlyUndoesTheLater) {
  Recorder r;
  r.put("k", 1);
  r.put("k", 2);
  r.ks.commitTransaction();
  r.ks.cancelTransaction();
  EXPECT_TRUE(r.at("k") == Value(1));
}

TEST(Keystore, OperationWritingAKeyTwiceUndoesToTheValueBeforeIt) {
  Recorder r;
  r.ks.insert(Frame::put("k", "before"), false);
  ASSERT_TRUE(r.ks.beginTransaction({Frame::put("k", "x"), Frame::put("k", "y")}));
  r.ks.cancelTransaction();
  EXPECT_TRUE(r.at("k") == Value("before"));
  ASSERT_TRUE(r.ks.beginTransaction({Frame::put("n", "x"), Frame::put("n", "y")}));
  r.ks.cancelTransaction();
  EXPECT_FALSE(r.ks.containsKey("n"));
}

TEST(Keystore, WatchersStopAfterCancellingAndSeeTheEnd) {
  EventQueue loop;
  Keystore ks(loop.poster());
  int events = 0;
  bool ended = false;
  Subscription sub = ks.watch([&](const BoxEvent&) { ++events; }, [&] { ended = true; });
  ks.insert(Frame::put("a", 1));
  sub.cancel();
  ks.insert(Frame::put("a", 2));
  loop.runPending();
  EXPECT_EQ(events, 0) << "cancelled before delivery";
  Subscription sub2 = ks.watch([&](const BoxEvent&) { ++events; }, [&] { ended = true; });
  ks.insert(Frame::put("a", 3));
  ks.close();
  ks.insert(Frame::put("a", 4));
  loop.runPending();
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace norv
