#include "store/file_system.h"

#include <cerrno>
#include <filesystem>
#include <cstdlib>
#include <new>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifndef _WIN32
#include <sys/mman.h>
#endif

namespace norv {

namespace {

[[noreturn]] void throwErrno(int err, const std::string& what, const std::string& path) {
  throw std::system_error(errnoCode(err), what + " " + path);
}

#ifdef _WIN32
using ssize_t = long long;
// Handles are not inherited by programs that the process starts (the
// counterpart of O_CLOEXEC): a child holding the box file open would make
// the rename of the next compaction fail, and one holding the lock file would
// keep it from being deleted.
int sysOpen(const std::string& p, int flags) {
  int fd = -1;
  _wsopen_s(&fd, pathFromUtf8(p).c_str(), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
            _S_IREAD | _S_IWRITE);
  return fd;
}
ssize_t sysWrite(int fd, const void* b, std::size_t n) { return _write(fd, b, static_cast<unsigned>(n)); }
ssize_t sysPread(int fd, void* b, std::size_t n, std::uint64_t off) {
  if (_lseeki64(fd, static_cast<long long>(off), SEEK_SET) < 0) return -1;
  return _read(fd, b, static_cast<unsigned>(n));
}
int sysClose(int fd) { return _close(fd); }
int sysTruncate(int fd, std::uint64_t size) { return _chsize_s(fd, static_cast<long long>(size)) == 0 ? 0 : -1; }
int sysSync(int fd) { return _commit(fd); }
constexpr int kAppendFlags = _O_WRONLY | _O_CREAT | _O_APPEND;
constexpr int kTruncFlags = _O_WRONLY | _O_CREAT | _O_TRUNC;
constexpr int kNewFlags = _O_WRONLY | _O_CREAT | _O_EXCL;
constexpr int kReadFlags = _O_RDONLY;
#else
int sysOpen(const std::string& p, int flags) { return ::open(p.c_str(), flags | O_CLOEXEC, 0644); }
ssize_t sysWrite(int fd, const void* b, std::size_t n) { return ::write(fd, b, n); }
ssize_t sysPread(int fd, void* b, std::size_t n, std::uint64_t off) {
  return ::pread(fd, b, n, static_cast<off_t>(off));
}
int sysClose(int fd) { return ::close(fd); }
int sysTruncate(int fd, std::uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)); }
int sysSync(int fd) { return ::fdatasync(fd); }
constexpr int kAppendFlags = O_WRONLY | O_CREAT | O_APPEND;
constexpr int kTruncFlags = O_WRONLY | O_CREAT | O_TRUNC;
constexpr int kNewFlags = O_WRONLY | O_CREAT | O_EXCL;
constexpr int kReadFlags = O_RDONLY;
#endif

class PosixWritableFile final : public WritableFile {
 public:
  PosixWritableFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixWritableFile() override {
    if (fd_ >= 0) sysClose(fd_);
  }
  void append(const std::uint8_t* data, std::size_t n) override {
    while (n > 0) {
      const ssize_t w = sysWrite(fd_, data, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        throwErrno(errno, "write", path_);
      }
      data += w;
      n -= static_cast<std::size_t>(w);
    }
  }
  void truncate(std::uint64_t size) override {
    if (sysTruncate(fd_, size) != 0) throwErrno(errno, "truncate", path_);
  }
  void sync() override {
    if (sysSync(fd_) != 0) throwErrno(errno, "sync", path_);
  }
  void close() override {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (sysClose(fd) != 0) throwErrno(errno, "close", path_);
  }

 private:
  int fd_;
  std::string path_;
};

