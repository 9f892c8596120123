// Backups and restores on real files: consistency with writes in flight,
// faults at every step through the fault file system, a killed process, and
// a changed backup caught by its manifest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "child_process.h"
#include "store/backup.h"
#include "test_util.h"

namespace norv {
namespace {

using test::Harness;
using Contents = std::map<std::string, std::vector<std::pair<Key, Value>>>;
using Op = FaultInjectingFileSystem::Op;
namespace sfs = std::filesystem;

const std::vector<std::string> kBoxes{"bmain", "bbills", "bproducts"};

Contents contentsOf(const std::vector<std::shared_ptr<Box>>& boxes) {
  Contents c;
  for (const auto& b : boxes) b->forEach([&](const Key& k, const Value& v) { c[b->name()].push_back({k, v}); });
  return c;
}

// What the box files of dir hold, read through a registry of its own.
Contents contentsOfDir(const std::string& dir) {
  EventQueue loop;
  NorvImpl norv(loop.poster());
  norv.init(dir);
  std::vector<std::shared_ptr<Box>> boxes;
  for (const auto& name : kBoxes) {
    auto c = norv.openBox(name);
    loop.runUntil([&] { return c.isDone(); });
    boxes.push_back(c.wait());
  }
  Contents out = contentsOf(boxes);
  for (auto& b : boxes) {
    auto c = b->close();
    loop.runUntil([&] { return c.isDone(); });
  }
  return out;
}

std::vector<std::string> folderNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : sfs::directory_iterator(dir))
    if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, Bytes> filesOf(const std::string& dir) {
  std::map<std::string, Bytes> out;
  for (const auto& e : sfs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".norv")
      out[e.path().filename().string()] = test::readFile(e.path().string());
  return out;
}

struct Shop {
  Harness h;
  std::string live, backups;
  std::vector<std::shared_ptr<Box>> boxes;

