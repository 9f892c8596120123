// The box engine on real files: writes, reads, events, failures undone,
// recovery of damaged files and compaction.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>
#include <functional>
#include <mutex>
#include <condition_variable>
#include <random>
#include <regex>
#include <system_error>

#include "store/box_impl.h"
#include "store/crc32.h"
#include "test_util.h"

namespace norv {
namespace {

using test::append;
using test::encodeFrame;
using test::Harness;
using test::readFile;
using test::writeFile;
using Op = FaultInjectingFileSystem::Op;
namespace fs = std::filesystem;

std::size_t deadFrames(Box& box) { return dynamic_cast<BoxBaseImpl&>(box).keystore().deletedEntries(); }

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class BoxTest : public ::testing::Test {
 protected:
  Harness h;
  test::ConsoleCapture console;
};

TEST_F(BoxTest, WriteIsVisibleAtOnceAndCompletesLater) {
  auto box = h.open("bMain");
  auto c = box->put("k", 1);
  EXPECT_TRUE(box->get("k") == Value(1));
  EXPECT_FALSE(c.isDone()) << "completions arrive through the owner loop";
  h.wait(c);
  EXPECT_FALSE(c.error());
  EXPECT_EQ(readFile(h.boxFile("bmain")), encodeFrame("k", Value(1)));
}

TEST_F(BoxTest, GetGivesDefaultOnlyForAbsentKeys) {
  auto box = h.open("bMain");
  box->put("nothing", Value());
  EXPECT_TRUE(box->get("absent", Value("dflt")) == Value("dflt"));
  EXPECT_TRUE(box->get("nothing", Value("dflt")).isNull());
  EXPECT_TRUE(box->get("absent").isNull());
  EXPECT_TRUE(box->find("nothing").has_value());
  EXPECT_FALSE(box->find("absent").has_value());
}

TEST_F(BoxTest, KeysAndValuesInKeyOrder) {
  auto box = h.open("bMain");
  box->put(Key(10), "ten");
  box->put("b", "lower b");
  box->put("B", "upper B");
  box->put(Key(2), "two");
  EXPECT_EQ(box->keys(), (std::vector<Key>{Key(2), Key(10), Key("B"), Key("b")}));
  auto boxC = h.open("bOther");
  boxC->putAll({{"b", 1}, {"a", 2}, {"C", 3}});
  EXPECT_EQ(boxC->values(), (std::vector<Value>{Value(3), Value(2), Value(1)}));
  h.wait(boxC->put("x", 0));
  // The same order after a restart.
  h.reset();
  EXPECT_EQ(h.open("bmain")->keys(), (std::vector<Key>{Key(2), Key(10), Key("B"), Key("b")}));
}

TEST_F(BoxTest, OneFileWritePerOperation) {
  auto box = h.open("bMain");
  const auto before = h.fs->count(Op::Append);
  h.wait(box->putAll({{"a", 1}, {"b", 2}, {"c", 3}}));
  EXPECT_EQ(h.fs->count(Op::Append), before + 1);
  h.wait(box->deleteAll({"a", "b", "zz"}));
  EXPECT_EQ(h.fs->count(Op::Append), before + 2);
  for (int i = 0; i < 10; ++i) box->put("n" + std::to_string(i), i);
  h.wait(box->put("last", 1));
  EXPECT_EQ(h.fs->count(Op::Append), before + 13);
  h.reset();
  EXPECT_EQ(h.open("bMain")->length(), 12u);
}

TEST_F(BoxTest, DeleteOfAbsentKeyWritesNothingAndSendsNoEvent) {
  auto box = h.open("bMain");
  h.wait(box->put("k", 1));
  int events = 0;
  auto sub = box->watch([&](const BoxEvent&) { ++events; });
  const auto appends = h.fs->count(Op::Append);
  const auto size = fs::file_size(h.boxFile("bmain"));
  auto c = box->deleteKey("other");
  h.wait(c);
  EXPECT_FALSE(c.error());
  h.loop.runPending();
  EXPECT_EQ(events, 0);
  EXPECT_EQ(h.fs->count(Op::Append), appends);
  EXPECT_EQ(fs::file_size(h.boxFile("bmain")), size);
}

TEST_F(BoxTest, PutOfSameValueStillAppendsAndCountsADeadFrame) {
  auto box = h.open("bMain");
  h.wait(box->put("k", "v"));
  h.wait(box->put("k", "v"));
  EXPECT_EQ(fs::file_size(h.boxFile("bmain")), 2 * encodeFrame("k", Value("v")).size());
  EXPECT_EQ(deadFrames(*box), 1u);
}

TEST_F(BoxTest, EventsFollowTheCallInOrder) {
  auto box = h.open("bMain");
  std::vector<std::pair<Key, Value>> seen;
  auto sub = box->watch([&](const BoxEvent& e) { seen.emplace_back(e.key, e.value); });
  box->put("a", 1);
  box->putAll({{"b", 2}, {"a", 3}});
  box->deleteKey("b");
  EXPECT_TRUE(seen.empty());
  h.loop.runPending();
  EXPECT_EQ(seen, (std::vector<std::pair<Key, Value>>{
                      {Key("a"), Value(1)}, {Key("b"), Value(2)}, {Key("a"), Value(3)}, {Key("b"), Value()}}));
}

TEST_F(BoxTest, ValuesTheFormatCannotHoldAreRefusedBeforeAnything) {
  auto box = h.open("bMain");
  h.wait(box->put("k", "old"));
  int events = 0;
  auto sub = box->watch([&](const BoxEvent&) { ++events; });
  const auto appends = h.fs->count(Op::Append);
  EXPECT_THROW(box->put(std::string(256, 'x'), 1), NorvError);
  EXPECT_THROW(box->put(Key(std::int64_t{4294967296}), 1), NorvError);
  EXPECT_THROW(box->putAll({{"k", "new"}, {std::string(300, 'y'), 1}}), NorvError);
  EXPECT_THROW(box->put("k", Value(BigInt{std::string(256, '1')})), NorvError);
  h.loop.runPending();
  EXPECT_TRUE(box->get("k") == Value("old")) << "memory unchanged";
  EXPECT_EQ(events, 0);
  EXPECT_EQ(h.fs->count(Op::Append), appends);
  h.wait(box->put(std::string(255, 'x'), 1));
  EXPECT_TRUE(box->get(std::string(255, 'x')) == Value(1));
}

// ---- failed writes ----

TEST_F(BoxTest, FailedWriteRollsBackWithEvents) {
  auto box = h.open("bMain");
  h.wait(box->put("k", "old"));
  std::vector<Value> seen;
  auto sub = box->watch([&](const BoxEvent& e) { seen.push_back(e.value); });
  h.fs->failNth(Op::Append, 1, EIO);
  h.fs->failNth(Op::Append, 2, EIO);
  auto c = box->put("k", "new");
  auto c2 = box->put("fresh", 1);
  EXPECT_TRUE(box->get("k") == Value("new"));
  h.wait(c);
  h.wait(c2);
  ASSERT_TRUE(c.error());
  try {
    std::rethrow_exception(c.error());
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), EIO);
  }
  EXPECT_TRUE(box->get("k") == Value("old"));
  EXPECT_FALSE(box->containsKey("fresh"));
  h.loop.runPending();
  EXPECT_EQ(seen, (std::vector<Value>{Value("new"), Value(1), Value("old"), Value()}));
  h.reset();
  auto again = h.open("bMain");
  EXPECT_TRUE(again->get("k") == Value("old"));
  EXPECT_EQ(again->length(), 1u);
}

