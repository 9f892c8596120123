// The file system of POSIX systems: plain descriptors, pread, flock, and a
// read-only mapping for the whole-file read at open.
#include "store/file_system.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norv {

namespace {

// A box file is mapped for as long as its box is open. Should another
// program cut the file short meanwhile, reading a mapped page past the new
// end raises SIGBUS, which would end the program. The mapped ranges are
// listed here, and a SIGBUS handler puts zero-filled memory in place of the
// lost pages from the faulting one to the end of the range, so the read
// goes on (the records there read as empty); the box notices the shorter
// file before its next write and refuses to write. A fault anywhere else
// goes to the handler that was there before.
struct MappedRange {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
};
constexpr std::size_t kMaxMappedRanges = 256;
MappedRange gMapped[kMaxMappedRanges];
struct sigaction gPreviousBusAction;
std::once_flag gBusHandlerOnce;

void onBusError(int sig, siginfo_t* info, void* context) {
  const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (MappedRange& r : gMapped) {
    const std::uintptr_t begin = r.begin.load(std::memory_order_acquire);
    const std::uintptr_t end = r.end.load(std::memory_order_acquire);
    if (begin == 0 || addr < begin || addr >= end) continue;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = addr / page * page;
    void* p =
        ::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) return;  // the read is tried again, on zeros
    break;
  }
  if (gPreviousBusAction.sa_flags & SA_SIGINFO) {
    if (gPreviousBusAction.sa_sigaction) {
      gPreviousBusAction.sa_sigaction(sig, info, context);
      return;
    }
  } else if (gPreviousBusAction.sa_handler != SIG_DFL && gPreviousBusAction.sa_handler != SIG_IGN) {
    gPreviousBusAction.sa_handler(sig);
    return;
  }
  // As if no handler were installed: the faulting read runs again and the
  // system ends the program.
  ::signal(SIGBUS, SIG_DFL);
}

void watchMapping(void* p, std::size_t n) {
  std::call_once(gBusHandlerOnce, [] {
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &gPreviousBusAction);
  });
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  for (MappedRange& r : gMapped) {
    std::uintptr_t expected = 0;
    if (r.begin.load() == 0 && r.end.compare_exchange_strong(expected, begin + n)) {
      r.begin.store(begin, std::memory_order_release);
      return;
    }
  }
  // More mappings than places: this one goes unwatched, as before.
}

void unwatchMapping(void* p) {
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  for (MappedRange& r : gMapped) {
    if (r.begin.load() == begin) {
      r.begin.store(0, std::memory_order_release);
      r.end.store(0, std::memory_order_release);
      return;
    }
  }
}

[[noreturn]] void throwErrno(int err, const std::string& what, const std::string& path) {
  throw std::system_error(errnoCode(err), what + " " + path);
}

// Descriptors are not inherited by programs that the process starts: a
// child holding the lock file open would keep it from being deleted.
int sysOpen(const std::string& p, int flags) { return ::open(p.c_str(), flags | O_CLOEXEC, 0644); }
constexpr int kAppendFlags = O_WRONLY | O_CREAT | O_APPEND;
constexpr int kTruncFlags = O_WRONLY | O_CREAT | O_TRUNC;
constexpr int kNewFlags = O_WRONLY | O_CREAT | O_EXCL;
constexpr int kReadFlags = O_RDONLY;

class PosixWritableFile final : public WritableFile {
 public:
  PosixWritableFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void append(const std::uint8_t* data, std::size_t n) override {
    while (n > 0) {
      const ssize_t w = ::write(fd_, data, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        throwErrno(errno, "write", path_);
      }
      data += w;
      n -= static_cast<std::size_t>(w);
    }
  }
  void truncate(std::uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) throwErrno(errno, "truncate", path_);
  }
  void sync() override {
    if (::fdatasync(fd_) != 0) throwErrno(errno, "sync", path_);
  }
  void close() override {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throwErrno(errno, "close", path_);
  }

 private:
  int fd_;
  std::string path_;
};