  Shop() {
    live = h.dir.path();
    backups = h.dir.file("backups");
    sfs::create_directory(backups);
    for (const auto& n : kBoxes) boxes.push_back(h.open(n));
  }
  // Puts, overwrites and deletes, so that the files hold dead frames.
  void write(int from, int to) {
    for (int i = from; i < to; ++i) {
      Map bill;
      bill.set(Value("total"), Value(i * 1.25));
      boxes[1]->put("bill" + std::to_string(i), Value(std::move(bill)));
      boxes[2]->put("p" + std::to_string(i % 7), Value(static_cast<std::int64_t>(i)));
      if (i % 5 == 0) boxes[1]->deleteKey("bill" + std::to_string(i - 3));
    }
    boxes[0]->put("last", Value(static_cast<std::int64_t>(to)));
    // Twice: a compaction that the writes set off is queued behind the first.
    for (int round = 0; round < 2; ++round)
      for (auto& b : boxes) h.wait(b->flush());
    h.loop.runPending();
  }
  Completion<std::string> backup(std::time_t when = 1797000000) {
    return backupOpenBoxes(boxes, h.fs, BackupOptions{backups, "9.9.9", when});
  }
};

TEST(Backup, HoldsEveryWriteStartedBeforeItAndNoneAfter) {
  Shop s;
  s.write(0, 200);
  for (int i = 0; i < 30; ++i) s.boxes[0]->put("counter", Value(static_cast<std::int64_t>(i)));
  // A slow disk: the writes below are still queued when the backup starts.
  s.h.fs->delayAlways(Op::Append, std::chrono::milliseconds(1));
  for (int i = 200; i < 260; ++i) s.boxes[1]->put("bill" + std::to_string(i), Value(static_cast<std::int64_t>(i)));
  s.boxes[1]->deleteKey("bill7");
  const Contents before = contentsOf(s.boxes);
  auto made = s.backup();
  s.boxes[1]->put("after", Value(true));
  s.boxes[0]->put("last", Value("changed after"));
  s.h.wait(made);
  ASSERT_FALSE(made.error()) << test::messageOf(made.error());
  s.h.fs->clear();
  const std::string folder = made.wait();
  EXPECT_EQ(sfs::path(folder).filename().string(), backupFolderName(1797000000));
  const BackupManifest m = verifyBackup(*s.h.fs, folder);
  EXPECT_EQ(m.version, "9.9.9");
  ASSERT_EQ(m.files.size(), 3u);
  EXPECT_EQ(m.find("bbills.norv")->entries, before.at("bbills").size());
  EXPECT_EQ(contentsOfDir(folder), before);
  // Only live frames: the copy is smaller than the box file with its dead ones.
  EXPECT_LT(m.find("bmain.norv")->size, sfs::file_size(s.h.boxFile("bmain")) - 29 * 30);
}

// Each file-system step of a backup fails in turn, from the first call on,
// until the backup gets through. Every failed one leaves no complete-looking
// folder and no leftovers, the live boxes as they were and still writable.
class BackupFault : public ::testing::TestWithParam<std::pair<Op, int>> {};
INSTANTIATE_TEST_SUITE_P(Steps, BackupFault,
                         ::testing::Values(std::pair{Op::Append, 5 /* EIO */}, std::pair{Op::Append, 28 /* ENOSPC */},
                                           std::pair{Op::Sync, 5}, std::pair{Op::Rename, 5}, std::pair{Op::SyncDir, 5},
                                           std::pair{Op::OpenTruncate, 13 /* EACCES */},
                                           std::pair{Op::CreateDirectories, 30 /* EROFS */}, std::pair{Op::ReadAt, 5}));

TEST_P(BackupFault, LeavesNoFolderThatLooksCompleteAndTheBoxesUntouched) {
  const auto [op, err] = GetParam();
  Shop s;
  s.write(0, 120);
  const auto liveBefore = filesOf(s.live);
  const Contents contents = contentsOf(s.boxes);
  int failures = 0;
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 200);
    s.h.fs->clear();
    s.h.fs->failNth(op, n, err);
    auto made = s.backup(1797000000 + n * 60);
    s.h.wait(made);
    s.h.fs->clear();
    if (!made.error()) {
      EXPECT_NO_THROW(verifyBackup(*s.h.fs, made.wait()));
      break;
    }
    ++failures;
    EXPECT_EQ(folderNames(s.backups), std::vector<std::string>{}) << "failing call " << n;
    EXPECT_EQ(filesOf(s.live), liveBefore) << "failing call " << n;
    EXPECT_EQ(contentsOf(s.boxes), contents);
  }
  EXPECT_GT(failures, 0);
  EXPECT_EQ(folderNames(s.backups).size(), 1u);
  s.h.wait(s.boxes[2]->put("still", Value(true)));
  EXPECT_EQ(filesOf(s.live).size(), liveBefore.size());
}

TEST(Backup, DiskFullPartWayLeavesNothing) {
  Shop s;
  s.write(0, 300);
  s.h.fs->diskFullAfter(3000);
  auto made = s.backup();
  s.h.wait(made);
  s.h.fs->clear();
  ASSERT_TRUE(made.error());
  EXPECT_NE(test::messageOf(made.error()).find("No space"), std::string::npos) << test::messageOf(made.error());
  EXPECT_EQ(folderNames(s.backups), std::vector<std::string>{});
}

// A live frame of an open box damaged on the disk after the box read it:
// the backup refuses rather than copy it, and leaves no folder.
TEST(Backup, DamagedLiveFrameIsNotCopied) {
  Shop s;
  s.write(0, 120);  // the last frame of bbills is bill119's put, still live
  const std::string file = s.h.boxFile("bbills");
  Bytes b = test::readFile(file);
  b[b.size() - 6] ^= 0x01;
  test::writeFile(file, b);
  auto made = s.backup();
  s.h.wait(made);
  ASSERT_TRUE(made.error());
  EXPECT_NE(test::messageOf(made.error()).find("bbills.norv is damaged"), std::string::npos)
      << test::messageOf(made.error());
  EXPECT_EQ(folderNames(s.backups), std::vector<std::string>{});
}

