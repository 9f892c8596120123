// The keystore's transactions: a failed operation is undone, with events,
// while later pending operations keep their effect.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>

#include "store/frame_helper.h"
#include "store/keystore.h"
#include "test_util.h"

namespace norv {
namespace {

// Members initialize in declaration order, so the loop exists before the keystore takes its
// poster, and the events vector exists before the watcher that appends to it. Destruction runs in
// reverse, so the subscription ends before the vector and the keystore go away. Each recorded pair
// is the event's key and value; a deletion records an empty Value.
struct Recorder {
  EventQueue loop;
  Keystore ks{loop.poster()};
  std::vector<std::pair<Key, Value>> events;
  Subscription sub = ks.watch([this](const BoxEvent& e) { events.emplace_back(e.key, e.value); });

  // Events are only delivered when the loop runs its pending tasks. Moving the vector out and
  // clearing it leaves the recorder empty, so each drain returns only what arrived since the last
  // one.
  std::vector<std::pair<Key, Value>> drain() {
    loop.runPending();
    auto out = std::move(events);
    events.clear();
    return out;
  }
  // Each helper wraps one frame in its own transaction, so each call makes at most one pending
  // transaction that commitTransaction or cancelTransaction can later settle.
  bool put(const Key& k, Value v) { return ks.beginTransaction({Frame::put(k, std::move(v))}); }
  bool del(const Key& k) { return ks.beginTransaction({Frame::deletion(k)}); }
  // A missing key reads as the Value "<absent>", so a removed key and a present one compare as
  // plain values in one assertion.
  Value at(const Key& k) const {
    const auto v = ks.get(k);
    return v ? *v : Value("<absent>");
  }
};

using Events = std::vector<std::pair<Key, Value>>;

// Replacing a=1 with a=2 and then deleting "a" give a count of 2. Deleting the missing "zz"
// returns nothing and adds nothing to the count.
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
  // The deletion of "a" arrives as an empty Value, in the order the writes were made.
  EXPECT_EQ(r.drain(), (Events{{Key("a"), Value(1)}, {Key("b"), Value(2)}, {Key("a"), Value()}}));
  // Three transactions are pending, so the no-op delete of "never" made none.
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

// Cancel settles the oldest pending transaction first. After v1 fails, v2 stays visible. Once v2
// fails too, its undo goes back past the already failed v1 to v0.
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

// The pending delete keeps its effect after the earlier put fails. Its own undo then restores the
// value from before the failed put, v0.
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

// The commit settles the oldest transaction (put 1), so the cancel that follows undoes only put 2
// and leaves 1.
TEST(Keystore, CommitThenCancelOfLaterOnlyUndoesTheLater) {
  Recorder r;
  r.put("k", 1);
  r.put("k", 2);
  r.ks.commitTransaction();
  r.ks.cancelTransaction();
  EXPECT_TRUE(r.at("k") == Value(1));
}

// Undo goes back to the state before the whole operation, not to the first write inside it. A key
// that was new before the operation is removed.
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

// The first watcher is cancelled before the loop runs, so neither queued insert reaches it. For
// the second watcher, only a=3 counts: it comes before close, while a=4 comes after. Close also
// runs the end callback.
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

// ---- moving the records to another image of the file ----

// The image read at open holds a=1, b=2, a=3, c=4; a pending put of "b"
// holds b's frame of that image for its undo. The new image holds the live
// frames in another order after a gap (as a compacted or cut file would
// place them), or has no place for b's frame.
struct ImageMove {
  const char* name;
  // Passed as the third argument of moveImage.
  bool releaseFirst;
  // Whether the offset map has an entry for b's frame in the old image.
  bool placeForB;
};
// Gives gtest the case name when it prints the parameter in test names and failures.
void PrintTo(const ImageMove& m, std::ostream* os) { *os << m.name; }

class MoveImage : public ::testing::TestWithParam<ImageMove> {};
INSTANTIATE_TEST_SUITE_P(Cases, MoveImage,
                         ::testing::Values(ImageMove{"kept_until_the_new_one_is_there", false, true},
                                           ImageMove{"let_go_first", true, true},
                                           ImageMove{"held_frame_without_a_place_is_copied", false, false},
                                           ImageMove{"let_go_first_refuses_a_frame_without_a_place", true, false}));

TEST_P(MoveImage, RecordsAndFramesHeldForUndoReadFromTheNewImage) {
  const ImageMove m = GetParam();
  const AdapterTable adapters = AdapterTable::withDefaults();
  // Each frame is encoded on its own so its size gives the old offsets: a1 at 0, b at a1.size(),
  // a3 at a1+b, and c at a1+b+a3.
  const Bytes a1 = test::encodeFrame("a", Value(1)), b = test::encodeFrame("b", Value(2)),
              a3 = test::encodeFrame("a", Value(3)), c = test::encodeFrame("c", Value(4));
  Bytes file;
  for (const Bytes* f : {&a1, &b, &a3, &c}) test::append(file, *f);
  Recorder r;
  ASSERT_EQ(FrameHelper::framesFromBytes(file, r.ks, adapters), -1);
  // The pending put keeps b's frame from the old image, so it can restore b=2 on cancel.
  ASSERT_TRUE(r.put("b", 20));

  // Five filler bytes come first, so no new offset equals its old one. The new order is a3 at 5,
  // then c, then b.
  Bytes fresh(5, 0xEE);
  std::map<std::uint64_t, std::uint64_t> places;  // old offset -> new offset
  // a1 gets no entry because a3 replaced it, so no record points at it any more.
  places[a1.size() + b.size()] = fresh.size();
  test::append(fresh, a3);
  places[a1.size() + b.size() + a3.size()] = fresh.size();
  test::append(fresh, c);
  if (m.placeForB) places[a1.size()] = fresh.size();
  test::append(fresh, b);
  // Maps an old frame offset to its new one and returns false when the frame has no place in the
  // new image.
  auto place = [&](std::uint64_t offset, std::uint64_t& to) {
    auto it = places.find(offset);
    if (it == places.end()) return false;
    to = it->second;
    return true;
  };
  // Reports the image size through n and returns a fresh raw copy of the new image bytes.
  auto open = [&](std::size_t& n) {
    n = fresh.size();
    RawBytes bytes = allocateRaw(n);
    std::memcpy(bytes.get(), fresh.data(), n);
    return bytes;
  };
  // If the old image would be released first and a held frame had nowhere to go, the move must
  // throw before releasing anything. The records and the held frame then still read from the old
  // image.
  if (m.releaseFirst && !m.placeForB) {
    EXPECT_THROW(r.ks.moveImage(place, open, true), NorvError);
    EXPECT_FALSE(r.ks.imageLost()) << "refused before the old image was let go";
    EXPECT_EQ(r.at("a"), Value(3));
    r.ks.cancelTransaction();
    EXPECT_EQ(r.at("b"), Value(2));
    return;
  }
  r.ks.moveImage(place, open, m.releaseFirst);
  const std::uint8_t* base = r.ks.imageData();
  // Checks by address that a key's current frame lies inside the new image buffer.
  auto inNewImage = [&](const Key& k) {
    const std::uint8_t* f = r.ks.findFrame(k);
    return f >= base && f < base + fresh.size();
  };
  EXPECT_TRUE(inNewImage("a"));
  EXPECT_TRUE(inNewImage("c"));
  EXPECT_EQ(r.at("a"), Value(3));
  EXPECT_EQ(r.at("c"), Value(4));
  EXPECT_EQ(r.at("b"), Value(20));
  EXPECT_EQ(r.ks.getKeys(), (std::vector<Key>{Key("a"), Key("b"), Key("c")}));
  r.ks.cancelTransaction();
  EXPECT_EQ(r.at("b"), Value(2)) << "the undo brings back the frame it held";
  // With no place for b, the held frame is copied and so lives outside the new image.
  EXPECT_EQ(inNewImage("b"), m.placeForB);
}

// When the old image was let go and the new one cannot be had, the records
// point at nothing; the keystore says so and, destroyed, frees only what
// it owns.
TEST(Keystore, ALostImageIsNeverFreedAsOwnedFrames) {
  const AdapterTable adapters = AdapterTable::withDefaults();
  Bytes file = test::encodeFrame("a", Value(1));
  test::append(file, test::encodeFrame("b", Value(2)));
  auto r = std::make_unique<Recorder>();
  ASSERT_EQ(FrameHelper::framesFromBytes(file, r->ks, adapters), -1);
  ASSERT_TRUE(r->put("a", 10));  // holds a's image frame for its undo
  ASSERT_TRUE(r->put("n", 11));  // a frame of its own
  // Gives every old offset a place at the same offset, so only the throwing open makes the move
  // fail.
  auto same = [](std::uint64_t offset, std::uint64_t& to) {
    to = offset;
    return true;
  };
  EXPECT_THROW(r->ks.moveImage(
                   same, [](std::size_t&) -> RawBytes { throw std::runtime_error("no view"); }, true),
               std::runtime_error);
  EXPECT_TRUE(r->ks.imageLost());
  r.reset();
}

}  // namespace
}  // namespace norv