class PosixReadableFile final : public ReadableFile {
 public:
  PosixReadableFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixReadableFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::size_t readAt(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override {
    std::size_t total = 0;
    while (total < n) {
      const ssize_t r = ::pread(fd_, buf + total, n - total, static_cast<off_t>(offset + total));
      if (r < 0) {
        if (errno == EINTR) continue;
        throwErrno(errno, "read", path_);
      }
      if (r == 0) break;
      total += static_cast<std::size_t>(r);
    }
    return total;
  }
  void close() override {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_;
  std::string path_;
};

class PosixFileLock final : public FileLock {
 public:
  PosixFileLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFileLock() override { release(false); }
  // An open file can be deleted here, so the lock file goes while the lock
  // is still held: no other process can have taken it in between.
  void release(bool removeFile) override {
    if (fd_ < 0) return;
    if (removeFile) {
      std::error_code ec;
      std::filesystem::remove(path_, ec);
    }
    ::close(fd_);  // closing the descriptor releases the lock
    fd_ = -1;
  }

 private:
  int fd_;
  std::string path_;
};

class PosixFileSystem final : public FileSystem {
 public:
  bool exists(const std::string& path) override {
    std::error_code ec;
    return std::filesystem::exists(pathFromUtf8(path), ec);
  }
  void createDirectories(const std::string& path) override {
    std::error_code ec;
    std::filesystem::create_directories(pathFromUtf8(path), ec);
    if (ec) throw std::system_error(ec, "create directory " + path);
  }
  void remove(const std::string& path) override {
    std::error_code ec;
    if (!std::filesystem::remove(pathFromUtf8(path), ec) && ec) throw std::system_error(ec, "delete " + path);
  }
  void rename(const std::string& from, const std::string& to) override {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) throw std::system_error(ec, "rename " + from + " to " + to);
  }
  std::uint64_t size(const std::string& path) override {
    std::error_code ec;
    const auto s = std::filesystem::file_size(pathFromUtf8(path), ec);
    if (ec) throw std::system_error(ec, "size of " + path);
    return s;
  }
  Bytes readAll(const std::string& path) override {
    const int fd = sysOpen(path, kReadFlags);
    if (fd < 0) throwErrno(errno, "open", path);
    PosixReadableFile f(fd, path);
    std::error_code ec;
    const auto expected = std::filesystem::file_size(pathFromUtf8(path), ec);
    Bytes out(ec ? 0 : expected);
    std::size_t got = out.empty() ? 0 : f.readAt(0, out.data(), out.size());
    out.resize(got);
    // A file that grew since its size was taken: read the rest too.
    std::uint8_t chunk[65536];
    for (;;) {
      const std::size_t r = f.readAt(out.size(), chunk, sizeof chunk);
      if (r == 0) break;
      out.insert(out.end(), chunk, chunk + r);
    }
    return out;
  }
  std::unique_ptr<WritableFile> openAppend(const std::string& path) override {
    return openWritable(path, kAppendFlags, "open");
  }
  std::unique_ptr<WritableFile> openTruncate(const std::string& path) override {
    return openWritable(path, kTruncFlags, "open");
  }
  std::unique_ptr<WritableFile> createNew(const std::string& path) override {
    return openWritable(path, kNewFlags, "create");
  }
  // The file is mapped read-only rather than read: the pages the system
  // already caches are used as they are, with no cleared buffer to fill and
  // no copy. The records point into the mapping for as long as the box is
  // open; the engine only appends to the file and never rewrites what lies
  // before its end, and a compaction renames a new file over it, which
  // leaves this mapping on the old one.
  RawBytes readAllRaw(const std::string& path, std::size_t& size) override {
    const int fd = sysOpen(path, kReadFlags);
    if (fd < 0) throwErrno(errno, "open", path);
    PosixReadableFile file(fd, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) throwErrno(errno, "stat", path);
    size = static_cast<std::size_t>(st.st_size);
    if (size == 0) return allocateRaw(1);
    // Not populated up front: an open with a saved index reads only the
    // frames written after it, and the records are read where they lie.
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return FileSystem::readAllRaw(path, size);
    watchMapping(p, size);
    return RawBytes(static_cast<std::uint8_t*>(p), FreeDeleter{size});
  }
  std::unique_ptr<ReadableFile> openRead(const std::string& path) override {
    const int fd = sysOpen(path, kReadFlags);
    if (fd < 0) throwErrno(errno, "open", path);
    return std::make_unique<PosixReadableFile>(fd, path);
  }
  std::unique_ptr<FileLock> lockExclusive(const std::string& path) override {
    // The file can be deleted by a holder that closes its box between our
    // open and our lock; then the lock we got is on a file nobody else will
    // see, so try again on the new file.
    for (int attempt = 0;; ++attempt) {
      const int fd = sysOpen(path, kTruncFlags);
      if (fd < 0) throwErrno(errno, "open", path);
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        throwErrno(err, "lock", path);
      }
      struct stat held {};
      struct stat named {};
      if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino) {
        return std::make_unique<PosixFileLock>(fd, path);
      }
      ::close(fd);
      if (attempt >= 8) throwErrno(EWOULDBLOCK, "lock", path);
    }
  }

 private:
  std::unique_ptr<WritableFile> openWritable(const std::string& path, int flags, const char* what) {
    const int fd = sysOpen(path, flags);
    if (fd < 0) throwErrno(errno, what, path);
    return std::make_unique<PosixWritableFile>(fd, path);
  }
};

}  // namespace

