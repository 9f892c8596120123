/*
 * Wraps another file system so that tests can inject faults: every operation first passes admit,
 * which counts calls per kind of operation and can hold, delay or fail them with a chosen errno,
 * and appends also pass admitAppend for short writes and a disk budget. Files opened through it
 * are wrapped the same way and report touches and syncs back to it. A power-cut model can be
 * started: it records the durable bytes of each file at first touch, moves them forward on sync,
 * keeps renames and new names pending until a directory sync, and powerCut rewinds the disk to
 * that state.
 */
#include "store/fault_file_system.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <cerrno>
#include <system_error>

namespace norv {

namespace {

// Turns an Op into its index in the per-operation arrays.
std::size_t idx(FaultInjectingFileSystem::Op op) { return static_cast<std::size_t>(op); }

// A directory in one spelling, for comparing: the directory holding a file
// (ofFile), or the directory itself.
std::filesystem::path directoryOf(const std::string& path, bool ofFile) {
  std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  if (ofFile || !p.has_filename()) p = p.parent_path();
  return p;
}

class FaultWritableFile final : public WritableFile {
 public:
  // keep_ holds a shared reference to the file system, so fs_ stays valid for as long as this file
  // lives.
  FaultWritableFile(std::unique_ptr<WritableFile> base, FaultInjectingFileSystem* fs,
                    std::shared_ptr<FaultInjectingFileSystem> keep, std::string path)
      : base_(std::move(base)), fs_(fs), keep_(std::move(keep)), path_(std::move(path)) {}
  void append(const std::uint8_t* data, std::size_t n) override {
    // This overload builds its message only when a fault is injected, so ordinary appends build no
    // string.
    fs_->enter(FaultInjectingFileSystem::Op::Append, "write", path_);
    // Touched before the write so that, under the power-cut model, the file's earlier contents are
    // recorded as durable.
    fs_->touched(path_);
    int err = 0;
    const std::size_t allowed = fs_->admitAppend(n, err);
    // The allowed bytes reach the base file before any error is thrown, so a short write or a full
    // disk leaves a partial append on disk; with no error set, the append ends short without
    // throwing.
    if (allowed > 0) base_->append(data, allowed);
    if (err != 0) throw std::system_error(errnoCode(err), "write " + path_);
  }
  void truncate(std::uint64_t size) override {
    fs_->enter(FaultInjectingFileSystem::Op::Truncate, "truncate " + path_);
    fs_->touched(path_);
    base_->truncate(size);
  }
  void sync() override {
    fs_->enter(FaultInjectingFileSystem::Op::Sync, "sync " + path_);
    base_->sync();
    // Recorded only after the base sync succeeds; a failed sync throws before this and leaves the
    // durable bytes as they were.
    fs_->synced(path_);
  }
  void close() override {
    fs_->enter(FaultInjectingFileSystem::Op::Close, "close " + path_);
    base_->close();
  }