TEST_F(BoxTest, LaterPendingWriteSurvivesAnEarlierFailure) {
  auto box = h.open("bMain");
  h.wait(box->put("k", "v0"));
  h.fs->failNth(Op::Append, 1, EIO);
  auto first = box->put("k", "v1");
  auto second = box->put("k", "v2");
  auto other = box->put("o", 1);
  h.wait(other);
  EXPECT_TRUE(first.error());
  EXPECT_FALSE(second.error());
  EXPECT_TRUE(box->get("k") == Value("v2"));
  h.reset();
  auto again = h.open("bMain");
  EXPECT_TRUE(again->get("k") == Value("v2"));
  EXPECT_TRUE(again->get("o") == Value(1));
}

TEST_F(BoxTest, BurstOfWritesWithSomeFailuresEndsAsTheWritesThatReachedTheFile) {
  // Hundreds of writes in flight at once (more than the bookkeeping keeps
  // room for between bursts), every seventh one failing, over short,
  // long and integer keys; some are deletions of keys present at the time.
  auto box = h.open("bBurst");
  std::vector<Key> keys;
  for (int i = 0; i < 10; ++i) keys.emplace_back("k" + std::to_string(i));
  for (int i = 0; i < 5; ++i) keys.emplace_back(std::string(200 + i, static_cast<char>('a' + i)));
  for (int i = 0; i < 5; ++i) keys.emplace_back(std::int64_t{4000000000LL + i});
  constexpr int kWrites = 700;
  for (int n = 7; n <= kWrites; n += 7) h.fs->failNth(Op::Append, n, EIO);

  std::map<Key, Value> model;  // what the successful writes leave
  struct Write {
    Key key;
    std::optional<Value> value;  // none: a deletion
    Completion<> done;
  };
  std::vector<Write> writes;
  std::vector<int> finished;
  std::mt19937 rng(5);
  while (static_cast<int>(writes.size()) < kWrites) {
    const Key& k = keys[rng() % keys.size()];
    const int i = static_cast<int>(writes.size());
    if (rng() % 4 == 0 && box->containsKey(k)) {
      writes.push_back(Write{k, std::nullopt, box->deleteKey(k)});
    } else {
      Map record;
      record.set("n", i);
      record.set("name", std::string(static_cast<std::size_t>(i % 50), 'x'));
      writes.push_back(Write{k, Value(record), box->put(k, Value(record))});
    }
    writes.back().done.then([&finished, i] { finished.push_back(i); });
  }
  for (auto& w : writes) h.wait(w.done);

  for (int i = 0; i < kWrites; ++i) {
    const Write& w = writes[static_cast<std::size_t>(i)];
    // Each outcome reaches the write it belongs to.
    EXPECT_EQ(w.done.error() != nullptr, (i + 1) % 7 == 0) << "write " << i;
    if (w.done.error()) continue;
    if (w.value) {
      model[w.key] = *w.value;
    } else {
      model.erase(w.key);
    }
  }
  EXPECT_EQ(finished.size(), static_cast<std::size_t>(kWrites));

  auto expectModel = [&](Box& b) {
    ASSERT_EQ(b.length(), model.size());
    for (const auto& [k, v] : model) EXPECT_TRUE(b.get(k, Value("<absent>")) == v);
  };
  expectModel(*box);
  h.reset();
  expectModel(*h.open("bBurst"));
}

