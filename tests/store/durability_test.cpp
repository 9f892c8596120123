// Durability of a box: the flush barrier, syncing the directory after a
// compaction, and what a power cut leaves behind (through the file system's
// power-cut model: whatever was not synced is gone).
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <filesystem>
#include <string>
#include <thread>

#include "store/box_impl.h"
#include "test_util.h"

namespace norv {
namespace {

using test::Harness;
using test::readFile;
using Op = FaultInjectingFileSystem::Op;

Map bill(int n) {
  Map m;
  m.set("id", "bill" + std::to_string(n));
  m.set("billNo", n);
  m.set("subtotal", 10.5 * n);
  return m;
}

class Durability : public ::testing::Test {
 protected:
  Harness h;
  test::ConsoleCapture console;

  // The machine loses power: the registry is gone (its files released) and
  // only what was synced stays on the disk.
  void powerCut() {
    h.norv.reset();
    h.loop.runPending();
    h.fs->powerCut();
    h.reset();
  }
};

TEST_F(Durability, FlushCompletesAfterEarlierWritesAndSyncsTheFile) {
  auto box = h.open("bBills");
  const auto syncsBefore = h.fs->count(Op::Sync);
  auto w = box->put("b1", bill(1));
  auto f = box->flush();
  h.wait(f);
  EXPECT_FALSE(f.error());
  EXPECT_TRUE(w.isDone()) << "the write queued before the flush finished first";
  EXPECT_EQ(h.fs->count(Op::Sync), syncsBefore + 1);
}

TEST_F(Durability, FailingSyncFailsTheFlushWithTheSystemError) {
  auto box = h.open("bBills");
  h.wait(box->put("b1", bill(1)));
  h.fs->failNth(Op::Sync, 1, EIO);
  auto f = box->flush();
  EXPECT_NE(test::messageOf(h.errorOf(f)).find("sync"), std::string::npos) << test::messageOf(f.error());
  // The box goes on working; the next barrier succeeds.
  auto again = box->flush();
  EXPECT_FALSE(h.errorOf(again));
}

TEST_F(Durability, SyncedBillSurvivesAPowerCutAndUnsyncedOneMayVanish) {
  h.fs->startPowerCutModel();
  auto box = h.open("bBills");
  h.wait(box->put("b1", bill(1)));
  h.wait(box->flush());
  h.wait(box->put("b2", bill(2)));  // handed to the system, never synced
  box.reset();
  powerCut();

  auto reopened = h.open("bBills");
  EXPECT_TRUE(reopened->get("b1") == Value(bill(1)));
  EXPECT_FALSE(reopened->containsKey("b2"));
  EXPECT_TRUE(console.lines().empty()) << "nothing to recover: the file ends on a whole frame";
  // And the box takes new writes after it.
  h.wait(reopened->put("b3", bill(3)));
  EXPECT_EQ(reopened->length(), 2u);
}

TEST_F(Durability, PowerCutInsideAnUnsyncedWriteNeverCorruptsTheSyncedPart) {
  h.fs->startPowerCutModel();
  auto box = h.open("bBills");
  for (int i = 0; i < 5; ++i) h.wait(box->put("b" + std::to_string(i), bill(i)));
  h.wait(box->flush());
  const Bytes synced = readFile(h.boxFile("bbills"));
  box->put("b9", bill(9));
  box.reset();
  h.norv.reset();
  h.loop.runPending();
  h.fs->powerCut();
  EXPECT_EQ(readFile(h.boxFile("bbills")), synced);
  // A torn write: half of the unsynced frame made it to the disk.
  Bytes torn = synced;
  const Bytes frame = test::encodeFrame("b9", Value(bill(9)));
  torn.insert(torn.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(frame.size() / 2));
  test::writeFile(h.boxFile("bbills"), torn);
  h.reset();
  auto reopened = h.open("bBills");
  EXPECT_EQ(reopened->length(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(reopened->get("b" + std::to_string(i)) == Value(bill(i)));
  EXPECT_EQ(readFile(h.boxFile("bbills")), synced) << "the torn frame is cut off";
}

TEST_F(Durability, CompactionSyncsTheDirectoryAfterItsRename) {
  h.fs->startPowerCutModel();
  auto box = h.open("bMain");
  for (int i = 0; i < 62; ++i) h.wait(box->put("k", i));
  // The 62nd put left 61 dead frames in a box of one entry: compacted.
  EXPECT_EQ(h.fs->count(Op::Rename), 1u);
  EXPECT_GE(h.fs->count(Op::SyncDir), 1u);
  EXPECT_EQ(readFile(h.boxFile("bmain")), test::encodeFrame("k", Value(61)));
  box.reset();
  powerCut();
  auto reopened = h.open("bMain");
  EXPECT_TRUE(reopened->get("k") == Value(61));
  EXPECT_EQ(readFile(h.boxFile("bmain")), test::encodeFrame("k", Value(61)))
      << "the synced rename holds after the power cut";
}

TEST_F(Durability, PowerCutBeforeTheDirectorySyncKeepsTheWholeOldFile) {
  h.fs->startPowerCutModel();
  auto box = h.open("bMain");
  for (int i = 0; i < 61; ++i) h.wait(box->put("k", i));
  h.wait(box->flush());
  const Bytes before = readFile(h.boxFile("bmain"));
  // The directory sync after the rename fails: the rename is not durable.
  h.fs->failNth(Op::SyncDir, 1, EIO);
  auto c = box->put("k", 61);
  EXPECT_TRUE(h.errorOf(c)) << "a compaction whose rename may not last reports it";
  box.reset();
  powerCut();
  auto reopened = h.open("bMain");
  EXPECT_EQ(reopened->length(), 1u);
  EXPECT_TRUE(reopened->get("k") == Value(60)) << "the old file, whole, without the unsynced put";
  EXPECT_EQ(readFile(h.boxFile("bmain")), before);
}

// What is in the folder before the open, and whether the open gives the box
// file a new name there (and so must sync the folder).
struct FolderAtOpen {
  const char* name;
  bool boxFile;
  bool compactionFile;
  std::uint64_t folderSyncs;
};
void PrintTo(const FolderAtOpen& c, std::ostream* os) { *os << c.name; }

class OpenSyncsTheFolder : public ::testing::TestWithParam<FolderAtOpen> {};

INSTANTIATE_TEST_SUITE_P(Cases, OpenSyncsTheFolder,
                         ::testing::Values(FolderAtOpen{"NewBox", false, false, 1},
                                           FolderAtOpen{"CompactionRestored", false, true, 1},
                                           FolderAtOpen{"ExistingBox", true, false, 0},
                                           FolderAtOpen{"ExistingBoxAndLeftoverCompaction", true, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(OpenSyncsTheFolder, WhenTheBoxFileIsNewThere) {
  Harness h;
  const Bytes frame = test::encodeFrame("k", Value(1));
  if (GetParam().boxFile) test::writeFile(h.boxFile("bmain"), frame);
  if (GetParam().compactionFile) test::writeFile(h.dir.file("bmain.norvc"), frame);
  const auto before = h.fs->count(Op::SyncDir);
  auto box = h.open("bMain");
  EXPECT_EQ(h.fs->count(Op::SyncDir) - before, GetParam().folderSyncs);
  EXPECT_EQ(box->length(), GetParam().boxFile || GetParam().compactionFile ? 1u : 0u);
}

TEST(PowerCutModel, LosesANewFileUntilItsFolderIsSynced) {
  Harness h;
  const std::string sub = h.dir.file("sub");
  std::filesystem::create_directory(sub);
  h.fs->startPowerCutModel();
  const Bytes bytes{1, 2, 3};
  auto make = [&](const std::string& path) {
    auto f = h.fs->openAppend(path);
    f->append(bytes.data(), bytes.size());
    f->sync();
    f->close();
  };
  make(h.dir.file("other-folder"));
  make(sub + "/named");
  h.fs->syncDirectory(sub);
  make(sub + "/after-the-folder-sync");
  h.norv.reset();
  h.fs->powerCut();
  // All three were synced, but only the folder sync keeps a new name.
  EXPECT_EQ(readFile(sub + "/named"), bytes);
  EXPECT_FALSE(std::filesystem::exists(h.dir.file("other-folder")));
  EXPECT_FALSE(std::filesystem::exists(sub + "/after-the-folder-sync"));
}

TEST_F(Durability, ANewBoxSurvivesAPowerCutWithWhatWasFlushedIntoIt) {
  h.fs->startPowerCutModel();
  auto box = h.open("bCustomers");
  h.wait(box->put("c1", bill(1)));
  h.wait(box->flush());
  box.reset();
  powerCut();
  EXPECT_TRUE(h.open("bCustomers")->get("c1") == Value(bill(1)));
}

TEST_F(Durability, AFailingFolderSyncFailsTheOpenAndTheNextOpenSyncsAgain) {
  h.fs->failNth(Op::SyncDir, 1, EIO);
  EXPECT_THROW(h.open("bMain"), std::system_error);
  EXPECT_FALSE(h.norv->isBoxOpen("bMain"));
  EXPECT_FALSE(std::filesystem::exists(h.boxFile("bmain"))) << "the new file went with the failed open";
  const auto before = h.fs->count(Op::SyncDir);
  auto box = h.open("bMain");
  EXPECT_EQ(h.fs->count(Op::SyncDir), before + 1);
  h.wait(box->put("k", 1));
  EXPECT_TRUE(box->get("k") == Value(1));
}

TEST(OwnerThread, CallsFromAnotherThreadAreRefused) {
  setOwnerThreadChecks(true);
  Harness h;
  auto box = h.open("bMain");
  h.wait(box->put("k", 1));
  std::string error;
  std::thread other([&] {
    try {
      (void)box->get("k");
    } catch (const std::logic_error& e) {
      error = e.what();
    }
  });
  other.join();
  EXPECT_NE(error.find("owner"), std::string::npos) << error;
  // The owner itself is served as before.
  EXPECT_TRUE(box->get("k") == Value(1));
}

#ifndef _WIN32
// Another program cuts a box file short while the box is open (Windows
// refuses to shorten a file that is mapped). The records that lay in the lost
// part must not end the program when they are read (the file is mapped, and
// reading a mapped page past the end of the file raises SIGBUS), and the box
// must not append to the shorter file, where the next open would take the new
// records for a damaged tail.
TEST(FileShrunkWhileOpen, ReadsGoOnAndWritesAreRefused) {
  Harness h;
  auto record = [](int n) { return Value(std::to_string(n) + std::string(700, 'x')); };
  {
    auto b = h.open("bBills");
    for (int n = 0; n < 300; ++n) h.wait(b->put("bill" + std::to_string(n), record(n)));
    h.wait(b->close());
  }
  h.reset();
  auto b = h.open("bBills");
  const std::string file = h.boxFile("bbills");
  const auto half = std::filesystem::file_size(file) / 2;
  std::filesystem::resize_file(file, half);

  std::size_t walked = 0;
  b->forEach([&](const Key&, const Value&) { ++walked; });
  EXPECT_EQ(walked, 300u);
  EXPECT_EQ(b->get("bill299"), Value()) << "lost with the cut: reads as empty";
  EXPECT_EQ(b->get("bill1"), record(1)) << "in the part that stayed";

  for (int attempt = 0; attempt < 2; ++attempt) {
    auto c = b->put("bill300", record(300));
    h.wait(c);
    ASSERT_TRUE(c.error());
    try {
      std::rethrow_exception(c.error());
    } catch (const NorvError& e) {
      EXPECT_NE(std::string(e.what()).find("made shorter by another program"), std::string::npos) << e.what();
    }
    EXPECT_EQ(std::filesystem::file_size(file), half) << "nothing appended";
  }
}

// The resident pages of the mapping of `file` in this process, from
// /proc/self/smaps (Linux).
std::size_t residentBytesOfMapping(const std::string& file) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inFile = false;
  std::size_t total = 0;
  while (std::getline(smaps, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos &&
        line.find(' ') < line.find(':')) {
      inFile = line.size() >= file.size() && line.compare(line.size() - file.size(), file.size(), file) == 0;
    } else if (inFile && line.rfind("Rss:", 0) == 0) {
      total += std::stoull(line.substr(4)) * 1024;
    }
  }
  return total;
}

// The indexes over a box are built a slice at a time, each slice a short walk
// from where the last one stopped. Such walks together read the whole file,
// and the pages they touched must not stay in the process's memory as they
// would after one long walk.
TEST(MappedBoxFile, WalksInSlicesDoNotKeepTheFileResident) {
  Harness h;
  constexpr int kRecords = 25000;
  auto record = [](int n) { return Value(std::to_string(n) + std::string(2000, 'x')); };
  auto key = [](int n) {
    char k[16];
    std::snprintf(k, sizeof k, "bill%06d", n);
    return Key(std::string(k));
  };
  {
    auto b = h.open("bBills");
    for (int n = 0; n < kRecords; n += 1000) {
      std::vector<std::pair<Key, Value>> batch;
      for (int i = n; i < n + 1000; ++i) batch.emplace_back(key(i), record(i));
      h.wait(b->putAll(std::move(batch)));
    }
    h.wait(b->close());
  }
  h.reset();
  auto b = h.open("bBills");
  const std::string file = std::filesystem::canonical(h.boxFile("bbills")).string();
  const auto size = std::filesystem::file_size(file);
  ASSERT_GT(size, std::uintmax_t{48} << 20);

  std::optional<Key> cursor;
  int read = 0;
  bool intact = true;
  for (;;) {
    int inSlice = 0;
    b->forEachStoredAfter(cursor ? &*cursor : nullptr, [&](const Key& k, const StoredValue& stored) {
      intact = intact && k == key(read) && stored.decode() == record(read);
      ++read;
      cursor = k;
      return ++inSlice < 200;
    });
    if (inSlice < 200) break;
  }
  EXPECT_EQ(read, kRecords);
  EXPECT_TRUE(intact) << "a record read wrongly after its pages were let go";
  const std::size_t resident = residentBytesOfMapping(file);
  EXPECT_LE(resident, std::size_t{33} << 20) << "of a " << size << "-byte file";
  EXPECT_EQ(b->get(key(7)), record(7));
}
#endif

}  // namespace
}  // namespace norv
