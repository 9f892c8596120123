// The file system of Windows: C runtime descriptors opened through UTF-16
// paths, LockFileEx for the lock, MoveFileExW for a replacing rename, and a
// read-only view of the file for the whole-file read at open.
#include "store/file_system.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

namespace norv {

namespace {

[[noreturn]] void throwErrno(int err, const std::string& what, const std::string& path) {
  throw std::system_error(errnoCode(err), what + " " + path);
}
[[noreturn]] void throwLastError(const std::string& what, const std::string& path) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what + " " + path);
}

// Handles are not inherited by programs that the process starts (the
// counterpart of O_CLOEXEC): a child holding the box file open would make
// the rename of the next compaction fail, and one holding the lock file would
// keep it from being deleted.
int sysOpen(const std::string& p, int flags) {
  int fd = -1;
  _wsopen_s(&fd, pathFromUtf8(p).c_str(), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD | _S_IWRITE);
  return fd;
}
long long sysPread(int fd, void* b, std::size_t n, std::uint64_t off) {
  if (_lseeki64(fd, static_cast<long long>(off), SEEK_SET) < 0) return -1;
  return _read(fd, b, static_cast<unsigned>(n));
}
constexpr int kAppendFlags = _O_WRONLY | _O_CREAT | _O_APPEND;
constexpr int kTruncFlags = _O_WRONLY | _O_CREAT | _O_TRUNC;
constexpr int kNewFlags = _O_WRONLY | _O_CREAT | _O_EXCL;
constexpr int kReadFlags = _O_RDONLY;

class WinWritableFile final : public WritableFile {
 public:
  WinWritableFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~WinWritableFile() override {
    if (fd_ >= 0) _close(fd_);
  }
  void append(const std::uint8_t* data, std::size_t n) override {
    while (n > 0) {
      const long long w = _write(fd_, data, static_cast<unsigned>(n));
      if (w < 0) {
        if (errno == EINTR) continue;
        throwErrno(errno, "write", path_);
      }
      data += w;
      n -= static_cast<std::size_t>(w);
    }
  }
  void truncate(std::uint64_t size) override {
    if (_chsize_s(fd_, static_cast<long long>(size)) != 0) throwErrno(errno, "truncate", path_);
  }
  void sync() override {
    if (_commit(fd_) != 0) throwErrno(errno, "sync", path_);
  }
  void close() override {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (_close(fd) != 0) throwErrno(errno, "close", path_);
  }

 private:
  int fd_;
  std::string path_;
};