struct PartialWrite {
  const char* name;
  std::function<void(FaultInjectingFileSystem&)> inject;
  int err;
};
void PrintTo(const PartialWrite& p, std::ostream* os) { *os << p.name; }

// The box is new, or opened from a file that it maps (the record before the
// failed write lies in that image); on Windows the file cannot be cut while
// it is mapped, which pinMappedFiles stands for here.
class PartialWriteTest : public ::testing::TestWithParam<std::tuple<PartialWrite, bool>> {};

INSTANTIATE_TEST_SUITE_P(
    Faults, PartialWriteTest,
    ::testing::Combine(
        ::testing::Values(PartialWrite{"short_write", [](FaultInjectingFileSystem& f) { f.shortWrite(1, 7, EIO); },
                                       EIO},
                          PartialWrite{"disk_full", [](FaultInjectingFileSystem& f) { f.diskFullAfter(10); }, ENOSPC},
                          PartialWrite{"short_write_and_cleanup_fails",
                                       [](FaultInjectingFileSystem& f) {
                                         f.shortWrite(1, 7, EIO);
                                         f.failNth(Op::Truncate, 1, EIO);
                                       },
                                       EIO}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_mapped" : "_new");
    });

TEST_P(PartialWriteTest, LeavesNoBytesBehindAndTheNextWriteStartsAtTheOldEnd) {
  const PartialWrite& fault = std::get<0>(GetParam());
  Harness h;
  test::ConsoleCapture console;
  h.fs->pinMappedFiles(true);
  auto box = h.open("bBills");
  h.wait(box->put("a", 1));
  if (std::get<1>(GetParam())) {
    h.reset();
    box = h.open("bBills");
  }
  const Bytes before = readFile(h.boxFile("bbills"));
  fault.inject(*h.fs);
  auto c = box->put("b", Value(std::string(100, 'b')));
  const auto err = h.errorOf(c);
  ASSERT_TRUE(err);
  try {
    std::rethrow_exception(err);
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), fault.err);
  }
  EXPECT_FALSE(box->containsKey("b"));
  EXPECT_EQ(box->get("a"), Value(1));
  h.fs->clear();
  h.wait(box->put("c", 3));
  EXPECT_EQ(box->get("a"), Value(1));
  Bytes expected = before;
  append(expected, encodeFrame("c", Value(3)));
  EXPECT_EQ(readFile(h.boxFile("bbills")), expected);
  h.reset();
  auto again = h.open("bBills");
  EXPECT_EQ(again->keys(), (std::vector<Key>{Key("a"), Key("c")}));
  EXPECT_TRUE(console.lines().empty()) << "no damaged tail to recover";
}

