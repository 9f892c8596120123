// The checkpoint beside a box file: a clean close (and a compaction) records
// how far the file is whole, and the next open checks only what follows. The
// saved index beside it lets an open take the records of a checked part
// without reading their frames.
// Whatever does not match the file as it is now (an older or newer
// checkpoint, a file cut short, rewritten or with a flipped bit, a damaged
// or half-written checkpoint) makes the open check every frame, and nothing
// that was acknowledged is lost beyond what the damage itself cut off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/box_impl.h"
#include "store/crc32.h"
#include "test_util.h"

namespace norv {
namespace {

using test::Harness;
using test::readFile;
using test::writeFile;
using Op = FaultInjectingFileSystem::Op;

// A bill with a note long enough that a few hundred of them take several
// times the checkpoint's 64 KiB tail.
Map bill(int n) {
  Map m;
  m.set("id", "bill" + std::to_string(n));
  m.set("billNo", n);
  m.set("note", std::string(700, static_cast<char>('a' + n % 26)));
  return m;
}

std::uint64_t checkpointed(const std::shared_ptr<Box>& box) {
  return static_cast<BoxBaseImpl&>(*box).backend().checkpointedLength();
}

std::uint64_t indexed(const std::shared_ptr<Box>& box) {
  return static_cast<BoxBaseImpl&>(*box).backend().indexedLength();
}

// What the files were after the first session (bills 0-199) and after the
// second (bills 0-299), each closed cleanly.
struct Sessions {
  Bytes firstBox, firstCheckpoint, secondBox, secondCheckpoint;
};

enum class Trust { whole, first, none };

struct Case {
  const char* name;
  // Changes the files (or the file system) before the last open; `during`
  // runs before the second session closes.
  std::function<void(Harness&, const Sessions&)> alter;
  Trust trust;
  int bills;      // records found by the last open (-1: some, cut at the damage)
  bool sideFile;  // a damaged tail was cut off and kept
  // How far the last open took the records from the saved index. The
  // second session's open saves one for what the first session left.
  Trust index;
  std::function<void(Harness&)> during = nullptr;
  // Runs before the second session opens the box.
  std::function<void(Harness&)> beforeSecondOpen = nullptr;
};

class Checkpoint : public ::testing::TestWithParam<Case> {
 protected:
  Harness h;
  test::ConsoleCapture console;

  std::string box() const { return h.boxFile("bbills"); }
  std::string checkpoint() const { return h.dir.file("bbills.norvk"); }