class PosixReadableFile final : public ReadableFile {
 public:
  PosixReadableFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixReadableFile() override {
    if (fd_ >= 0) sysClose(fd_);
  }
  std::size_t readAt(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override {
    std::size_t total = 0;
    while (total < n) {
      const ssize_t r = sysPread(fd_, buf + total, n - total, offset + total);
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
      sysClose(fd_);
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
  void release(bool removeFile) override {
    if (fd_ < 0) return;
#ifdef _WIN32
    releaseThenDelete(removeFile);
#else
    if (removeFile) {
      std::error_code ec;
      std::filesystem::remove(path_, ec);
    }
    sysClose(fd_);  // closing the descriptor releases the lock
    fd_ = -1;
#endif
  }

 private:
#ifdef _WIN32
  // Windows does not delete a file that is open without delete sharing (and
  // no handle of the store shares deletion), so the lock file cannot go
  // while it is held. It is unlocked and closed first and then deleted. Had
  // another process opened it in between to take the lock, that process
  // holds it open, the deletion fails with a sharing violation and the file
  // stays, so its holder is never disturbed.
  void releaseThenDelete(bool removeFile) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    OVERLAPPED ov{};
    UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &ov);
    sysClose(fd_);
    fd_ = -1;
    if (removeFile) DeleteFileW(pathFromUtf8(path_).c_str());
  }
#endif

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
#ifdef _WIN32
    // Replaces the target in one step, reporting the system's own error.
    if (!MoveFileExW(pathFromUtf8(from).c_str(), pathFromUtf8(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                              "rename " + from + " to " + to);
    }
#else
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) throw std::system_error(ec, "rename " + from + " to " + to);
#endif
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
#ifndef _WIN32
  // The file is mapped read-only rather than read: the pages the system
  // already caches are used as they are, with no cleared buffer to fill and
  // no copy. The records point into the mapping for as long as the box is
  // open; the engine only appends to the file and never rewrites what lies
  // before its end, and a compaction renames a new file over it, which
  // leaves this mapping on the old one. (On Windows a mapped file cannot be
  // renamed over, so there the file is read.)
  RawBytes readAllRaw(const std::string& path, std::size_t& size) override {
    const int fd = sysOpen(path, kReadFlags);
    if (fd < 0) throwErrno(errno, "open", path);
    PosixReadableFile file(fd, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) throwErrno(errno, "stat", path);
    size = static_cast<std::size_t>(st.st_size);
    if (size == 0) return allocateRaw(1);
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;  // every page is read at open anyway: map them all in one go
#endif
    void* p = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
    if (p == MAP_FAILED) return FileSystem::readAllRaw(path, size);
    return RawBytes(static_cast<std::uint8_t*>(p), FreeDeleter{size});
  }
#endif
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
#ifdef _WIN32
      HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
      OVERLAPPED ov{};
      if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                      MAXDWORD, &ov)) {
        const DWORD err = GetLastError();
        sysClose(fd);
        throw std::system_error(static_cast<int>(err), std::system_category(), "lock " + path);
      }
      return std::make_unique<PosixFileLock>(fd, path);
#else
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        sysClose(fd);
        throwErrno(err, "lock", path);
      }
      struct stat held {};
      struct stat named {};
      if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        return std::make_unique<PosixFileLock>(fd, path);
      }
      sysClose(fd);
      if (attempt >= 8) throwErrno(EWOULDBLOCK, "lock", path);
#endif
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

// Directory entries are made durable by syncing the directory itself on
// POSIX systems; NTFS commits them with its own journal, so there is
// nothing to do on Windows.
void syncDirectoryEntries(const std::string& path) {
#ifdef _WIN32
  (void)path;
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throwErrno(errno, "open directory", path);
  const int r = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (r != 0 && err != EINVAL) throwErrno(err, "sync directory", path);
#endif
}

std::shared_ptr<FileSystem> FileSystem::real() {
  static std::shared_ptr<FileSystem> fs = std::make_shared<PosixFileSystem>();
  return fs;
}

char FileSystem::separator() {
#ifdef _WIN32
  return '\\';
#else
  return '/';
#endif
}

void FreeDeleter::operator()(std::uint8_t* p) const {
#ifndef _WIN32
  if (mappedLength > 0) {
    ::munmap(p, mappedLength);
    return;
  }
#endif
  std::free(p);
}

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

RawBytes FileSystem::readAllRaw(const std::string& path, std::size_t& size) {
  auto file = openRead(path);
  const auto length = static_cast<std::size_t>(this->size(path));
  RawBytes out = allocateRaw(length);
  size = file->readAt(0, out.get(), length);
  file->close();
  return out;
}

void FileSystem::syncDirectory(const std::string& path) { syncDirectoryEntries(path); }

std::error_code errnoCode(int err) {
#ifdef _WIN32
  return std::error_code(err, std::generic_category());
#else
  return std::error_code(err, std::system_category());
#endif
}

#ifdef _WIN32
std::filesystem::path pathFromUtf8(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return std::filesystem::path(std::move(w));
}

std::string pathToUtf8(const std::filesystem::path& path) {
  const std::wstring& w = path.native();
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}
#else
std::filesystem::path pathFromUtf8(const std::string& utf8) { return std::filesystem::path(utf8); }
std::string pathToUtf8(const std::filesystem::path& path) { return path.string(); }
#endif

bool isLockHeldError(const std::exception& e) {
  const auto* se = dynamic_cast<const std::system_error*>(&e);
  if (!se) return false;
  const int v = se->code().value();
#ifdef _WIN32
  return v == ERROR_LOCK_VIOLATION;
#else
  return v == EWOULDBLOCK || v == EAGAIN;
#endif
}

}  // namespace norv