// ---- opening and recovery ----

TEST_F(BoxTest, DamagedTailIsSavedBesideTheBoxThenCutOff) {
  Bytes good = encodeFrame("a", Value(1));
  append(good, encodeFrame("b", Value(2)));
  Bytes tail = encodeFrame("c", Value(std::string(40, 'c')));
  tail[20] ^= 0x10;                          // a flipped bit in the third frame...
  append(tail, encodeFrame("d", Value(4)));  // ...hides a valid fourth one
  Bytes file = good;
  append(file, tail);
  writeFile(h.boxFile("bbills"), file);
  // As on Windows, where the file cannot be cut while it is mapped: the
  // records read at open move to a view of the shorter file.
  h.fs->pinMappedFiles(true);

  auto box = h.open("bBills");
  EXPECT_EQ(box->keys(), (std::vector<Key>{Key("a"), Key("b")}));
  EXPECT_EQ(box->get("a"), Value(1));
  EXPECT_EQ(box->get("b"), Value(2));
  EXPECT_EQ(console.lines(), std::vector<std::string>{"Recovering corrupted box."});
  EXPECT_EQ(readFile(h.boxFile("bbills")), good);

  std::vector<std::string> sideFiles;
  const std::regex pattern(R"(bbills\.norv\.damaged-\d{8}T\d{6}Z)");
  for (const auto& name : filesIn(h.dir.path())) {
    if (name.find("damaged") != std::string::npos) sideFiles.push_back(name);
  }
  ASSERT_EQ(sideFiles.size(), 1u);
  EXPECT_TRUE(std::regex_match(sideFiles[0], pattern)) << sideFiles[0];
  EXPECT_EQ(readFile(h.dir.file(sideFiles[0])), tail);

  // The next write lands where the valid frames end.
  h.wait(box->put("e", 5));
  Bytes expected = good;
  append(expected, encodeFrame("e", Value(5)));
  EXPECT_EQ(readFile(h.boxFile("bbills")), expected);
}

TEST_F(BoxTest, SecondRecoveryKeepsTheFirstSideFile) {
  for (int round = 0; round < 2; ++round) {
    Bytes file = encodeFrame("a", Value(round));
    append(file, Bytes{0x20, 0, 0, 0, 1, 2, 3});
    h.reset();
    writeFile(h.boxFile("bmain"), file);
    h.open("bMain");
  }
  int sideFiles = 0;
  for (const auto& name : filesIn(h.dir.path())) {
    if (name.find("bmain.norv.damaged-") == 0) {
      ++sideFiles;
      EXPECT_EQ(readFile(h.dir.file(name)), (Bytes{0x20, 0, 0, 0, 1, 2, 3}));
    }
  }
  EXPECT_EQ(sideFiles, 2);
}

TEST_F(BoxTest, ATakenSideFileNameMovesToTheNextName) {
  test::ConsoleCapture console;
  Bytes file = encodeFrame("a", Value(1));
  append(file, Bytes{0x20, 0, 0, 0, 1, 2, 3});
  writeFile(h.boxFile("bmain"), file);
  // As when a side file of the same second is there already.
  h.fs->failNth(Op::CreateNew, 1, EEXIST);
  auto box = h.open("bMain");
  EXPECT_EQ(box->keys(), std::vector<Key>{Key("a")});
  std::vector<std::string> sideFiles;
  for (const auto& name : filesIn(h.dir.path())) {
    if (name.find("damaged") != std::string::npos) sideFiles.push_back(name);
  }
  ASSERT_EQ(sideFiles.size(), 1u);
  EXPECT_TRUE(std::regex_match(sideFiles[0], std::regex(R"(bmain\.norv\.damaged-\d{8}T\d{6}Z-2)"))) << sideFiles[0];
}

struct RecoveryFault {
  const char* name;
  Op op;
};
void PrintTo(const RecoveryFault& f, std::ostream* os) { *os << f.name; }

class RecoveryFaultTest : public ::testing::TestWithParam<RecoveryFault> {};