// A backup disk that does not give back what it was given: the copies of the
// box files (written as ".tmp" files, then renamed) read back altered.
class AlteringDisk : public FileSystem {
 public:
  // Changes the n bytes read at offset into buf (n may be made smaller).
  using Alter = std::function<void(std::uint64_t offset, std::uint8_t* buf, std::size_t& n, std::uint64_t size)>;
  explicit AlteringDisk(Alter alter) : alter_(std::move(alter)) {}

  bool exists(const std::string& p) override { return base_->exists(p); }
  void createDirectories(const std::string& p) override { base_->createDirectories(p); }
  void remove(const std::string& p) override { base_->remove(p); }
  void rename(const std::string& from, const std::string& to) override { base_->rename(from, to); }
  std::uint64_t size(const std::string& p) override { return base_->size(p); }
  Bytes readAll(const std::string& p) override { return base_->readAll(p); }
  void syncDirectory(const std::string& p) override { base_->syncDirectory(p); }
  std::unique_ptr<WritableFile> openAppend(const std::string& p) override { return base_->openAppend(p); }
  std::unique_ptr<WritableFile> openTruncate(const std::string& p) override { return base_->openTruncate(p); }
  std::unique_ptr<WritableFile> createNew(const std::string& p) override { return base_->createNew(p); }
  std::unique_ptr<FileLock> lockExclusive(const std::string& p) override { return base_->lockExclusive(p); }
  std::unique_ptr<ReadableFile> openRead(const std::string& p) override {
    auto file = base_->openRead(p);
    if (p.size() < 4 || p.compare(p.size() - 4, 4, ".tmp") != 0) return file;
    return std::make_unique<Altered>(std::move(file), alter_, base_->size(p));
  }