 private:
  std::unique_ptr<WritableFile> base_;
  FaultInjectingFileSystem* fs_;
  std::shared_ptr<FaultInjectingFileSystem> keep_;
  std::string path_;
};

class FaultReadableFile final : public ReadableFile {
 public:
  FaultReadableFile(std::unique_ptr<ReadableFile> base, FaultInjectingFileSystem* fs,
                    std::shared_ptr<FaultInjectingFileSystem> keep, std::string path)
      : base_(std::move(base)), fs_(fs), keep_(std::move(keep)), path_(std::move(path)) {}
  std::size_t readAt(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override {
    fs_->enter(FaultInjectingFileSystem::Op::ReadAt, "read " + path_);
    return base_->readAt(offset, buf, n);
  }
  void close() override { base_->close(); }

 private:
  std::unique_ptr<ReadableFile> base_;
  FaultInjectingFileSystem* fs_;
  std::shared_ptr<FaultInjectingFileSystem> keep_;
  std::string path_;
};

}  // namespace

FaultInjectingFileSystem::FaultInjectingFileSystem(std::shared_ptr<FileSystem> base) : base_(std::move(base)) {}

void FaultInjectingFileSystem::failNth(Op op, int n, int err) {
  std::lock_guard l(mu_);
  // n counts from now: with 5 appends so far, n = 2 fails the 7th, since admit increments the
  // count before looking it up. Each entry fires once.
  failAt_[{static_cast<int>(op), counts_[idx(op)] + static_cast<std::uint64_t>(n)}] = err;
}

void FaultInjectingFileSystem::failAlways(Op op, int err) {
  std::lock_guard l(mu_);
  failAlways_[idx(op)] = err;
}

void FaultInjectingFileSystem::shortWrite(int n, std::size_t bytes, int err) {
  std::lock_guard l(mu_);
  // Keyed the same way as failNth; admitAppend looks the key up after enter has already counted
  // the append.
  shortAt_[counts_[idx(Op::Append)] + static_cast<std::uint64_t>(n)] = {bytes, err};
}

void FaultInjectingFileSystem::diskFullAfter(std::uint64_t bytes) {
  std::lock_guard l(mu_);
  diskLimited_ = true;
  diskBudget_ = bytes;
}

void FaultInjectingFileSystem::delayAlways(Op op, std::chrono::milliseconds delay) {
  std::lock_guard l(mu_);
  delays_[idx(op)] = delay;
}

void FaultInjectingFileSystem::holdAlways(Op op) {
  std::lock_guard l(mu_);
  held_[idx(op)] = true;
}

void FaultInjectingFileSystem::release() {
  {
    std::lock_guard l(mu_);
    // Cleared under the lock, but waiters are woken after it is released so they can take it at
    // once.
    held_.fill(false);
  }
  released_.notify_all();
}

void FaultInjectingFileSystem::clear() {
  // release takes mu_ itself, so it runs before this lock is taken. Counts and the power-cut model
  // are left as they are.
  release();
  std::lock_guard l(mu_);
  delays_.fill(std::chrono::milliseconds(0));
  failAt_.clear();
  failAlways_.fill(0);
  shortAt_.clear();
  diskLimited_ = false;
}

std::uint64_t FaultInjectingFileSystem::count(Op op) const {
  std::lock_guard l(mu_);
  // Includes calls that failed.
  return counts_[idx(op)];
}

void FaultInjectingFileSystem::enter(Op op, const std::string& what) {
  if (const int err = admit(op)) throw std::system_error(errnoCode(err), what);
}

void FaultInjectingFileSystem::enter(Op op, const char* verb, const std::string& path) {
  if (const int err = admit(op)) throw std::system_error(errnoCode(err), std::string(verb) + " " + path);
}

int FaultInjectingFileSystem::admit(Op op) {
  int err = 0;
  std::chrono::milliseconds delay{0};
  {
    std::unique_lock l(mu_);
    // A held operation blocks here until release clears the flag.
    released_.wait(l, [&] { return !held_[idx(op)]; });
    delay = delays_[idx(op)];
    const std::uint64_t n = ++counts_[idx(op)];
    // A one-shot failure set for this exact count overrides the standing one and is then removed.
    if (failAlways_[idx(op)] != 0) err = failAlways_[idx(op)];
    auto it = failAt_.find({static_cast<int>(op), n});
    if (it != failAt_.end()) {
      err = it->second;
      failAt_.erase(it);
    }
  }
  // Slept outside the lock so other threads' operations are not delayed.
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  return err;
}

std::size_t FaultInjectingFileSystem::admitAppend(std::size_t n, int& err) {
  std::lock_guard l(mu_);
  std::size_t allowed = n;
  auto it = shortAt_.find(counts_[idx(Op::Append)]);
  if (it != shortAt_.end()) {
    allowed = std::min(allowed, it->second.first);
    err = it->second.second;
    shortAt_.erase(it);
  }
  if (diskLimited_) {
    // Example: with a budget of 100 and an append of 150, 100 bytes are allowed, ENOSPC is set and
    // the budget drops to 0.
    if (allowed > diskBudget_) {
      allowed = static_cast<std::size_t>(diskBudget_);
      err = ENOSPC;
    }
    diskBudget_ -= allowed;
  }
  return allowed;
}

void FaultInjectingFileSystem::startPowerCutModel() {
  std::lock_guard l(mu_);
  powerModel_ = true;
  durable_.clear();
  renames_.clear();
  created_.clear();
}

void FaultInjectingFileSystem::trackLocked(const std::string& path) {
  // Only the first touch of a path is recorded; a path that did not exist is recorded as absent,
  // so that powerCut deletes it.
  if (!powerModel_ || durable_.count(path)) return;
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    std::ifstream in(path, std::ios::binary);
    durable_[path] = Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    durable_[path] = std::nullopt;
  }
}

void FaultInjectingFileSystem::openingForWrite(const std::string& path) {
  std::lock_guard l(mu_);
  if (!powerModel_) return;
  // A name the disk already holds (a file deleted since, without a
  // directory sync) is not new.
  std::error_code ec;
  const auto known = durable_.find(path);
  const bool durableName = known != durable_.end() && known->second.has_value();
  // Only names neither on disk nor durable count as created, and they are removed by a power cut
  // unless their directory is synced first.
  if (!durableName && !std::filesystem::exists(path, ec)) created_.insert(path);
  trackLocked(path);
}

void FaultInjectingFileSystem::touched(const std::string& path) {
  std::lock_guard l(mu_);
  trackLocked(path);
}

void FaultInjectingFileSystem::synced(const std::string& path) {
  std::lock_guard l(mu_);
  if (!powerModel_) return;
  std::ifstream in(path, std::ios::binary);
  Bytes now{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file renamed since the last directory sync is durable under its old
  // name only.
  std::string durableName = path;
  // Walks renames newest first: after a→b and b→c, syncing c stores the bytes under a.
  for (auto it = renames_.rbegin(); it != renames_.rend(); ++it) {
    if (it->to == durableName) durableName = it->from;
  }
  durable_[durableName] = std::move(now);
}

void FaultInjectingFileSystem::powerCut() {
  std::lock_guard l(mu_);
  // Undo unsynced renames first, newest first, then put every file back to
  // its durable bytes.
  for (auto it = renames_.rbegin(); it != renames_.rend(); ++it) {
    std::error_code ec;
    // Undone newest first so that chained renames unwind in order; failures are ignored.
    std::filesystem::rename(it->to, it->from, ec);
  }
  renames_.clear();
  for (const auto& [path, bytes] : durable_) {
    std::error_code ec;
    if (!bytes) {
      std::filesystem::remove(path, ec);
      continue;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  // New files whose directory was never synced lose their names.
  for (const auto& path : created_) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  created_.clear();
  durable_.clear();
  // The model ends with the cut; startPowerCutModel must be called again to track further changes.
  powerModel_ = false;
}

bool FaultInjectingFileSystem::exists(const std::string& path) {
  enter(Op::Exists, "stat " + path);
  return base_->exists(path);
}
void FaultInjectingFileSystem::createDirectories(const std::string& path) {
  enter(Op::CreateDirectories, "create directory " + path);
  base_->createDirectories(path);
}
void FaultInjectingFileSystem::remove(const std::string& path) {
  enter(Op::Remove, "delete " + path);
  touched(path);
  base_->remove(path);
}
void FaultInjectingFileSystem::rename(const std::string& from, const std::string& to) {
  enter(Op::Rename, "rename " + from + " to " + to);
  {
    std::lock_guard l(mu_);
    if (powerModel_) {
      // Both names are recorded before the rename moves anything, so each keeps its earlier
      // contents as durable.
      trackLocked(from);
      trackLocked(to);
      renames_.push_back(PendingRename{from, to});
    }
  }
  base_->rename(from, to);
}
std::uint64_t FaultInjectingFileSystem::size(const std::string& path) {
  enter(Op::Size, "size of " + path);
  return base_->size(path);
}
Bytes FaultInjectingFileSystem::readAll(const std::string& path) {
  enter(Op::ReadAll, "read " + path);
  return base_->readAll(path);
}
RawBytes FaultInjectingFileSystem::readAllRaw(const std::string& path, std::size_t& size) {
  enter(Op::ReadAll, "read " + path);
  return base_->readAllRaw(path, size);
}
void FaultInjectingFileSystem::syncDirectory(const std::string& path) {
  enter(Op::SyncDir, "sync directory " + path);
  base_->syncDirectory(path);
  std::lock_guard l(mu_);
  // Renames within the directory are now durable: the new name holds the
  // durable bytes of the old one.
  for (const auto& r : renames_) {
    durable_[r.to] = durable_[r.from];
    durable_[r.from] = std::nullopt;
  }
  renames_.clear();
  // So are the names of the files made in it.
  const std::filesystem::path dir = directoryOf(path, false);
  // Only files whose parent directory matches the synced one keep their names after a cut.
  std::erase_if(created_, [&](const std::string& file) { return directoryOf(file, true) == dir; });
}
std::unique_ptr<WritableFile> FaultInjectingFileSystem::openAppend(const std::string& path) {
  enter(Op::OpenAppend, "open " + path);
  // Called after enter, so a failed open records nothing; a fresh path is noted as created before
  // any byte is written.
  openingForWrite(path);
  return std::make_unique<FaultWritableFile>(base_->openAppend(path), this, shared_from_this(), path);
}
std::unique_ptr<WritableFile> FaultInjectingFileSystem::openTruncate(const std::string& path) {
  enter(Op::OpenTruncate, "open " + path);
  openingForWrite(path);
  return std::make_unique<FaultWritableFile>(base_->openTruncate(path), this, shared_from_this(), path);
}
std::unique_ptr<WritableFile> FaultInjectingFileSystem::createNew(const std::string& path) {
  enter(Op::CreateNew, "create " + path);
  openingForWrite(path);
  return std::make_unique<FaultWritableFile>(base_->createNew(path), this, shared_from_this(), path);
}
std::unique_ptr<ReadableFile> FaultInjectingFileSystem::openRead(const std::string& path) {
  enter(Op::OpenRead, "open " + path);
  // Reads pass through admit; close on a readable file is not counted or faulted.
  return std::make_unique<FaultReadableFile>(base_->openRead(path), this, shared_from_this(), path);
}
std::unique_ptr<FileLock> FaultInjectingFileSystem::lockExclusive(const std::string& path) {
  enter(Op::Lock, "lock " + path);
  // The lock itself is returned unwrapped; only taking it is counted and can fail.
  return base_->lockExclusive(path);
}

}  // namespace norv