INSTANTIATE_TEST_SUITE_P(Faults, RecoveryFaultTest,
                         ::testing::Values(RecoveryFault{"side_file_cannot_be_created", Op::CreateNew},
                                           RecoveryFault{"side_file_cannot_be_written", Op::Append},
                                           RecoveryFault{"truncation_fails", Op::Truncate}));

TEST_P(RecoveryFaultTest, OpenFailsWithoutLosingTheDamagedBytes) {
  Harness h;
  test::ConsoleCapture console;
  Bytes file = encodeFrame("a", Value(1));
  append(file, Bytes{0x40, 0, 0, 0, 9, 9, 9});
  writeFile(h.boxFile("bmain"), file);
  h.fs->failNth(GetParam().op, 1, EIO);
  auto c = h.norv->openBox("bMain");
  ASSERT_TRUE(h.errorOf(c));
  EXPECT_FALSE(h.norv->isBoxOpen("bMain"));
  EXPECT_EQ(readFile(h.boxFile("bmain")), file) << "nothing cut off";
  // The next open recovers normally.
  h.loop.runPending();
  auto box = h.open("bMain");
  EXPECT_EQ(box->keys(), std::vector<Key>{Key("a")});
  EXPECT_EQ(readFile(h.boxFile("bmain")), encodeFrame("a", Value(1)));
}

TEST_F(BoxTest, UndecodableFrameFailsTheOpenAndTouchesNothing) {
  // A frame with a correct checksum but an unassigned type code.
  Bytes body{1, 1, 'k', 14};
  Bytes frame{static_cast<std::uint8_t>(body.size() + 8), 0, 0, 0};
  append(frame, body);
  const std::uint32_t crc = Crc32::compute(frame.data(), 0, frame.size());
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  Bytes file = encodeFrame("ok", Value(1));
  append(file, frame);
  writeFile(h.boxFile("bmain"), file);
  auto c = h.norv->openBox("bMain");
  EXPECT_EQ(test::messageOf(h.errorOf(c)),
            "NorvError: Cannot read, unknown typeId: 14. Did you forget to register an adapter?");
  EXPECT_FALSE(h.norv->isBoxOpen("bMain"));
  EXPECT_EQ(readFile(h.boxFile("bmain")), file);
  h.loop.runPending();
  EXPECT_FALSE(fs::exists(h.dir.file("bmain.lock"))) << "the half-open box let go of its lock";
}

TEST_F(BoxTest, CleanUpOfAnInterruptedCompaction) {
  // Box file and compaction file: the compaction did not finish.
  writeFile(h.boxFile("ba"), encodeFrame("k", Value("box")));
  writeFile(h.dir.file("ba.norvc"), encodeFrame("k", Value("half")));
  EXPECT_TRUE(h.open("bA")->get("k") == Value("box"));
  EXPECT_FALSE(fs::exists(h.dir.file("ba.norvc")));
  // Only the compaction file: it was finished but not yet renamed.
  writeFile(h.dir.file("bb.norvc"), encodeFrame("k", Value("compacted")));
  EXPECT_TRUE(h.open("bB")->get("k") == Value("compacted"));
  EXPECT_EQ(console.lines(), std::vector<std::string>{"Restoring compacted file."});
  EXPECT_FALSE(fs::exists(h.dir.file("bb.norvc")));
  // Neither: an empty box file is created, with its lock file.
  EXPECT_EQ(h.open("bC")->length(), 0u);
  EXPECT_TRUE(fs::exists(h.boxFile("bc")));
  EXPECT_TRUE(fs::exists(h.dir.file("bc.lock")));
}

TEST_F(BoxTest, StoreDirectoryIsCreatedWithItsParents) {
  EventQueue loop;
  NorvImpl norv(loop.poster(), h.fs);
  norv.init(h.dir.path() + "/deep/er/");
  auto c = norv.openBox("bMain");
  loop.runUntil([&] { return c.isDone(); });
  ASSERT_FALSE(c.error()) << test::messageOf(c.error());
  EXPECT_TRUE(fs::exists(h.dir.path() + "/deep/er/bmain.norv"));
}

