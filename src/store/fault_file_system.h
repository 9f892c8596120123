// A FileSystem wrapper for tests and measurements: counts every operation and
// injects failures (the Nth call of an operation fails, a short write, a full
// disk). Thread-safe: the box workers call it while a test configures it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "store/file_system.h"

namespace norv {

class FaultInjectingFileSystem final : public FileSystem,
                                       public std::enable_shared_from_this<FaultInjectingFileSystem> {
 public:
  enum class Op {
    Exists,
    CreateDirectories,
    Remove,
    Rename,
    Size,
    ReadAll,
    OpenAppend,
    OpenTruncate,
    CreateNew,
    OpenRead,
    Lock,
    Append,
    Truncate,
    Sync,
    ReadAt,
    Close,
    SyncDir,
    Count_
  };

  explicit FaultInjectingFileSystem(std::shared_ptr<FileSystem> base = FileSystem::real());

  // The nth call of op from now on (1 = the next one) fails with err.
  void failNth(Op op, int n, int err = 5 /* EIO */);
  // Every call of op fails with err until clear().
  void failAlways(Op op, int err);
  // The nth append from now on writes only its first `bytes` bytes, then
  // fails with err (a write cut short by a crash or an I/O error).
  void shortWrite(int n, std::size_t bytes, int err = 5 /* EIO */);
  // Appends may add at most `bytes` more bytes in total; the one that would
  // exceed it writes what fits and fails with ENOSPC.
  void diskFullAfter(std::uint64_t bytes);
  // Every call of op waits this long before it runs, until clear() (a slow
  // disk: the write is still on its way while the owner goes on).
  void delayAlways(Op op, std::chrono::milliseconds delay);
  // Every call of op waits, without a time limit, until release() (a disk
  // that answers only when the test says so).
  void holdAlways(Op op);
  void release();
  // Forgets every injected fault and delay, and releases held calls
  // (counters stay).
  void clear();

  // Power cuts. From this call on, the file system remembers what is on
  // the disk for certain: a file's bytes as of its last sync, and a rename
  // or a new file's name once its directory was synced. powerCut() then
  // throws away everything else, as a machine losing power would: written
  // but unsynced bytes vanish, unsynced renames are undone, and a file made
  // since, whose directory was not synced after, is gone with whatever was
  // synced into it. The files must be closed first (drop the registry).
  // Files untouched since the call keep their bytes.
  void startPowerCutModel();
  void powerCut();

  // Answers mappingPinsFile with true (as on Windows), so that the engine
  // lets go of its mapped images around cutting and replacing box files here
  // too; otherwise the wrapped file system's own answer.
  void pinMappedFiles(bool on) { pinMapped_ = on; }
  bool mappingPinsFile() const override { return pinMapped_ || base_->mappingPinsFile(); }

  std::uint64_t count(Op op) const;

  bool exists(const std::string& path) override;
  void createDirectories(const std::string& path) override;
  void remove(const std::string& path) override;
  void rename(const std::string& from, const std::string& to) override;
  std::uint64_t size(const std::string& path) override;
  Bytes readAll(const std::string& path) override;
  RawBytes readAllRaw(const std::string& path, std::size_t& size) override;
  void syncDirectory(const std::string& path) override;
  std::unique_ptr<WritableFile> openAppend(const std::string& path) override;
  std::unique_ptr<WritableFile> openTruncate(const std::string& path) override;
  std::unique_ptr<WritableFile> createNew(const std::string& path) override;
  std::unique_ptr<ReadableFile> openRead(const std::string& path) override;
  std::unique_ptr<FileLock> lockExclusive(const std::string& path) override;

  // Used by the wrapped file handles.
  void enter(Op op, const std::string& what);
  // The same, with the message ("verb path") made only for a failure.
  void enter(Op op, const char* verb, const std::string& path);
  // A handle's file is about to change; its file was synced.
  void touched(const std::string& path);
  void synced(const std::string& path);
  // How many of n bytes an append may write before failing; sets err.
  std::size_t admitAppend(std::size_t n, int& err);

 private:
  mutable std::mutex mu_;
  std::condition_variable released_;
  std::array<bool, static_cast<std::size_t>(Op::Count_)> held_{};
  std::shared_ptr<FileSystem> base_;
  std::atomic<bool> pinMapped_{false};
  // Counts the call and waits out its delay; the errno it fails with, or 0.
  int admit(Op op);
  std::array<std::uint64_t, static_cast<std::size_t>(Op::Count_)> counts_{};
  std::map<std::pair<int, std::uint64_t>, int> failAt_;  // (op, call number) -> errno
  std::array<int, static_cast<std::size_t>(Op::Count_)> failAlways_{};
  std::map<std::uint64_t, std::pair<std::size_t, int>> shortAt_;  // append number -> (bytes, err)
  std::array<std::chrono::milliseconds, static_cast<std::size_t>(Op::Count_)> delays_{};
  // Power-cut model: the durable bytes of each file changed since the model
  // started (nothing: the file does not exist for certain), and renames
  // whose directory has not been synced yet (from, to, to's durable bytes
  // before the rename).
  bool powerModel_ = false;
  std::map<std::string, std::optional<Bytes>> durable_;
  struct PendingRename {
    std::string from, to;
  };
  std::vector<PendingRename> renames_;
  // Files made since the model started whose name is not durable yet.
  std::set<std::string> created_;
  void trackLocked(const std::string& path);
  // A file is opened for writing, which creates it when it is missing.
  void openingForWrite(const std::string& path);
  bool diskLimited_ = false;
  std::uint64_t diskBudget_ = 0;
};

}  // namespace norv