 private:
  struct Altered : ReadableFile {
    Altered(std::unique_ptr<ReadableFile> f, Alter a, std::uint64_t size)
        : file(std::move(f)), alter(std::move(a)), size(size) {}
    std::size_t readAt(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override {
      std::size_t got = file->readAt(offset, buf, n);
      alter(offset, buf, got, size);
      return got;
    }
    void close() override { file->close(); }
    std::unique_ptr<ReadableFile> file;
    Alter alter;
    std::uint64_t size;
  };
  std::shared_ptr<FileSystem> base_ = FileSystem::real();
  Alter alter_;
};

// Flips one bit of the byte at `at` (counted from the start, or from the end
// when negative) of what a read brings in.
AlteringDisk::Alter flipAt(std::int64_t at) {
  return [at](std::uint64_t offset, std::uint8_t* buf, std::size_t& n, std::uint64_t size) {
    const std::uint64_t pos = at >= 0 ? static_cast<std::uint64_t>(at) : size - static_cast<std::uint64_t>(-at);
    if (pos >= offset && pos < offset + n) buf[pos - offset] ^= 0x04;
  };
}

class BadBackupDisk : public ::testing::TestWithParam<std::pair<const char*, AlteringDisk::Alter>> {};
INSTANTIATE_TEST_SUITE_P(
    Cases, BadBackupDisk,
    ::testing::Values(std::pair{"firstFrame", flipAt(10)}, std::pair{"lastFrame", flipAt(-3)},
                      std::pair{"endLost", AlteringDisk::Alter([](std::uint64_t offset, std::uint8_t*, std::size_t& n,
                                                                  std::uint64_t size) {
                                  const std::uint64_t keep = size - 40;
                                  n = offset >= keep
                                          ? 0
                                          : static_cast<std::size_t>(std::min<std::uint64_t>(n, keep - offset));
                                })},
                      std::pair{"moreThanWritten", AlteringDisk::Alter([](std::uint64_t offset, std::uint8_t* buf,
                                                                          std::size_t& n, std::uint64_t size) {
                                  if (n == 0 && offset == size) {
                                    buf[0] = 0;
                                    n = 1;
                                  }
                                })}),
    [](const auto& info) { return std::string(info.param.first); });

TEST_P(BadBackupDisk, RefusesTheBackup) {
  Shop s;
  s.write(0, 150);
  auto made = backupOpenBoxes(s.boxes, std::make_shared<AlteringDisk>(GetParam().second),
                              BackupOptions{s.backups, "9.9.9", 1797000000});
  s.h.wait(made);
  ASSERT_TRUE(made.error());
  EXPECT_NE(test::messageOf(made.error()).find("did not read back"), std::string::npos)
      << test::messageOf(made.error());
  EXPECT_EQ(folderNames(s.backups), std::vector<std::string>{});
}

// A backup folder changed after it was made.
struct Damage {
  const char* name;
  std::function<void(const std::string& folder)> apply;
  const char* expected;  // part of the error
};

class ChangedBackup : public ::testing::TestWithParam<Damage> {};
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedBackup,
    ::testing::Values(
        Damage{"flippedBit",
               [](const std::string& f) {
                 Bytes b = test::readFile(f + "/bbills.norv");
                 b[b.size() / 2] ^= 0x10;
                 test::writeFile(f + "/bbills.norv", b);
               },
               "bbills.norv"},
        Damage{
            "truncated",
            [](const std::string& f) { sfs::resize_file(f + "/bbills.norv", sfs::file_size(f + "/bbills.norv") - 9); },
            "bbills.norv"},
        Damage{"frameReplacedByAnotherValidOne",
               [](const std::string& f) {
                 // Whole valid frames, same length: only the file's CRC-32 tells.
                 Bytes b = test::readFile(f + "/bmain.norv");
                 const Bytes other = test::encodeFrame(Key("last"), Value(static_cast<std::int64_t>(999)));
                 const Bytes mine = test::encodeFrame(Key("last"), Value(static_cast<std::int64_t>(100)));
                 auto at = std::search(b.begin(), b.end(), mine.begin(), mine.end());
                 ASSERT_NE(at, b.end());
                 std::copy(other.begin(), other.end(), at);
                 test::writeFile(f + "/bmain.norv", b);
               },
               "changed"},
        Damage{"fileMissing", [](const std::string& f) { sfs::remove(f + "/bproducts.norv"); }, "bproducts.norv"},
        Damage{"manifestMissing", [](const std::string& f) { sfs::remove(f + "/manifest.txt"); }, "not complete"},
        Damage{"manifestCountChanged",
               [](const std::string& f) {
                 Bytes b = test::readFile(f + "/manifest.txt");
                 std::string t(b.begin(), b.end());
                 const auto at = t.find("bproducts.norv entries 7");
                 ASSERT_NE(at, std::string::npos) << t;
                 t.replace(at, 24, "bproducts.norv entries 8");
                 test::writeFile(f + "/manifest.txt", Bytes(t.begin(), t.end()));
               },
               "entries"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(ChangedBackup, IsCaughtByTheManifest) {
  Shop s;
  s.write(0, 100);
  auto made = s.backup();
  s.h.wait(made);
  const std::string folder = made.wait();
  ASSERT_NO_THROW(verifyBackup(*s.h.fs, folder));
  GetParam().apply(folder);
  try {
    verifyBackup(*s.h.fs, folder);
    FAIL() << "not caught";
  } catch (const BackupError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().expected), std::string::npos) << e.what();
  }
  // A restore checks the files as it stages them: it refuses the same way,
  // the live files stay as they were, and nothing staged or kept is left.
  s.write(100, 120);
  const auto liveBefore = filesOf(s.live);
  s.boxes.clear();
  s.h.reset();
  s.h.norv.reset();
  try {
    restoreClosedBoxes(*s.h.fs, folder, s.live, BackupOptions{s.backups, "x", 1797100000});
    FAIL() << "restored";
  } catch (const BackupError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().expected), std::string::npos) << e.what();
  }
  EXPECT_EQ(filesOf(s.live), liveBefore);
  EXPECT_EQ(folderNames(s.backups), std::vector<std::string>{sfs::path(folder).filename().string()});
  for (const auto& e : sfs::directory_iterator(s.live)) EXPECT_NE(e.path().extension(), ".restore") << e.path();
}