TEST_F(BoxTest, ClosedBoxRefusesEveryOperation) {
  auto box = h.open("bMain");
  h.wait(box->put("k", 1));
  h.wait(box->close());
  EXPECT_FALSE(box->isOpen());
  EXPECT_FALSE(h.norv->isBoxOpen("bMain"));
  EXPECT_FALSE(fs::exists(h.dir.file("bmain.lock")));
  try {
    box->get("k");
    FAIL();
  } catch (const NorvError& e) {
    EXPECT_EQ(e.message(), "Box has already been closed.");
  }
  EXPECT_THROW(box->put("k", 2), NorvError);
  EXPECT_THROW(box->deleteKey("k"), NorvError);
  EXPECT_THROW(box->keys(), NorvError);
  EXPECT_THROW(box->length(), NorvError);
  EXPECT_THROW(box->compact(), NorvError);
  // The name can be opened again, as a new box with the stored entries.
  auto again = h.open("bMain");
  EXPECT_NE(again.get(), box.get());
  EXPECT_TRUE(again->get("k") == Value(1));
}

// A box that was closed but is still held lets go of the image of its file:
// the box opened again under that name can compact the file (on Windows no
// view of a file may be held while it is replaced).
TEST_F(BoxTest, ClosedBoxStillHeldLetsGoOfItsFile) {
  Bytes file;
  for (int i = 0; i < 100; ++i) append(file, encodeFrame("k", Value(i)));
  writeFile(h.boxFile("bmain"), file);
  h.fs->pinMappedFiles(true);
  auto box = h.open("bMain");
  h.wait(box->close());
  auto again = h.open("bMain");
  auto c = again->compact();
  h.wait(c);
  ASSERT_FALSE(c.error()) << test::messageOf(c.error());
  EXPECT_EQ(readFile(h.boxFile("bmain")), encodeFrame("k", Value(99)));
  EXPECT_EQ(again->get("k"), Value(99));
}

// ---- compaction ----

struct CompactionCase {
  const char* name;
  int entries;
  int rewrites;
  bool compacts;
};
void PrintTo(const CompactionCase& c, std::ostream* os) { *os << c.name; }

class CompactionRule : public ::testing::TestWithParam<CompactionCase> {};

INSTANTIATE_TEST_SUITE_P(Thresholds, CompactionRule,
                         ::testing::Values(CompactionCase{"dead61_of400_compacts", 400, 61, true},
                                           CompactionCase{"dead61_of407_does_not", 407, 61, false},
                                           CompactionCase{"dead60_of1_does_not", 1, 60, false},
                                           CompactionCase{"dead61_of1_compacts", 1, 61, true}));

TEST_P(CompactionRule, AfterTheWriteThatReachesTheThreshold) {
  const auto& p = GetParam();
  Harness h;
  auto box = h.open("bProducts");
  std::vector<std::pair<Key, Value>> all;
  for (int i = 0; i < p.entries; ++i) all.emplace_back(Key(i), Value(i));
  h.wait(box->putAll(all));
  // All rewrites but the last in one write: no check can fire before.
  std::vector<std::pair<Key, Value>> rewrites;
  for (int i = 0; i < p.rewrites - 1; ++i) rewrites.emplace_back(Key(i % p.entries), Value(-i));
  if (!rewrites.empty()) h.wait(box->putAll(rewrites));
  EXPECT_EQ(h.fs->count(Op::Rename), 0u);
  h.wait(box->put(Key(0), Value("last")));
  EXPECT_EQ(h.fs->count(Op::Rename), p.compacts ? 1u : 0u);
  EXPECT_EQ(deadFrames(*box), p.compacts ? 0u : static_cast<std::size_t>(p.rewrites));
  // The file holds exactly the live frames after a compaction.
  std::uintmax_t live = encodeFrame(Key(0), Value("last")).size();
  for (int i = 1; i < p.entries; ++i) {
    live += encodeFrame(Key(i), box->get(Key(i))).size();
  }
  if (p.compacts) {
    EXPECT_EQ(fs::file_size(h.boxFile("bproducts")), live);
  }
  h.reset();
  auto again = h.open("bProducts");
  EXPECT_EQ(again->length(), static_cast<std::size_t>(p.entries));
  EXPECT_TRUE(again->get(Key(0)) == Value("last"));
}

TEST_F(BoxTest, EmptyBoxWith61DeadFramesCompactsToNothing) {
  auto box = h.open("bMain");
  std::vector<Completion<>> writes;
  for (int i = 0; i < 61; ++i) {
    writes.push_back(box->put("k", i));
    writes.push_back(box->deleteKey("k"));
  }
  for (auto& c : writes) h.wait(c);
  EXPECT_EQ(box->length(), 0u);
  EXPECT_EQ(h.fs->count(Op::Rename), 1u);
  EXPECT_EQ(fs::file_size(h.boxFile("bmain")), 0u);
}