  void session(int from, int to, const std::function<void(Harness&)>& beforeClose = nullptr,
               const std::function<void(Harness&)>& beforeOpen = nullptr) {
    if (beforeOpen) beforeOpen(h);
    auto b = h.open("bBills");
    for (int n = from; n < to; ++n) h.wait(b->put("bill" + std::to_string(n), Value(bill(n))));
    // As a sale does: the checkpoint vouches only for what is on the disk.
    h.wait(b->flush());
    if (beforeClose) beforeClose(h);
    auto c = b->close();
    h.wait(c);
    ASSERT_FALSE(c.error());
    h.fs->clear();
    h.reset();
  }
};

TEST_P(Checkpoint, OpenTrustsOnlyAMatchingCheckpointAndKeepsEveryRecord) {
  const Case& c = GetParam();
  // The first open of a new file checks everything.
  EXPECT_EQ(checkpointed(h.open("bBills")), 0u);
  h.reset();
  Sessions s;
  session(0, 200);
  s.firstBox = readFile(box());
  s.firstCheckpoint = readFile(checkpoint());
  ASSERT_EQ(s.firstCheckpoint.size(), 24u) << "a clean close writes the checkpoint";
  session(200, 300, c.during, c.beforeSecondOpen);
  s.secondBox = readFile(box());
  s.secondCheckpoint = readFile(checkpoint());

  c.alter(h, s);
  h.reset();
  auto b = h.open("bBills");
  const std::uint64_t expected = c.trust == Trust::whole   ? s.secondBox.size()
                                 : c.trust == Trust::first ? s.firstBox.size()
                                                           : 0;
  EXPECT_EQ(checkpointed(b), expected);
  EXPECT_EQ(indexed(b), c.index == Trust::whole ? s.secondBox.size() : c.index == Trust::first ? s.firstBox.size() : 0);
  int bills = c.bills;
  if (bills < 0) {
    // Cut from the damaged frame on: fewer, but every one before it.
    bills = static_cast<int>(b->length());
    EXPECT_GT(bills, 100);
    EXPECT_LT(bills, 300);
  }
  EXPECT_EQ(static_cast<int>(b->length()), bills);
  for (int n = 0; n < bills; ++n) EXPECT_EQ(b->get("bill" + std::to_string(n)), Value(bill(n))) << "bill" << n;
  EXPECT_EQ(b->recoveredSideFile().has_value(), c.sideFile);
}

void flipByte(const std::string& path, std::size_t at) {
  Bytes b = readFile(path);
  b.at(at) ^= 0x10;
  writeFile(path, b);
}

// Changes the records of a saved index and seals it again with a correct
// CRC, as an index made by other code would be.
void rewriteIndexEntries(const std::string& path, const std::function<void(Bytes&)>& change) {
  Bytes b = readFile(path);
  constexpr std::size_t kHeader = 36;
  Bytes entries(b.begin() + kHeader, b.end() - 4);
  ASSERT_GE(entries.size(), 24u);
  change(entries);
  std::copy(entries.begin(), entries.end(), b.begin() + kHeader);
  const std::uint32_t crc = Crc32::compute(b.data(), 0, b.size() - 4);
  for (int i = 0; i < 4; ++i) b[b.size() - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
  writeFile(path, b);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Checkpoint,
    ::testing::Values(
        Case{"CleanClose", [](Harness&, const Sessions&) {}, Trust::whole, 300, false, Trust::first},
        Case{"OlderCheckpoint",
             [](Harness& h, const Sessions& s) { writeFile(h.dir.file("bbills.norvk"), s.firstCheckpoint); },
             Trust::first, 300, false, Trust::first},
        Case{"NewerCheckpoint", [](Harness& h, const Sessions& s) { writeFile(h.boxFile("bbills"), s.firstBox); },
             Trust::none, 200, false, Trust::none},
        Case{"FileCutShort",
             [](Harness& h, const Sessions& s) {
               std::filesystem::resize_file(h.boxFile("bbills"), s.secondBox.size() - 10);
             },
             Trust::none, 299, true, Trust::none},
        Case{"FileRewrittenInAnotherOrder",
             [](Harness& h, const Sessions&) {
               // The same records, written anew (as a tool would) newest first.
               Bytes rewritten;
               for (int n = 299; n >= 0; --n) {
                 test::append(rewritten, test::encodeFrame("bill" + std::to_string(n), Value(bill(n))));
               }
               writeFile(h.boxFile("bbills"), rewritten);
             },
             Trust::none, 300, false, Trust::none},
        Case{"BitFlippedInTheLastRecord",
             [](Harness& h, const Sessions& s) { flipByte(h.boxFile("bbills"), s.secondBox.size() - 100); },
             Trust::none, 299, true, Trust::none},
        Case{"BitFlippedInASampledBlockHalfWay",
             [](Harness& h, const Sessions& s) {
               flipByte(h.boxFile("bbills"), s.secondBox.size() / 64 * 32 + 8);
             },
             Trust::none, -1, true, Trust::none},
        Case{"CheckpointDamaged", [](Harness& h, const Sessions&) { flipByte(h.dir.file("bbills.norvk"), 12); },
             Trust::none, 300, false, Trust::none},
        Case{"CheckpointWriteKilledHalfWay",
             [](Harness& h, const Sessions& s) {
               const Bytes& c = s.secondCheckpoint;
               writeFile(h.dir.file("bbills.norvk"), Bytes(c.begin(), c.begin() + 13));
             },
             Trust::none, 300, false, Trust::none},
        Case{"CheckpointWriteKilledAfterItEmptiedTheFile",
             [](Harness& h, const Sessions&) { writeFile(h.dir.file("bbills.norvk"), Bytes{}); }, Trust::none, 300,
             false, Trust::none},
        Case{"CheckpointWriteFails", [](Harness&, const Sessions&) {}, Trust::none, 300, false, Trust::none,
             [](Harness& h) {
               // The next append is the checkpoint's.
               h.fs->shortWrite(1, 5, EIO);
             }},
        Case{"UnsyncedWritesAreNotVouchedFor",
             [](Harness& h, const Sessions&) {
               h.reset();
               auto b = h.open("bBills");
               for (int n = 300; n < 400; ++n) h.wait(b->put("bill" + std::to_string(n), Value(bill(n))));
               h.wait(b->close());
             },
             Trust::whole, 400, false, Trust::whole},
        Case{"CheckpointWithoutIndex",
             // As a version that kept no index leaves the files.
             [](Harness& h, const Sessions&) { std::filesystem::remove(h.dir.file("bbills.norvi")); },
             Trust::whole, 300, false, Trust::none},
        Case{"IndexDamaged", [](Harness& h, const Sessions&) { flipByte(h.dir.file("bbills.norvi"), 40); },
             Trust::whole, 300, false, Trust::none},
        Case{"IndexWriteKilledHalfWay",
             [](Harness& h, const Sessions&) {
               const Bytes i = readFile(h.dir.file("bbills.norvi"));
               writeFile(h.dir.file("bbills.norvi"), Bytes(i.begin(), i.begin() + static_cast<long>(i.size() / 2)));
             },
             Trust::whole, 300, false, Trust::none},
        Case{"IndexWriteFails", [](Harness&, const Sessions&) {}, Trust::whole, 300, false, Trust::none, nullptr,
             [](Harness& h) {
               // The checkpoint already covers the file: the next append is the index's.
               h.fs->shortWrite(1, 5, EIO);
             }},
        Case{"IndexAheadOfTheCheckpoint",
             [](Harness& h, const Sessions& s) {
               // A third session's open saves the index for all 300 bills;
               // then the checkpoint goes back to the first session's.
               h.reset();
               auto b = h.open("bBills");
               for (int n = 300; n < 400; ++n) h.wait(b->put("bill" + std::to_string(n), Value(bill(n))));
               h.wait(b->flush());
               h.wait(b->close());
               h.reset();
               writeFile(h.dir.file("bbills.norvk"), s.firstCheckpoint);
             },
             Trust::first, 400, false, Trust::none},
        Case{"IndexHashesMadeAnotherWay",
             [](Harness& h, const Sessions&) {
               rewriteIndexEntries(h.dir.file("bbills.norvi"), [](Bytes& entries) {
                 for (std::size_t at = 8; at < entries.size(); at += 12) entries[at] ^= 1;
               });
             },
             Trust::whole, 300, false, Trust::none},
        Case{"IndexEntriesOutOfOrder",
             [](Harness& h, const Sessions&) {
               rewriteIndexEntries(h.dir.file("bbills.norvi"), [](Bytes& entries) {
                 std::swap_ranges(entries.begin(), entries.begin() + 12, entries.begin() + 12);
               });
             },
             Trust::whole, 300, false, Trust::none}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(CheckpointAfterAFullCheck, AFileOnlyReadIsCheckedOnceAndTrustedAfterwards) {
  Harness h;
  Bytes file;
  for (int n = 0; n < 200; ++n) test::append(file, test::encodeFrame("bill" + std::to_string(n), Value(bill(n))));
  writeFile(h.boxFile("bbills"), file);
  EXPECT_EQ(checkpointed(h.open("bBills")), 0u);
  h.reset();  // closed without a write
  auto b = h.open("bBills");
  EXPECT_EQ(checkpointed(b), file.size());
  EXPECT_EQ(b->length(), 200u);
}

TEST(CheckpointAfterCompaction, DescribesTheCompactedFileAndTheNextOpenTrustsIt) {
  Harness h;
  {
    auto b = h.open("bBills");
    for (int round = 0; round < 3; ++round) {
      for (int n = 0; n < 100; ++n) h.wait(b->put("bill" + std::to_string(n), Value(bill(n + round))));
    }
    const Bytes before = readFile(h.dir.file("bbills.norvk"));
    auto c = b->compact();
    h.wait(c);
    ASSERT_FALSE(c.error());
    // Written by the compaction itself, before any close.
    const Bytes after = readFile(h.dir.file("bbills.norvk"));
    ASSERT_EQ(after.size(), 24u);
    EXPECT_NE(after, before);
    std::uint64_t length = 0;
    for (int i = 0; i < 8; ++i) length |= static_cast<std::uint64_t>(after[8 + static_cast<std::size_t>(i)]) << (8 * i);
    EXPECT_EQ(length, std::filesystem::file_size(h.boxFile("bbills")));
  }
  h.reset();
  auto b = h.open("bBills");
  EXPECT_EQ(checkpointed(b), std::filesystem::file_size(h.boxFile("bbills")));
  EXPECT_EQ(b->length(), 100u);
  for (int n = 0; n < 100; ++n) EXPECT_EQ(b->get("bill" + std::to_string(n)), Value(bill(n + 2)));
}

// Everything a box holds, in its key order.
std::vector<std::pair<Key, Value>> contents(const std::shared_ptr<Box>& box) {
  std::vector<std::pair<Key, Value>> out;
  box->forEach([&](const Key& k, const Value& v) { out.emplace_back(k, v); });
  return out;
}

TEST(SavedIndex, CarriesReplacedAndDeletedRecordsAndTheKeyOrderAcrossOpens) {
  Harness h;
  const std::string index = h.dir.file("bbills.norvi");
  {
    auto b = h.open("bBills");
    for (int n = 0; n < 100; ++n) h.wait(b->put(Key(n), Value(bill(n))));
    for (int n = 0; n < 200; ++n) h.wait(b->put("bill" + std::to_string(n), Value(bill(n))));
    h.wait(b->flush());
    h.wait(b->close());
  }
  const std::uint64_t first = std::filesystem::file_size(h.boxFile("bbills"));
  h.reset();
  {
    auto b = h.open("bBills");
    EXPECT_EQ(indexed(b), 0u);
    ASSERT_TRUE(std::filesystem::exists(index)) << "saved by an open that replayed many frames";
    // 50 dead frames: too few for the box to compact itself.
    for (int n = 0; n < 20; ++n) h.wait(b->put("bill" + std::to_string(n), Value(bill(n + 1000))));
    for (int n = 50; n < 70; ++n) h.wait(b->deleteKey("bill" + std::to_string(n)));
    for (int n = 0; n < 10; ++n) h.wait(b->deleteKey(Key(n)));
    for (int n = 200; n < 300; ++n) h.wait(b->put("bill" + std::to_string(n), Value(bill(n))));
    h.wait(b->put("a-first", Value("before every bill")));
    h.wait(b->flush());
    h.wait(b->close());
  }
  const std::uint64_t second = std::filesystem::file_size(h.boxFile("bbills"));
  h.reset();
  std::vector<std::pair<Key, Value>> expected;
  {
    // Replays every frame: what any index must give back.
    std::filesystem::copy_file(index, index + ".kept");
    std::filesystem::remove(index);
    auto b = h.open("bBills");
    EXPECT_EQ(indexed(b), 0u);
    expected = contents(b);
    ASSERT_EQ(expected.size(), 90u + 280u + 1u);
    h.wait(b->close());
    h.reset();
    std::filesystem::rename(index + ".kept", index);
  }
  for (const std::uint64_t from : {first, second}) {
    auto b = h.open("bBills");
    EXPECT_EQ(indexed(b), from) << "the first open uses the old index and saves a new one";
    EXPECT_EQ(contents(b), expected);
    EXPECT_EQ(b->length(), expected.size());
    EXPECT_FALSE(b->containsKey("bill60"));
    EXPECT_EQ(b->get("bill7"), Value(bill(1007)));
    h.wait(b->close());
    h.reset();
  }
  {
    // The index carried the 50 dead frames: 11 more make the box compact
    // itself, and the compaction leaves no index of the old file behind.
    auto b = h.open("bBills");
    EXPECT_EQ(indexed(b), second);
    for (int n = 100; n < 111; ++n) h.wait(b->deleteKey("bill" + std::to_string(n)));
    h.wait(b->close());
    EXPECT_LT(std::filesystem::file_size(h.boxFile("bbills")), second) << "compacted";
    EXPECT_FALSE(std::filesystem::exists(index));
  }
  std::erase_if(expected, [](const auto& e) {
    if (e.first.isInt()) return false;
    const std::string& k = e.first.asString();
    return k.size() == 7 && k >= "bill100" && k <= "bill110";
  });
  h.reset();
  auto b = h.open("bBills");
  EXPECT_EQ(indexed(b), 0u);
  EXPECT_EQ(contents(b), expected);
}

// A reader that saved its view at the end of the first session (bills 0-199)
// asks the next open which keys were written since.
struct MarkCase {
  const char* name;
  // Between the sessions (through a box opened and closed), or on the files.
  std::function<void(Harness&)> between;
  // The keys the next open reports, in the order written; nothing when the
  // mark no longer describes the file.
  std::optional<std::vector<Key>> keys;
  // A write of the next session before the question.
  bool writeFirst = false;
};

class MarkSince : public ::testing::TestWithParam<MarkCase> {};

TEST_P(MarkSince, GivesTheKeysWrittenAfterAMarkOrNothingWhenTheFileIsNotThatFileGrown) {
  const MarkCase& c = GetParam();
  Harness h;
  FileMark mark;
  {
    auto b = h.open("bBills");
    auto empty = b->mark();
    h.wait(empty);
    EXPECT_FALSE(empty.wait().has_value()) << "every file begins with an empty one";
    for (int n = 0; n < 200; ++n) h.wait(b->put("bill" + std::to_string(n), Value(bill(n))));
    auto marked = b->mark();
    h.wait(marked);
    mark = marked.wait().value();
    EXPECT_EQ(mark.length, std::filesystem::file_size(h.boxFile("bbills")));
    h.wait(b->close());
  }
  h.reset();
  if (c.between) c.between(h);
  h.reset();
  auto b = h.open("bBills");
  if (c.writeFirst) h.wait(b->put("late", Value(1)));
  std::vector<Key> seen;
  const bool ok = b->forEachKeyWrittenSince(mark, [&](const Key& k) { seen.push_back(k); });
  EXPECT_EQ(ok, c.keys.has_value());
  EXPECT_EQ(seen, c.keys.value_or(std::vector<Key>{}));
}

void inSession(Harness& h, const std::function<void(const std::shared_ptr<Box>&)>& fn) {
  auto b = h.open("bBills");
  fn(b);
  h.wait(b->close());
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkSince,
                         ::testing::Values(MarkCase{"Unchanged", nullptr, std::vector<Key>{}},
                                           MarkCase{"PutsAndADeletion",
                                                    [](Harness& h) {
                                                      inSession(h, [&](const std::shared_ptr<Box>& b) {
                                                        h.wait(b->put("bill5", Value(bill(500))));
                                                        h.wait(b->put(Key(7), Value(1)));
                                                        h.wait(b->deleteKey("bill9"));
                                                        h.wait(b->deleteKey("absent"));  // writes nothing
                                                      });
                                                    },
                                                    std::vector<Key>{Key("bill5"), Key(7), Key("bill9")}},
                                           MarkCase{"WrittenInThisSession", nullptr, std::nullopt, true},
                                           MarkCase{"Compacted",
                                                    [](Harness& h) {
                                                      inSession(h, [&](const std::shared_ptr<Box>& b) {
                                                        for (int n = 0; n < 100; ++n)
                                                          h.wait(b->deleteKey("bill" + std::to_string(n)));
                                                        h.wait(b->compact());
                                                      });
                                                    },
                                                    std::nullopt},
                                           MarkCase{"CutShort",
                                                    [](Harness& h) {
                                                      std::filesystem::resize_file(
                                                          h.boxFile("bbills"),
                                                          std::filesystem::file_size(h.boxFile("bbills")) - 100);
                                                    },
                                                    std::nullopt},
                                           MarkCase{"RewrittenAtTheSameLength",
                                                    [](Harness& h) {
                                                      // Another file of the same length: the first bill's note
                                                      // changed and its frame's CRC made to match again, which
                                                      // a sampled block's CRC alone does not see.
                                                      Bytes file = readFile(h.boxFile("bbills"));
                                                      const std::uint32_t length = le32(file.data());
                                                      file[length - 10] ^= 1;
                                                      const std::uint32_t crc =
                                                          Crc32::compute(file.data(), 0, length - 4);
                                                      for (int i = 0; i < 4; ++i)
                                                        file[length - 4 + static_cast<std::size_t>(i)] =
                                                            static_cast<std::uint8_t>(crc >> (8 * i));
                                                      writeFile(h.boxFile("bbills"), file);
                                                    },
                                                    std::nullopt}),
                         [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

}  // namespace
TEST(Mark, AfterACompactionDescribesTheCompactedFile) {
  Harness h;
  FileMark mark;
  {
    auto b = h.open("bBills");
    for (int n = 0; n < 200; ++n) h.wait(b->put("bill" + std::to_string(n), Value(bill(n))));
    for (int n = 0; n < 100; ++n) h.wait(b->deleteKey("bill" + std::to_string(n)));
    h.wait(b->compact());
    auto marked = b->mark();  // without waiting for the compaction: it comes after
    h.wait(marked);
    mark = marked.wait().value();
    EXPECT_EQ(mark.length, std::filesystem::file_size(h.boxFile("bbills")));
    h.wait(b->put("after1", Value(1)));
    h.wait(b->deleteKey("bill150"));
    h.wait(b->close());
  }
  h.reset();
  auto b = h.open("bBills");
  std::vector<Key> seen;
  EXPECT_TRUE(b->forEachKeyWrittenSince(mark, [&](const Key& k) { seen.push_back(k); }));
  EXPECT_EQ(seen, (std::vector<Key>{Key("after1"), Key("bill150")}));
}

}  // namespace norv
