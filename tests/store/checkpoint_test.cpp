// The checkpoint beside a box file: a clean close (and a compaction) records
// how far the file is whole, and the next open checks only what follows.
// Whatever does not match the file as it is now (an older or newer
// checkpoint, a file cut short, rewritten or with a flipped bit, a damaged
// or half-written checkpoint) makes the open check every frame, and nothing
// that was acknowledged is lost beyond what the damage itself cut off.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "store/box_impl.h"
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
  int bills;           // records found by the last open (-1: some, cut at the damage)
  bool sideFile;       // a damaged tail was cut off and kept
  std::function<void(Harness&)> during = nullptr;
};

class Checkpoint : public ::testing::TestWithParam<Case> {
 protected:
  Harness h;
  test::ConsoleCapture console;

  std::string box() const { return h.boxFile("bbills"); }
  std::string checkpoint() const { return h.dir.file("bbills.norvk"); }

  void session(int from, int to, const std::function<void(Harness&)>& beforeClose = nullptr) {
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
  session(200, 300, c.during);
  s.secondBox = readFile(box());
  s.secondCheckpoint = readFile(checkpoint());

  c.alter(h, s);
  h.reset();
  auto b = h.open("bBills");
  const std::uint64_t expected = c.trust == Trust::whole   ? s.secondBox.size()
                                 : c.trust == Trust::first ? s.firstBox.size()
                                                           : 0;
  EXPECT_EQ(checkpointed(b), expected);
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

INSTANTIATE_TEST_SUITE_P(
    Cases, Checkpoint,
    ::testing::Values(
        Case{"CleanClose", [](Harness&, const Sessions&) {}, Trust::whole, 300, false},
        Case{"OlderCheckpoint",
             [](Harness& h, const Sessions& s) { writeFile(h.dir.file("bbills.norvk"), s.firstCheckpoint); },
             Trust::first, 300, false},
        Case{"NewerCheckpoint", [](Harness& h, const Sessions& s) { writeFile(h.boxFile("bbills"), s.firstBox); },
             Trust::none, 200, false},
        Case{"FileCutShort",
             [](Harness& h, const Sessions& s) {
               std::filesystem::resize_file(h.boxFile("bbills"), s.secondBox.size() - 10);
             },
             Trust::none, 299, true},
        Case{"FileRewrittenInAnotherOrder",
             [](Harness& h, const Sessions&) {
               // The same records, written anew (as a tool would) newest first.
               Bytes rewritten;
               for (int n = 299; n >= 0; --n) {
                 test::append(rewritten, test::encodeFrame("bill" + std::to_string(n), Value(bill(n))));
               }
               writeFile(h.boxFile("bbills"), rewritten);
             },
             Trust::none, 300, false},
        Case{"BitFlippedInTheLastRecord",
             [](Harness& h, const Sessions& s) { flipByte(h.boxFile("bbills"), s.secondBox.size() - 100); },
             Trust::none, 299, true},
        Case{"BitFlippedInASampledBlockHalfWay",
             [](Harness& h, const Sessions& s) {
               flipByte(h.boxFile("bbills"), s.secondBox.size() / 64 * 32 + 8);
             },
             Trust::none, -1, true},
        Case{"CheckpointDamaged", [](Harness& h, const Sessions&) { flipByte(h.dir.file("bbills.norvk"), 12); },
             Trust::none, 300, false},
        Case{"CheckpointWriteKilledHalfWay",
             [](Harness& h, const Sessions& s) {
               const Bytes& c = s.secondCheckpoint;
               writeFile(h.dir.file("bbills.norvk"), Bytes(c.begin(), c.begin() + 13));
             },
             Trust::none, 300, false},
        Case{"CheckpointWriteKilledAfterItEmptiedTheFile",
             [](Harness& h, const Sessions&) { writeFile(h.dir.file("bbills.norvk"), Bytes{}); }, Trust::none, 300,
             false},
        Case{"CheckpointWriteFails", [](Harness&, const Sessions&) {}, Trust::none, 300, false,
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
             Trust::whole, 400, false}),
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

}  // namespace
}  // namespace norv