class HundredFrames : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(SameOrOtherKey, HundredFrames, ::testing::Bool());

TEST_P(HundredFrames, FirstPutCompactsTheFile) {
  const bool sameKey = GetParam();
  Harness h;
  Bytes file;
  for (int i = 0; i < 100; ++i) append(file, encodeFrame("k", Value(i)));
  writeFile(h.boxFile("bmain"), file);
  auto box = h.open("bMain");
  EXPECT_EQ(box->length(), 1u);
  EXPECT_EQ(deadFrames(*box), 99u);
  EXPECT_EQ(h.fs->count(Op::Rename), 0u) << "no compaction at open";
  h.wait(box->put(sameKey ? "k" : "other", "new"));
  Bytes expected;
  if (sameKey) {
    expected = encodeFrame("k", Value("new"));
  } else {
    expected = encodeFrame("k", Value(99));
    append(expected, encodeFrame("other", Value("new")));
  }
  EXPECT_EQ(readFile(h.boxFile("bmain")), expected);
  EXPECT_EQ(deadFrames(*box), 0u);
  // Writes after the compaction append to the new file.
  h.wait(box->put("after", 1));
  append(expected, encodeFrame("after", Value(1)));
  EXPECT_EQ(readFile(h.boxFile("bmain")), expected);
}

TEST_F(BoxTest, WritesQueuedBeforeACompactionAreKeptInTheCompactedFile) {
  Bytes file;
  for (int i = 0; i < 100; ++i) append(file, encodeFrame("k", Value(i)));
  writeFile(h.boxFile("bmain"), file);
  auto box = h.open("bMain");
  // The first put sets off a compaction once its write is done; the puts
  // after it are queued on the file before that compaction is.
  auto trigger = box->put("k", "trigger");
  for (int i = 0; i < 20; ++i) box->put("queued" + std::to_string(i), i);
  h.wait(trigger);
  EXPECT_EQ(h.fs->count(Op::Rename), 1u);
  h.wait(box->put("after", 1));
  h.reset();
  auto again = h.open("bMain");
  EXPECT_EQ(again->length(), 22u);
  EXPECT_TRUE(again->get("queued19") == Value(19));
  EXPECT_TRUE(again->get("k") == Value("trigger"));
}

// A compaction of a box opened from its file: on Windows the file cannot be
// replaced while it is mapped (pinMappedFiles stands for that here), so the
// records read at open move to a view of the compacted file first. Each of
// them still reads, and so does the frame that a write queued after the
// compaction holds for its undo when that write fails.
TEST_F(BoxTest, CompactionOfAMappedBoxKeepsEveryRecordReadable) {
  auto r = [](int i) {
    char key[16];
    std::snprintf(key, sizeof key, "r%d", i);
    return std::string(key);
  };
  Bytes file;
  for (int i = 0; i < 100; ++i) append(file, encodeFrame("k", Value(i)));
  for (int i = 0; i < 50; ++i) append(file, encodeFrame(r(i), Value(i)));
  writeFile(h.boxFile("bmain"), file);
  h.fs->pinMappedFiles(true);
  auto box = h.open("bMain");
  // The compacted file is written with one append; the put queued after the
  // compaction is the second one, and fails.
  h.fs->shortWrite(2, 7, EIO);
  auto compaction = box->compact();
  auto failed = box->put(r(7), "lost");
  h.wait(compaction);
  ASSERT_FALSE(compaction.error()) << test::messageOf(compaction.error());
  EXPECT_EQ(h.fs->count(Op::Rename), 1u);
  ASSERT_TRUE(h.errorOf(failed));
  h.fs->clear();

  auto expectRecords = [&](Box& b) {
    EXPECT_EQ(b.length(), 51u);
    EXPECT_EQ(b.get("k"), Value(99));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(b.get(r(i)), Value(i)) << r(i);
    int walked = 0;
    b.forEach([&](const Key&, const Value&) { ++walked; });
    EXPECT_EQ(walked, 51);
  };
  expectRecords(*box);
  Bytes expected = encodeFrame("k", Value(99));
  for (int i = 0; i < 50; ++i) append(expected, encodeFrame(r(i), Value(i)));
  EXPECT_EQ(readFile(h.boxFile("bmain")), expected);
  h.wait(box->put("after", 1));
  append(expected, encodeFrame("after", Value(1)));
  EXPECT_EQ(readFile(h.boxFile("bmain")), expected);
  h.reset();
  auto again = h.open("bMain");
  EXPECT_EQ(again->get("after"), Value(1));
  h.wait(again->deleteKey("after"));
  expectRecords(*again);
}