// A restore's steps fail in turn; after each failure the next start-up
// (finishPendingRestore) leaves the old data or the new, never a mix.
class RestoreFault : public ::testing::TestWithParam<Op> {};
INSTANTIATE_TEST_SUITE_P(Steps, RestoreFault,
                         ::testing::Values(Op::Append, Op::Sync, Op::Rename, Op::SyncDir, Op::Remove, Op::OpenTruncate,
                                           Op::ReadAll, Op::Lock));

TEST_P(RestoreFault, LeavesTheOldDataOrTheNew) {
  Shop s;
  s.write(0, 50);
  auto made = s.backup();
  s.h.wait(made);
  const std::string folder = made.wait();
  const Contents fresh = contentsOf(s.boxes);
  s.write(50, 90);
  s.h.wait(s.boxes[0]->put("onlyInOld", Value(true)));
  const Contents old = contentsOf(s.boxes);
  s.boxes.clear();
  s.h.reset();
  s.h.norv.reset();

  int failures = 0, oldSeen = 0, newSeen = 0;
  for (int n = 1;; ++n) {
    ASSERT_LT(n, 300);
    // Each round starts from the old data.
    s.h.fs->clear();
    if (contentsOfDir(s.live) != old) {
      const auto kept = listBackups(*s.h.fs, s.backups);
      ASSERT_FALSE(kept.empty());
      restoreClosedBoxes(*s.h.fs, kept.front().path, s.live, BackupOptions{s.backups, "x", 1797000000 + n * 60});
      ASSERT_EQ(contentsOfDir(s.live), old);
    }
    s.h.fs->failNth(GetParam(), n);
    bool ok = true;
    try {
      restoreClosedBoxes(*s.h.fs, folder, s.live, BackupOptions{s.backups, "x", 1797000000 + n * 60});
    } catch (const std::exception&) {
      ok = false;
    }
    s.h.fs->clear();
    if (ok) {
      EXPECT_EQ(contentsOfDir(s.live), fresh);
      break;
    }
    ++failures;
    finishPendingRestore(*s.h.fs, s.live);
    const Contents now = contentsOfDir(s.live);
    EXPECT_TRUE(now == old || now == fresh) << "failing call " << n;
    (now == old ? oldSeen : newSeen)++;
    EXPECT_FALSE(sfs::exists(s.live + "/restore.journal"));
    for (const auto& e : sfs::directory_iterator(s.live))
      EXPECT_NE(e.path().extension(), ".restore") << "failing call " << n;
  }
  EXPECT_GT(failures, 0);
  EXPECT_GT(oldSeen + newSeen, 0);
}

