// The file-system seam under the box engine. The engine only uses these
// operations; tests wrap the real implementation to inject faults.
//
// Every failing operation throws std::system_error carrying the operating
// system's error code (errno on POSIX), so callers see the OS's own message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "store/value.h"

namespace norv {

// A whole file's bytes, read at open: memory released with std::free, or
// (where mappedLength is set) a read-only mapping of the file itself, so the
// bytes are the system's cached pages and are neither cleared nor copied.
struct FreeDeleter {
  std::size_t mappedLength = 0;
  void operator()(std::uint8_t* p) const;
};
using RawBytes = std::unique_ptr<std::uint8_t[], FreeDeleter>;
// Lets the system take the pages of a mapped image out of this process's
// resident memory: they stay in the system's file cache and come back on the
// next read. Nothing for an image that was read into memory.
void releaseMappedPages(const RawBytes& image);
// n bytes of uncleared memory (at least one byte, so never null). Large
// blocks ask the system for huge pages where it has them, so a big file
// costs few page faults.
RawBytes allocateRaw(std::size_t n);

// A file opened for writing. Appends go to the end of the file.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Writes all n bytes at the end of the file with one write call (more only
  // if the OS writes fewer bytes without an error).
  virtual void append(const std::uint8_t* data, std::size_t n) = 0;
  virtual void truncate(std::uint64_t size) = 0;
  virtual void sync() = 0;
  virtual void close() = 0;
};

class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Reads up to n bytes at offset; returns how many were read (0 at the end).
  virtual std::size_t readAt(std::uint64_t offset, std::uint8_t* buf, std::size_t n) = 0;
  virtual void close() = 0;
};

// An exclusive lock over a whole lock file; released when destroyed.
class FileLock {
 public:
  virtual ~FileLock() = default;
  // Releases the lock and, when removeFile is set, deletes the lock file:
  // first, while still holding the lock, where an open file can be deleted;
  // on Windows, which does not allow that, right after, and only if no other
  // process has opened it meanwhile. No other holder is disturbed.
  virtual void release(bool removeFile) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual bool exists(const std::string& path) = 0;
  // Creates the directory and every missing parent.
  virtual void createDirectories(const std::string& path) = 0;
  virtual void remove(const std::string& path) = 0;
  // Moves from onto to, replacing an existing file.
  virtual void rename(const std::string& from, const std::string& to) = 0;
  virtual std::uint64_t size(const std::string& path) = 0;
  // The whole file in one read.
  virtual Bytes readAll(const std::string& path) = 0;
  // The whole file's bytes, read into uncleared memory or mapped; size is its length.
  virtual RawBytes readAllRaw(const std::string& path, std::size_t& size);
  // Whether a mapped image of a file (from readAllRaw) keeps the file from
  // being cut short or replaced by a rename for as long as it is held, as on
  // Windows. The engine then lets go of such an image around those changes.
  virtual bool mappingPinsFile() const;
  // Makes the directory's entries (a rename, a new file) durable.
  virtual void syncDirectory(const std::string& path);
  // Write-only, appending; the file is created when missing.
  virtual std::unique_ptr<WritableFile> openAppend(const std::string& path) = 0;
  // Write-only; created, or emptied if present.
  virtual std::unique_ptr<WritableFile> openTruncate(const std::string& path) = 0;
  // Write-only; fails with EEXIST when the file exists.
  virtual std::unique_ptr<WritableFile> createNew(const std::string& path) = 0;
  virtual std::unique_ptr<ReadableFile> openRead(const std::string& path) = 0;
  // Opens the lock file for writing (created, or emptied if present) and
  // takes an exclusive lock over it without waiting. When another process
  // holds it, throws std::system_error with EWOULDBLOCK/EAGAIN (on Windows
  // ERROR_LOCK_VIOLATION).
  virtual std::unique_ptr<FileLock> lockExclusive(const std::string& path) = 0;

  // The real file system of the platform.
  static std::shared_ptr<FileSystem> real();
  static char separator();
};

// Syncs a directory so that its entries are on the disk.
void syncDirectoryEntries(const std::string& path);

// True when the error is the one a non-waiting lock gives while another
// process holds the lock.
bool isLockHeldError(const std::exception& e);

// An errno value of the C runtime as an error code that compares equal to
// its std::errc. On Windows the system category holds the system's own error
// numbers, which overlap errno's (EEXIST is ERROR_NOT_SAME_DEVICE there), so
// errno values go in the generic category.
std::error_code errnoCode(int err);

// Paths are UTF-8 text throughout the store. These turn such text into a
// path of the platform and back; on Windows through UTF-16, never through the
// ANSI code page, so that any folder name is found.
std::filesystem::path pathFromUtf8(const std::string& utf8);
std::string pathToUtf8(const std::filesystem::path& path);

}  // namespace norv