// The registry goes away while a compaction of a mapped box waits for the
// owner thread to take the task that lets it move the records (the owner
// never runs it): the wait ends instead of holding up the registry for
// ever, the compaction is given up and the box file stays as it was.
TEST_F(BoxTest, RegistryGoingAwayEndsACompactionsWaitForTheOwner) {
  Bytes file;
  for (int i = 0; i < 100; ++i) append(file, encodeFrame("k", Value(i)));
  writeFile(h.boxFile("bmain"), file);
  h.fs->pinMappedFiles(true);
  std::mutex mu;
  std::condition_variable posted;
  bool hold = false;
  std::vector<std::function<void()>> held;
  const PostFn toLoop = h.loop.poster();
  auto norv = std::make_unique<NorvImpl>(
      [&](std::function<void()> task) {
        std::lock_guard l(mu);
        if (!hold) return toLoop(std::move(task));
        held.push_back(std::move(task));
        posted.notify_all();
      },
      h.fs);
  norv->init(h.dir.path());
  auto opened = norv->openBox("bMain");
  h.wait(opened);
  auto box = opened.wait();
  {
    std::lock_guard l(mu);
    hold = true;
  }
  auto compaction = box->compact();
  {
    std::unique_lock l(mu);
    posted.wait(l, [&] { return !held.empty(); });
  }
  norv.reset();
  for (auto& task : held) task();  // taken too late: returns at once
  EXPECT_EQ(h.fs->count(Op::Rename), 0u);
  EXPECT_EQ(readFile(h.boxFile("bmain")), file);
  auto again = h.open("bMain");
  EXPECT_EQ(again->get("k"), Value(99));
  EXPECT_FALSE(fs::exists(h.dir.file("bmain.norvc")));
}

TEST_F(BoxTest, ExplicitCompactKeepsLiveFramesInFileOrder) {
  auto box = h.open("bMain");
  h.wait(box->putAll({{"b", 1}, {"a", 2}, {"c", 3}}));
  h.wait(box->put("b", 4));
  h.wait(box->deleteKey("c"));
  auto c = box->compact();
  h.wait(c);
  EXPECT_FALSE(c.error());
  Bytes expected = encodeFrame("a", Value(2));
  append(expected, encodeFrame("b", Value(4)));
  EXPECT_EQ(readFile(h.boxFile("bmain")), expected);
  // Nothing dead: nothing to do.
  const auto renames = h.fs->count(Op::Rename);
  h.wait(box->compact());
  EXPECT_EQ(h.fs->count(Op::Rename), renames);
}

TEST_F(BoxTest, CompactionOfAShortenedFileFailsAndChangesNothing) {
  auto box = h.open("bMain");
  for (int i = 0; i < 10; ++i) box->put(Key(i), i);
  h.wait(box->put(Key(0), "again"));
  // Someone cut the file behind the engine's back.
  fs::resize_file(h.boxFile("bmain"), 20);
  auto c = box->compact();
  EXPECT_EQ(test::messageOf(h.errorOf(c)), "NorvError: Could not compact box: Unexpected EOF.");
  EXPECT_EQ(fs::file_size(h.boxFile("bmain")), 20u);
  EXPECT_TRUE(fs::exists(h.dir.file("bmain.norvc"))) << "left for the next open to delete";
  EXPECT_EQ(deadFrames(*box), 1u);
  // Not compacted again until reopened.
  auto c2 = box->compact();
  h.wait(c2);
  EXPECT_FALSE(c2.error());
  EXPECT_EQ(h.fs->count(Op::Rename), 0u);
}

TEST_F(BoxTest, FailedRenameKeepsTheOldFileWorking) {
  auto box = h.open("bMain");
  h.wait(box->putAll({{"a", 1}, {"b", 2}}));
  h.wait(box->put("a", 3));
  h.fs->failNth(Op::Rename, 1, EACCES);
  EXPECT_TRUE(h.errorOf(box->compact()));
  h.wait(box->put("c", 4));
  h.reset();
  auto again = h.open("bMain");
  EXPECT_EQ(again->keys(), (std::vector<Key>{Key("a"), Key("b"), Key("c")}));
  EXPECT_TRUE(again->get("a") == Value(3));
}

}  // namespace
}  // namespace norv