TEST(Restore, KeepsTheCurrentDataAsABackupAndMovesItsFilesAside) {
  Shop s;
  s.write(0, 30);
  auto made = s.backup(1797000000);
  s.h.wait(made);
  s.write(30, 60);
  const Contents old = contentsOf(s.boxes);
  const auto oldFiles = filesOf(s.live);
  s.boxes.clear();
  s.h.reset();
  // The program holds a box: the restore is refused and nothing changes.
  auto held = s.h.open("bmain");
  EXPECT_THROW(restoreClosedBoxes(*s.h.fs, made.wait(), s.live, BackupOptions{s.backups, "x", 1797003600}),
               BackupError);
  EXPECT_EQ(filesOf(s.live), oldFiles);
  held.reset();
  s.h.reset();
  s.h.norv.reset();

  const std::string kept = restoreClosedBoxes(*s.h.fs, made.wait(), s.live, BackupOptions{s.backups, "x", 1797003600});
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(contentsOfDir(kept), old);
  EXPECT_EQ(verifyBackup(*s.h.fs, kept).reason, kBeforeRestore);
  const std::string aside = s.live + "/Tillvane data before restore " +
                            backupFolderName(1797003600).substr(std::string("Tillvane backup ").size());
  for (const auto& [name, bytes] : oldFiles) EXPECT_EQ(test::readFile(aside + "/" + name), bytes) << name;
  EXPECT_EQ(listBackups(*s.h.fs, s.backups).size(), 2u);
}

TEST(Restore, JournalWrittenButSwitchNotStartedIsFinishedAtStartUp) {
  Shop s;
  s.write(0, 20);
  auto made = s.backup();
  s.h.wait(made);
  const Contents fresh = contentsOf(s.boxes);
  s.write(20, 40);
  // As the running program does: stage while its boxes are open, then exit.
  stageRestore(*s.h.fs, made.wait(), s.live, 1797009000);
  s.boxes.clear();
  s.h.norv.reset();
  EXPECT_TRUE(finishPendingRestore(*s.h.fs, s.live));
  EXPECT_EQ(contentsOfDir(s.live), fresh);
  EXPECT_FALSE(finishPendingRestore(*s.h.fs, s.live));
}

TEST(Backup, ListedNewestFirstAndPrunedToSevenDaysAndFourWeeks) {
  test::TempDir dir;
  FaultInjectingFileSystem fs;
  // Two a day for 40 days.
  std::tm start{};
  start.tm_year = 126;
  start.tm_mon = 0;
  start.tm_mday = 1;
  start.tm_hour = 9;
  start.tm_isdst = -1;
  const std::time_t t0 = std::mktime(&start);
  for (int d = 0; d < 40; ++d) {
    for (int h : {0, 9}) {
      const std::time_t t = t0 + d * 86400 + h * 3600;
      const std::string f = dir.path() + "/" + backupFolderName(t);
      sfs::create_directory(f);
      BackupManifest m{"t", "v", {BackupFile{"bmain.norv", 0, 0, 0, 1}}};
      const std::string text = formatManifest(m);
      test::writeFile(f + "/manifest.txt", Bytes(text.begin(), text.end()));
    }
  }
  // Backups of the data restores replaced: one on the newest day between its
  // two regular ones, one on the oldest of the 7 days kept, two older.
  std::vector<std::string> beforeRestore;
  for (int d : {39, 33, 32, 10}) {
    const std::string f = dir.path() + "/" + backupFolderName(t0 + d * 86400 + 4 * 3600);
    beforeRestore.push_back(f.substr(dir.path().size() + 1));
    sfs::create_directory(f);
    BackupManifest m{"t", "v", {BackupFile{"bmain.norv", 0, 0, 0, 1}}, kBeforeRestore};
    const std::string text = formatManifest(m);
    test::writeFile(f + "/manifest.txt", Bytes(text.begin(), text.end()));
  }
  sfs::create_directory(dir.path() + "/Tillvane backup 2026-01-03 0900.partial");
  sfs::create_directory(dir.path() + "/Holiday photos");
  auto listed = listBackups(fs, dir.path());
  ASSERT_EQ(listed.size(), 84u);
  EXPECT_EQ(listed.front().folderName, backupFolderName(t0 + 39 * 86400 + 9 * 3600));
  pruneBackups(fs, dir.path());
  listed = listBackups(fs, dir.path());
  // Last 7 days' newest, plus the newest of the 4 weeks, some of which are
  // among those days already.
  std::set<std::string> kept;
  for (const auto& b : listed) kept.insert(b.folderName);
  for (int d = 33; d < 40; ++d) EXPECT_TRUE(kept.count(backupFolderName(t0 + d * 86400 + 9 * 3600))) << d;
  // A backup taken later the same day does not remove the data a restore
  // replaced, and such a backup takes no day's place; it goes with its day.
  EXPECT_TRUE(kept.count(beforeRestore[0]));
  EXPECT_TRUE(kept.count(beforeRestore[1]));
  EXPECT_FALSE(kept.count(beforeRestore[2]));
  EXPECT_FALSE(kept.count(beforeRestore[3]));
  EXPECT_GE(kept.size(), 10u);
  EXPECT_LE(kept.size(), 12u);
  EXPECT_TRUE(sfs::exists(dir.path() + "/Holiday photos"));
  EXPECT_FALSE(sfs::exists(dir.path() + "/Tillvane backup 2026-01-03 0900.partial"));
}