// Directory entries are made durable by syncing the directory itself.
void syncDirectoryEntries(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throwErrno(errno, "open directory", path);
  const int r = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (r != 0 && err != EINVAL) throwErrno(err, "sync directory", path);
}

std::shared_ptr<FileSystem> FileSystem::real() {
  static std::shared_ptr<FileSystem> fs = std::make_shared<PosixFileSystem>();
  return fs;
}

char FileSystem::separator() { return '/'; }

void FreeDeleter::operator()(std::uint8_t* p) const {
  if (mappedLength > 0) {
    unwatchMapping(p);
    ::munmap(p, mappedLength);
    return;
  }
  std::free(p);
}

void releaseMappedPages(const RawBytes& image) {
  const std::size_t n = image.get_deleter().mappedLength;
  if (n > 0 && image) ::madvise(image.get(), n, MADV_DONTNEED);
}

// A mapping stays on the file it was made of: the file can be cut short
// (see onBusError) and a rename leaves the mapping on the replaced file.
bool FileSystem::mappingPinsFile() const { return false; }

RawBytes allocateRaw(std::size_t n) {
  if (n == 0) n = 1;
#if defined(__linux__)
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  if (n >= 2 * kHuge) {
    const std::size_t rounded = (n + kHuge - 1) / kHuge * kHuge;
    if (void* p = std::aligned_alloc(kHuge, rounded)) {
      madvise(p, rounded, MADV_HUGEPAGE);
      return RawBytes(static_cast<std::uint8_t*>(p));
    }
  }
#endif
  void* p = std::malloc(n);
  if (!p) throw std::bad_alloc();
  return RawBytes(static_cast<std::uint8_t*>(p));
}

std::error_code errnoCode(int err) { return std::error_code(err, std::system_category()); }

std::filesystem::path pathFromUtf8(const std::string& utf8) { return std::filesystem::path(utf8); }
std::string pathToUtf8(const std::filesystem::path& path) { return path.string(); }

bool isLockHeldError(const std::exception& e) {
  const auto* se = dynamic_cast<const std::system_error*>(&e);
  if (!se) return false;
  const int v = se->code().value();
  return v == EWOULDBLOCK || v == EAGAIN;
}

}  // namespace norv