class WinReadableFile final : public ReadableFile {
 public:
  WinReadableFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~WinReadableFile() override {
    if (fd_ >= 0) _close(fd_);
  }
  std::size_t readAt(std::uint64_t offset, std::uint8_t* buf, std::size_t n) override {
    std::size_t total = 0;
    while (total < n) {
      const long long r = sysPread(fd_, buf + total, n - total, offset + total);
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
      _close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_;
  std::string path_;
};

class WinFileLock final : public FileLock {
 public:
  WinFileLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~WinFileLock() override { release(false); }
  // Windows does not delete a file that is open without delete sharing (and
  // no handle of the store shares deletion), so the lock file cannot go
  // while it is held. It is unlocked and closed first and then deleted. Had
  // another process opened it in between to take the lock, that process
  // holds it open, the deletion fails with a sharing violation and the file
  // stays, so its holder is never disturbed.
  void release(bool removeFile) override {
    if (fd_ < 0) return;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    OVERLAPPED ov{};
    UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &ov);
    _close(fd_);
    fd_ = -1;
    if (removeFile) DeleteFileW(pathFromUtf8(path_).c_str());
  }

 private:
  int fd_;
  std::string path_;
};

class WinFileSystem final : public FileSystem {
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
    // Replaces the target in one step, reporting the system's own error.
    if (!MoveFileExW(pathFromUtf8(from).c_str(), pathFromUtf8(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "rename " + from + " to " + to);
    }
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
    WinReadableFile f(fd, path);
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
  // The file is mapped read-only rather than read, as on POSIX: the pages
  // the system already caches are used as they are, with no copy. While a
  // view of a file is held, Windows refuses to cut the file short
  // (SetEndOfFile fails with ERROR_USER_MAPPED_FILE until every view is
  // unmapped) and to replace it by a rename; the engine lets go of the view
  // around both (see mappingPinsFile). The file and mapping handles are
  // closed at once: the view keeps the mapping and the file open by itself,
  // without sharing restrictions, so that the view of a compacted file does
  // not keep it from being renamed onto the box file.
  RawBytes readAllRaw(const std::string& path, std::size_t& size) override {
    const std::wstring wide = pathFromUtf8(path).native();
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throwLastError("open", path);
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(file, &length)) {
      const DWORD err = GetLastError();
      CloseHandle(file);
      throw std::system_error(static_cast<int>(err), std::system_category(), "size of " + path);
    }
    const auto n = static_cast<std::uint64_t>(length.QuadPart);
    // An empty file cannot be mapped (a mapping of size 0 is refused), and a
    // file larger than the address space cannot be either.
    if (n == 0 || n > SIZE_MAX) {
      CloseHandle(file);
      if (n == 0) {
        size = 0;
        return allocateRaw(1);
      }
      throw std::system_error(ERROR_FILE_TOO_LARGE, std::system_category(), "map " + path);
    }
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, static_cast<DWORD>(n >> 32),
                                        static_cast<DWORD>(n & 0xFFFFFFFFu), nullptr);
    void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(n)) : nullptr;
    if (mapping) CloseHandle(mapping);
    CloseHandle(file);
    if (!view) return FileSystem::readAllRaw(path, size);
    size = static_cast<std::size_t>(n);
    return RawBytes(static_cast<std::uint8_t*>(view), FreeDeleter{size});
  }
  std::unique_ptr<ReadableFile> openRead(const std::string& path) override {
    const int fd = sysOpen(path, kReadFlags);
    if (fd < 0) throwErrno(errno, "open", path);
    return std::make_unique<WinReadableFile>(fd, path);
  }
  std::unique_ptr<FileLock> lockExclusive(const std::string& path) override {
    const int fd = sysOpen(path, kTruncFlags);
    if (fd < 0) throwErrno(errno, "open", path);
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    OVERLAPPED ov{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &ov)) {
      const DWORD err = GetLastError();
      _close(fd);
      throw std::system_error(static_cast<int>(err), std::system_category(), "lock " + path);
    }
    return std::make_unique<WinFileLock>(fd, path);
  }

 private:
  std::unique_ptr<WritableFile> openWritable(const std::string& path, int flags, const char* what) {
    const int fd = sysOpen(path, flags);
    if (fd < 0) throwErrno(errno, what, path);
    return std::make_unique<WinWritableFile>(fd, path);
  }
};

}  // namespace

// NTFS commits directory entries with its own journal, so there is nothing
// to sync.
void syncDirectoryEntries(const std::string& path) { (void)path; }

std::shared_ptr<FileSystem> FileSystem::real() {
  static std::shared_ptr<FileSystem> fs = std::make_shared<WinFileSystem>();
  return fs;
}

char FileSystem::separator() { return '\\'; }

void FreeDeleter::operator()(std::uint8_t* p) const {
  if (mappedLength > 0) {
    UnmapViewOfFile(p);
    return;
  }
  std::free(p);
}

// VirtualUnlock over pages that were never locked takes them out of the
// process's working set (and reports ERROR_NOT_LOCKED, which is expected);
// they stay in the system's file cache.
void releaseMappedPages(const RawBytes& image) {
  const std::size_t n = image.get_deleter().mappedLength;
  if (n > 0 && image) VirtualUnlock(image.get(), n);
}

bool FileSystem::mappingPinsFile() const { return true; }

RawBytes allocateRaw(std::size_t n) {
  if (n == 0) n = 1;
  void* p = std::malloc(n);
  if (!p) throw std::bad_alloc();
  return RawBytes(static_cast<std::uint8_t*>(p));
}

// The system category holds the system's own error numbers, which overlap
// errno's (EEXIST is ERROR_NOT_SAME_DEVICE there), so errno values go in the
// generic category.
std::error_code errnoCode(int err) { return std::error_code(err, std::generic_category()); }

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
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool isLockHeldError(const std::exception& e) {
  const auto* se = dynamic_cast<const std::system_error*>(&e);
  if (!se) return false;
  return se->code().value() == ERROR_LOCK_VIOLATION;
}

}  // namespace norv