// A manifest as this program writes it today, and one with a line of a
// later program's: both read, the unknown line passed over.
TEST(Backup, ManifestsReadAcrossVersions) {
  const std::string today =
      "Tillvane backup manifest 1\n"
      "time 2026-12-16T21:30:05Z\n"
      "version 1.4.0\n"
      "file bbills.norv entries 250000 size 73400320 crc32 0a1b2c3d adler32 ffee0011\n"
      "file bmain.norv entries 12 size 4096 crc32 00000001 adler32 00000002\n";
  const BackupManifest m = parseManifest(today);
  EXPECT_EQ(m.time, "2026-12-16T21:30:05Z");
  EXPECT_EQ(m.version, "1.4.0");
  EXPECT_EQ(m.reason, "");
  ASSERT_EQ(m.files.size(), 2u);
  EXPECT_EQ(m.files[0].entries, 250000u);
  EXPECT_EQ(m.files[0].size, 73400320u);
  EXPECT_EQ(m.files[0].crc, 0x0a1b2c3du);
  EXPECT_EQ(m.files[0].adler, 0xffee0011u);
  EXPECT_EQ(formatManifest(m), today);

  const BackupManifest later = parseManifest(today + "reason before-restore\nmachine TILL-2\n");
  EXPECT_EQ(later.reason, kBeforeRestore);
  EXPECT_EQ(later.files.size(), 2u);
  EXPECT_EQ(parseManifest(formatManifest(later)).reason, kBeforeRestore);
}

TEST(Backup, FolderNamesReadBack) {
  const std::time_t t = 1797000000;
  EXPECT_EQ(backupFolderTime(backupFolderName(t)), std::optional<std::time_t>(t - t % 60));
  EXPECT_TRUE(backupFolderTime(backupFolderName(t) + " (2)"));
  for (const char* bad : {"Tillvane backup 2026-13-01 1000", "Tillvane backup 2026-12-01 10:00",
                          "Tillvane backup 2026-12-01 1000.partial", "Tillvane backup 2026-12-01 1000 (x)"})
    EXPECT_FALSE(backupFolderTime(bad)) << bad;
}

// A process killed while it backs up its box over and over: every folder
// with a backup's name is whole.
TEST(Backup, KilledMidBackupLeavesOnlyWholeBackups) {
  Harness h;
  for (int lines : {1, 4}) {
    {
      test::ChildProcess child({"backuploop", h.dir.path(), "bBills"});
      ASSERT_TRUE(child.started());
      for (int i = 0; i < lines; ++i) ASSERT_FALSE(child.readLine().empty());
      child.kill9();
      child.waitExit();
    }
    int whole = 0;
    for (const auto& name : folderNames(h.dir.file("backups"))) {
      if (!backupFolderTime(name)) continue;
      EXPECT_NO_THROW(verifyBackup(*h.fs, h.dir.file("backups/" + name))) << name;
      ++whole;
    }
    EXPECT_GE(whole, lines);
  }
}

}  // namespace
}  // namespace norv
