#include "store/backup.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory_resource>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "store/adler32.h"
#include "store/box_impl.h"
#include "store/crc32.h"
#include "store/frame.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace norv {

namespace {

// Lets the till's own threads go first on a busy processor: a backup made
// while the shop works may take longer, a sale may not. Best effort.
void yieldToTheTill() {
#ifdef _WIN32
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(__linux__)
  // Linux gives each thread a nice value of its own.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}

std::string join(const std::string& dir, const std::string& name) { return dir + FileSystem::separator() + name; }

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

std::tm localTm(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return tm;
}

std::string utcText(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &t);
#else
  gmtime_r(&t, &tm);
#endif
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Reads a file front to back through a window of at least kBufferSize bytes.
class Window {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
  explicit Window(ReadableFile& file) : file_(file) {}
  // The n bytes at offset, or nullptr when the file ends first.
  const std::uint8_t* at(std::uint64_t offset, std::size_t n) {
    if (offset < start_ || offset + n > start_ + window_.size()) {
      window_.resize(std::max(kBufferSize, n));
      std::size_t got = 0;
      while (got < window_.size()) {
        const std::size_t r = file_.readAt(offset + got, window_.data() + got, window_.size() - got);
        if (r == 0) break;
        got += r;
      }
      window_.resize(got);
      start_ = offset;
      if (window_.size() < n) return nullptr;
    }
    return window_.data() + (offset - start_);
  }

 private:
  ReadableFile& file_;
  Bytes window_;
  std::uint64_t start_ = 0;
};

bool frameCrcHolds(const std::uint8_t* f, std::uint32_t length) {
  return Crc32::compute(f, 0, length - kFrameCrcBytes) == le32(f + length - kFrameCrcBytes);
}

// A whole frame at pos within end, its checksum checked unless checkCrc is
// off (then only its length and key are read): its length, or 0.
std::uint32_t checkedFrame(Window& w, std::uint64_t pos, std::uint64_t end, std::size_t& keyEnd, bool checkCrc = true) {
  if (end - pos < kMinFrameLength) return 0;
  const std::uint8_t* head = w.at(pos, kFrameLengthBytes);
  if (!head) return 0;
  const std::uint32_t length = le32(head);
  if (length < kMinFrameLength || length > end - pos) return 0;
  const std::uint8_t* f = w.at(pos, length);
  if (!f) return 0;
  if (checkCrc && !frameCrcHolds(f, length)) return 0;
  if (length < kFrameLengthBytes + 1 + kFrameCrcBytes + 1) return 0;
  if (f[4] == kKeyTypeInt) {
    keyEnd = 9;
  } else if (f[4] == kKeyTypeString) {
    keyEnd = 6 + std::size_t{f[5]};
  } else {
    return 0;
  }
  if (keyEnd + kFrameCrcBytes > length) return 0;
  return length;
}

std::string fileNameOf(const std::string& path) {
  const auto at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

// The running size and checksums of a file's bytes.
struct Sums {
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint32_t adler = 1;
  void add(const std::uint8_t* p, std::size_t n) {
    crc = Crc32::update(crc, p, n);
    adler = Adler32::update(adler, p, n);
    size += n;
  }
};

// Appends through a fixed buffer, summing the bytes as they go out. It
// syncs every kSyncEvery bytes, so that the disk writes while the copy goes
// on and the last sync (and any sale's sync queued behind it) does not wait
// for the whole file.
class SummingWriter {
 public:
  static constexpr std::uint64_t kSyncEvery = std::uint64_t{64} << 20;
  explicit SummingWriter(WritableFile& out) : out_(out) { buffer_.reserve(Window::kBufferSize * 2); }
  void put(const std::uint8_t* p, std::size_t n) {
    buffer_.insert(buffer_.end(), p, p + n);
    if (buffer_.size() >= Window::kBufferSize) drain();
  }
  // Everything written and synced.
  const Sums& finish() {
    drain();
    out_.sync();
    return sums_;
  }

 private:
  void drain() {
    if (buffer_.empty()) return;
    out_.append(buffer_.data(), buffer_.size());
    sums_.add(buffer_.data(), buffer_.size());
    buffer_.clear();
    if (sums_.size - syncedAt_ >= kSyncEvery) {
      out_.sync();
      syncedAt_ = sums_.size;
    }
  }
  WritableFile& out_;
  Bytes buffer_;
  Sums sums_;
  std::uint64_t syncedAt_ = 0;
};

void closeQuietly(WritableFile& out) {
  try {
    out.close();
  } catch (...) {
  }
}

// A live frame of a box file.
struct Span {
  std::uint64_t offset;
  std::uint32_t length;
};

// Reads back a copy that was just written, front to back: every frame whole
// and matching its checksum, as many frames as went out, and the file's size
// and CRC those of the bytes written. A disk that loses or changes what it
// was given is caught here. (The frames were checked against their checksums
// as they were copied, so the box file itself is not read again.)
void checkCopy(FileSystem& fs, const std::string& path, const BackupFile& wrote) {
  auto failing = [&](const std::string& how) {
    return BackupError("The copy of " + wrote.name + " did not read back " + how + "; the backup disk may be failing");
  };
  auto in = fs.openRead(path);
  Window w(*in);
  std::uint64_t pos = 0, frames = 0;
  std::uint32_t crc = 0;
  while (pos < wrote.size) {
    std::size_t keyEnd = 0;
    const std::uint32_t length = checkedFrame(w, pos, wrote.size, keyEnd);
    if (length == 0) throw failing("correctly at byte " + std::to_string(pos));
    crc = Crc32::update(crc, w.at(pos, length), length);
    pos += length;
    ++frames;
  }
  std::uint8_t extra = 0;
  if (in->readAt(pos, &extra, 1) != 0 || frames != wrote.entries || crc != wrote.crc) throw failing("as written");
  in->close();
}

// Walks a backup's file front to back through a fixed window: every frame
// whole and checksummed, the frames counted and the bytes summed; with
// `copy`, each checked frame is appended there too (and the sums are those
// of the bytes written). Throws BackupError when the file does not match
// its manifest entry.
void walkBackupFile(FileSystem& fs, const std::string& path, const BackupFile& f, WritableFile* copy) {
  auto in = fs.openRead(path);
  Window w(*in);
  std::optional<SummingWriter> out;
  if (copy) out.emplace(*copy);
  Sums sums;
  std::uint64_t pos = 0, frames = 0;
  while (pos < f.size) {
    std::size_t keyEnd = 0;
    const std::uint32_t length = checkedFrame(w, pos, f.size, keyEnd);
    if (length == 0) {
      throw BackupError("The backup's file " + f.name + " is damaged at byte " + std::to_string(pos));
    }
    const std::uint8_t* p = w.at(pos, length);
    out ? out->put(p, length) : sums.add(p, length);
    pos += length;
    ++frames;
  }
  std::uint8_t extra = 0;
  if (in->readAt(pos, &extra, 1) != 0) {
    throw BackupError("The backup's file " + f.name + " changed while it was read");
  }
  in->close();
  if (out) sums = out->finish();
  if (sums.crc != f.crc || sums.adler != f.adler) {
    throw BackupError("The backup's file " + f.name + " was changed after the backup was made");
  }
  if (frames != f.entries) {
    throw BackupError("The backup's file " + f.name + " holds " + std::to_string(frames) + " entries, not the " +
                      std::to_string(f.entries) + " its manifest gives");
  }
}

void removeQuietly(FileSystem& fs, const std::string& path) {
  try {
    if (fs.exists(path)) fs.remove(path);
  } catch (...) {
  }
}

void removeTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(pathFromUtf8(path), ec);
}

std::vector<std::string> folderEntries(const std::string& dir, bool directories) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(pathFromUtf8(dir), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ec2;
    if (it->is_directory(ec2) != directories) continue;
    names.push_back(pathToUtf8(it->path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

void writeWholeFile(FileSystem& fs, const std::string& path, const std::string& text) {
  auto out = fs.openTruncate(path);
  try {
    out->append(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    out->sync();
    out->close();
  } catch (...) {
    try {
      out->close();
    } catch (...) {
    }
    throw;
  }
}

// A new folder under parent for a backup made at `when`: the final name
// (with " (2)" and so on when taken) and the name it is built under.
struct NewFolder {
  std::string partial;
  std::string final;
};

NewFolder makeBackupFolder(FileSystem& fs, const BackupOptions& o) {
  if (!fs.exists(o.parent)) {
    throw BackupError("The backup folder " + o.parent + " cannot be found (is the drive connected?)");
  }
  const std::string base = join(o.parent, backupFolderName(o.when));
  for (int n = 1; n < 100; ++n) {
    const std::string final = n == 1 ? base : base + " (" + std::to_string(n) + ")";
    const std::string partial = final + kPartialSuffix;
    if (fs.exists(final) || fs.exists(partial)) continue;
    fs.createDirectories(partial);
    return NewFolder{partial, final};
  }
  throw BackupError("Too many backups made in the same minute in " + o.parent);
}

// The manifest goes in last: a folder is complete exactly when it is there
// under the folder's final name.
void finishBackupFolder(FileSystem& fs, const NewFolder& folder, const BackupOptions& o,
                        std::vector<BackupFile> files) {
  BackupManifest m;
  m.time = utcText(o.when);
  m.version = o.version;
  m.reason = o.reason;
  m.files = std::move(files);
  writeWholeFile(fs, join(folder.partial, kManifestName), formatManifest(m));
  fs.syncDirectory(folder.partial);
  fs.rename(folder.partial, folder.final);
  try {
    fs.syncDirectory(o.parent);
  } catch (...) {
    // Not known to be on the disk: the backup counts as failed, so it goes.
    removeTree(folder.final);
    throw;
  }
}

// The box files of a store directory: NAME.norv, or the compaction file
// alone, which an open would take for the box file.
struct DirBox {
  std::string file;    // "bmain.norv"
  std::string source;  // path to read
};

std::vector<DirBox> boxesIn(FileSystem& fs, const std::string& dir) {
  std::vector<DirBox> boxes;
  std::set<std::string> seen;
  for (const auto& name : folderEntries(dir, false)) {
    if (endsWith(name, ".norv")) {
      seen.insert(name);
      boxes.push_back(DirBox{name, join(dir, name)});
    }
  }
  for (const auto& name : folderEntries(dir, false)) {
    if (endsWith(name, ".norvc")) {
      const std::string box = name.substr(0, name.size() - 1);
      if (!seen.count(box) && fs.exists(join(dir, name))) boxes.push_back(DirBox{box, join(dir, name)});
    }
  }
  return boxes;
}

std::string boxNameOf(const std::string& file) { return file.substr(0, file.size() - 5); }

// The locks of the named boxes of dir, all or none.
std::vector<std::unique_ptr<FileLock>> lockBoxes(FileSystem& fs, const std::string& dir,
                                                 const std::vector<std::string>& files) {
  std::vector<std::unique_ptr<FileLock>> locks;
  for (const auto& f : files) {
    try {
      locks.push_back(fs.lockExclusive(join(dir, boxNameOf(f) + ".lock")));
    } catch (const std::exception& e) {
      for (auto& l : locks) l->release(false);
      if (isLockHeldError(e)) {
        throw BackupError("The boxes in " + dir + " are in use by another program (is Tillvane running?)");
      }
      throw;
    }
  }
  return locks;
}

void releaseLocks(std::vector<std::unique_ptr<FileLock>>& locks) {
  for (auto& l : locks) {
    try {
      l->release(false);
    } catch (...) {
    }
  }
  locks.clear();
}

std::string backupBoxFiles(FileSystem& fs, const std::vector<DirBox>& boxes, const BackupOptions& o) {
  const NewFolder folder = makeBackupFolder(fs, o);
  try {
    std::vector<BackupFile> files;
    for (const auto& b : boxes) {
      auto in = fs.openRead(b.source);
      const std::uint64_t end = fs.size(b.source);
      files.push_back(copyLiveFrames(fs, *in, end, join(folder.partial, b.file), true));
      in->close();
    }
    finishBackupFolder(fs, folder, o, std::move(files));
  } catch (...) {
    removeTree(folder.partial);
    throw;
  }
  return folder.final;
}

struct Journal {
  std::string keep;                 // folder in dir that takes the old files
  std::vector<std::string> put;     // box files coming from the backup
  std::vector<std::string> retire;  // live box files the backup does not have
};

std::string formatJournal(const Journal& j) {
  std::string s = "Tillvane restore 1\nkeep " + j.keep + "\n";
  for (const auto& f : j.put) s += "put " + f + "\n";
  for (const auto& f : j.retire) s += "retire " + f + "\n";
  return s;
}

bool isPlainFileName(const std::string& n) {
  return !n.empty() && n != "." && n != ".." && n.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

Journal parseJournal(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  Journal j;
  if (!std::getline(in, line) || line != "Tillvane restore 1") throw BackupError("The restore journal is not readable");
  while (std::getline(in, line)) {
    const auto sp = line.find(' ');
    if (sp == std::string::npos) continue;
    const std::string word = line.substr(0, sp), rest = line.substr(sp + 1);
    if (!isPlainFileName(rest)) throw BackupError("The restore journal is not readable");
    if (word == "keep") j.keep = rest;
    else if (word == "put") j.put.push_back(rest);
    else if (word == "retire") j.retire.push_back(rest);
  }
  if (j.keep.empty()) throw BackupError("The restore journal is not readable");
  return j;
}

// The switch itself, idempotent: run again after an interruption it picks
// up where it stopped. Each live file is moved aside before its staged
// replacement takes its name; a leftover compaction file goes aside too, so
// no open can bring old data back.
void switchOver(FileSystem& fs, const std::string& dir, const Journal& j) {
  const std::string keep = join(dir, j.keep);
  bool kept = false;
  auto moveAside = [&](const std::string& name) {
    const std::string p = join(dir, name);
    if (!fs.exists(p)) return;
    if (!kept) fs.createDirectories(keep);
    kept = true;
    fs.rename(p, join(keep, name));
  };
  for (const auto& f : j.put) {
    const std::string staged = join(dir, f + kStagedSuffix);
    if (!fs.exists(staged)) continue;  // switched before the interruption
    moveAside(f + "c");
    moveAside(f);
    fs.rename(staged, join(dir, f));
  }
  for (const auto& f : j.retire) {
    moveAside(f + "c");
    moveAside(f);
  }
  if (kept) fs.syncDirectory(keep);
  fs.syncDirectory(dir);
  fs.remove(join(dir, kRestoreJournal));
  fs.syncDirectory(dir);
}

std::vector<std::string> journalBoxes(const Journal& j) {
  std::vector<std::string> all = j.put;
  all.insert(all.end(), j.retire.begin(), j.retire.end());
  return all;
}

// Removes what a restore that never reached its journal left behind.
void dropStaged(FileSystem& fs, const std::string& dir) {
  for (const auto& name : folderEntries(dir, false)) {
    if (endsWith(name, std::string(".norv") + kStagedSuffix)) fs.remove(join(dir, name));
  }
  removeQuietly(fs, join(dir, std::string(kRestoreJournal) + ".tmp"));
}

void dropStagedUnlessJournal(FileSystem& fs, const std::string& dir) {
  if (restoreStaged(fs, dir)) return;
  try {
    dropStaged(fs, dir);
  } catch (...) {
  }
}

BackupManifest readManifest(FileSystem& fs, const std::string& folder) {
  const std::string manifestPath = join(folder, kManifestName);
  if (!fs.exists(manifestPath)) {
    throw BackupError("The backup " + folder + " is not complete (it has no manifest)");
  }
  const Bytes text = fs.readAll(manifestPath);
  return parseManifest(std::string(text.begin(), text.end()));
}

void checkBackupFileSize(FileSystem& fs, const std::string& folder, const BackupFile& f) {
  const std::string path = join(folder, f.name);
  if (!fs.exists(path)) throw BackupError("The backup lacks its file " + f.name);
  const std::uint64_t size = fs.size(path);
  if (size != f.size) {
    throw BackupError("The backup's file " + f.name + " has " + std::to_string(size) + " bytes, not the " +
                      std::to_string(f.size) + " its manifest gives");
  }
}

// Copies the backup's files beside the live ones as NAME.norv.restore,
// checking each completely as it is copied (frames, entries, size and
// checksums against the manifest), so the files staged are exactly the ones
// checked. Returns the journal that would switch over to them; on failure
// the staged files are removed again.
Journal stageFiles(FileSystem& fs, const std::string& backupFolder, const std::string& dir, std::time_t now) {
  const BackupManifest m = readManifest(fs, backupFolder);
  for (const auto& f : m.files) checkBackupFileSize(fs, backupFolder, f);
  dropStaged(fs, dir);
  Journal j;
  j.keep = "Tillvane data before restore " + backupFolderName(now).substr(std::strlen("Tillvane backup "));
  std::set<std::string> incoming;
  try {
    for (const auto& f : m.files) {
      auto out = fs.openTruncate(join(dir, f.name + kStagedSuffix));
      try {
        walkBackupFile(fs, join(backupFolder, f.name), f, out.get());
        out->close();
      } catch (...) {
        closeQuietly(*out);
        throw;
      }
      j.put.push_back(f.name);
      incoming.insert(f.name);
    }
    for (const auto& b : boxesIn(fs, dir))
      if (!incoming.count(b.file)) j.retire.push_back(b.file);
    fs.syncDirectory(dir);
  } catch (...) {
    try {
      dropStaged(fs, dir);
    } catch (...) {
    }
    throw;
  }
  return j;
}

// The journal is the moment of decision: once its name is on the disk the
// restore is carried through; before, the staged files are dropped.
void writeJournal(FileSystem& fs, const std::string& dir, const Journal& j) {
  const std::string tmp = join(dir, std::string(kRestoreJournal) + ".tmp");
  writeWholeFile(fs, tmp, formatJournal(j));
  fs.rename(tmp, join(dir, kRestoreJournal));
  fs.syncDirectory(dir);
}

}  // namespace

const BackupFile* BackupManifest::find(const std::string& name) const {
  for (const auto& f : files)
    if (f.name == name) return &f;
  return nullptr;
}

std::string backupFolderName(std::time_t when) {
  const std::tm tm = localTm(when);
  char buf[64];
  std::snprintf(buf, sizeof buf, "Tillvane backup %04d-%02d-%02d %02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min);
  return buf;
}

std::optional<std::time_t> backupFolderTime(const std::string& name) {
  static const std::string prefix = "Tillvane backup ";
  if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  const std::string rest = name.substr(prefix.size());
  int y = 0, mo = 0, d = 0, hh = 0, mm = 0, n = 0;
  char tail[8] = {};
  // "YYYY-MM-DD HHMM", optionally " (N)".
  if (rest.size() < 15 || std::sscanf(rest.c_str(), "%4d-%2d-%2d %2d%2d", &y, &mo, &d, &hh, &mm) != 5) {
    return std::nullopt;
  }
  if (rest[4] != '-' || rest[7] != '-' || rest[10] != ' ') return std::nullopt;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 13u, 14u})
    if (rest[i] < '0' || rest[i] > '9') return std::nullopt;
  if (rest.size() > 15 && (std::sscanf(rest.c_str() + 15, " (%d%1[)]", &n, tail) != 2 || rest.back() != ')' || n < 2)) {
    return std::nullopt;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || hh > 23 || mm > 59) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = hh;
  tm.tm_min = mm;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

std::string formatManifest(const BackupManifest& m) {
  std::string s = "Tillvane backup manifest 1\n";
  s += "time " + m.time + "\n";
  s += "version " + m.version + "\n";
  if (!m.reason.empty()) s += "reason " + m.reason + "\n";
  for (const auto& f : m.files) {
    char sums[40];
    std::snprintf(sums, sizeof sums, " crc32 %08x adler32 %08x", static_cast<unsigned>(f.crc),
                  static_cast<unsigned>(f.adler));
    s += "file " + f.name + " entries " + std::to_string(f.entries) + " size " + std::to_string(f.size) + sums + "\n";
  }
  return s;
}

BackupManifest parseManifest(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  BackupManifest m;
  const BackupError bad("The backup's manifest is not readable");
  if (!std::getline(in, line) || line != "Tillvane backup manifest 1") throw bad;
  while (std::getline(in, line)) {
    if (line.compare(0, 5, "time ") == 0) {
      m.time = line.substr(5);
    } else if (line.compare(0, 8, "version ") == 0) {
      m.version = line.substr(8);
    } else if (line.compare(0, 7, "reason ") == 0) {
      m.reason = line.substr(7);
    } else if (line.compare(0, 5, "file ") == 0) {
      std::istringstream f(line.substr(5));
      BackupFile b;
      std::string w1, w2, w3, w4, crc, adler;
      auto hex = [](const std::string& h) {
        return h.size() == 8 && h.find_first_not_of("0123456789abcdef") == std::string::npos;
      };
      if (!(f >> b.name >> w1 >> b.entries >> w2 >> b.size >> w3 >> crc >> w4 >> adler) || w1 != "entries" ||
          w2 != "size" || w3 != "crc32" || w4 != "adler32" || !hex(crc) || !hex(adler) || !isPlainFileName(b.name)) {
        throw bad;
      }
      b.crc = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16));
      b.adler = static_cast<std::uint32_t>(std::stoul(adler, nullptr, 16));
      m.files.push_back(b);
    }
  }
  if (m.time.empty() || m.files.empty()) throw bad;
  return m;
}

BackupFile copyLiveFrames(FileSystem& fs, ReadableFile& source, std::uint64_t end, const std::string& dest,
                          bool stopAtDamage) {
  BackupFile result;
  result.name = fileNameOf(dest);
  // First the live frames: a key's last put, unless a deletion follows it.
  // Only lengths and keys are read (and, to find a damaged tail, checksums);
  // nothing is decoded. The frames copied have their checksums checked as
  // they are copied.
  std::vector<Span> live;
  {
    // Keys from one pool, freed at once: a box of bills has hundreds of
    // thousands of them.
    std::pmr::monotonic_buffer_resource pool;
    std::pmr::unordered_map<std::pmr::string, std::size_t> slotOf(&pool);
    slotOf.reserve(static_cast<std::size_t>(end / 1024));
    Window w(source);
    std::uint64_t pos = 0;
    std::pmr::string key(&pool);
    while (pos < end) {
      std::size_t keyEnd = 0;
      const std::uint32_t length = checkedFrame(w, pos, end, keyEnd, stopAtDamage);
      if (length == 0) {
        if (stopAtDamage) break;  // what an open would cut off
        throw BackupError("The box file " + result.name + " is damaged at byte " + std::to_string(pos));
      }
      const std::uint8_t* f = w.at(pos, length);
      key.assign(reinterpret_cast<const char*>(f + 4), keyEnd - 4);
      const bool deletion = keyEnd + kFrameCrcBytes == length;
      auto it = slotOf.find(key);
      if (it != slotOf.end()) live[it->second].length = 0;
      if (deletion) {
        if (it != slotOf.end()) slotOf.erase(it);
      } else if (it != slotOf.end()) {
        it->second = live.size();
        live.push_back(Span{pos, length});
      } else {
        slotOf.emplace(key, live.size());
        live.push_back(Span{pos, length});
      }
      pos += length;
    }
  }

  const std::string tmp = dest + ".tmp";
  try {
    auto out = fs.openTruncate(tmp);
    try {
      Window w(source);
      SummingWriter writer(*out);
      for (const auto& s : live) {
        if (s.length == 0) continue;
        const std::uint8_t* p = w.at(s.offset, s.length);
        if (!p) throw BackupError("The box file " + result.name + " changed while it was copied");
        if (!stopAtDamage && !frameCrcHolds(p, s.length)) {
          throw BackupError("The box file " + result.name + " is damaged at byte " + std::to_string(s.offset));
        }
        writer.put(p, s.length);
        ++result.entries;
      }
      const Sums& sums = writer.finish();
      result.size = sums.size;
      result.crc = sums.crc;
      result.adler = sums.adler;
      out->close();
    } catch (...) {
      closeQuietly(*out);
      throw;
    }
    checkCopy(fs, tmp, result);
    fs.rename(tmp, dest);
  } catch (...) {
    removeQuietly(fs, tmp);
    throw;
  }
  return result;
}

Completion<std::string> backupOpenBoxes(const std::vector<std::shared_ptr<Box>>& boxes, std::shared_ptr<FileSystem> fs,
                                        BackupOptions options) {
  Completion<std::string> result;
  std::vector<std::shared_ptr<BoxBaseImpl>> impls;
  for (const auto& b : boxes) {
    auto impl = std::dynamic_pointer_cast<BoxBaseImpl>(b);
    if (!impl || !impl->isOpen()) {
      result.fail(std::make_exception_ptr(BackupError("A box to back up is not open")));
      return result;
    }
    impls.push_back(std::move(impl));
  }
  if (impls.empty()) {
    result.fail(std::make_exception_ptr(BackupError("No boxes to back up")));
    return result;
  }

  // Owner thread. Each box's worker takes its snapshot behind the writes
  // queued before this call; once all are in, a thread of the backup's own
  // copies them (never the owner thread, never the boxes' workers, so
  // neither the till nor its saves wait for the backup disk) and posts the
  // outcome back.
  struct State {
    std::vector<std::shared_ptr<BoxBaseImpl>> boxes;
    std::vector<BoxBaseImpl::Snapshot> snapshots;
    std::size_t arrived = 0;
    std::exception_ptr firstError;
  };
  auto st = std::make_shared<State>();
  st->boxes = impls;
  st->snapshots.resize(impls.size());
  auto release = [st] {
    for (std::size_t i = 0; i < st->boxes.size(); ++i) st->boxes[i]->endSnapshot();
    st->snapshots.clear();
  };
  for (std::size_t i = 0; i < impls.size(); ++i) {
    auto c = impls[i]->snapshot();
    c.then([st, c, i, result, release, fs, options] {
      if (c.error()) {
        if (!st->firstError) st->firstError = c.error();
      } else {
        st->snapshots[i] = c.wait();
      }
      if (++st->arrived < st->boxes.size()) return;
      if (st->firstError) {
        release();
        result.fail(st->firstError);
        return;
      }
      std::vector<std::pair<std::string, BoxBaseImpl::Snapshot>> work;
      for (std::size_t k = 0; k < st->boxes.size(); ++k)
        work.emplace_back(lowerAscii(st->boxes[k]->name()) + ".norv", st->snapshots[k]);
      const PostFn post = st->boxes.front()->poster();
      std::thread([work = std::move(work), fs, options, post, result, release]() mutable {
        yieldToTheTill();
        std::exception_ptr err;
        std::string made;
        try {
          const NewFolder folder = makeBackupFolder(*fs, options);
          try {
            std::vector<BackupFile> files;
            for (const auto& [file, snap] : work)
              files.push_back(copyLiveFrames(*fs, *snap.file, snap.end, join(folder.partial, file), false));
            finishBackupFolder(*fs, folder, options, std::move(files));
            made = folder.final;
          } catch (...) {
            removeTree(folder.partial);
            throw;
          }
        } catch (...) {
          err = std::current_exception();
        }
        for (auto& w : work) {
          try {
            w.second.file->close();
          } catch (...) {
          }
        }
        work.clear();
        post([result, release, err, made] {
          release();
          err ? result.fail(err) : result.complete(made);
        });
      }).detach();
    });
  }
  return result;
}

Completion<std::vector<BackupListing>> listBackupsOffThread(const std::shared_ptr<Box>& box,
                                                            std::shared_ptr<FileSystem> fs, std::string parent) {
  Completion<std::vector<BackupListing>> result;
  auto impl = std::dynamic_pointer_cast<BoxBaseImpl>(box);
  if (!impl || !impl->isOpen()) {
    result.fail(std::make_exception_ptr(BackupError("The box to report to is not open")));
    return result;
  }
  std::thread([fs = std::move(fs), parent = std::move(parent), post = impl->poster(), result] {
    yieldToTheTill();
    std::vector<BackupListing> found;
    try {
      found = listBackups(*fs, parent);
    } catch (...) {
    }
    post([result, found = std::move(found)]() mutable { result.complete(std::move(found)); });
  }).detach();
  return result;
}

std::string backupClosedBoxes(FileSystem& fs, const std::string& dir, const BackupOptions& options) {
  const auto boxes = boxesIn(fs, dir);
  if (boxes.empty()) throw BackupError("There are no box files in " + dir);
  std::vector<std::string> files;
  for (const auto& b : boxes) files.push_back(b.file);
  auto locks = lockBoxes(fs, dir, files);
  try {
    std::string made = backupBoxFiles(fs, boxes, options);
    releaseLocks(locks);
    return made;
  } catch (...) {
    releaseLocks(locks);
    throw;
  }
}

BackupManifest verifyBackup(FileSystem& fs, const std::string& folder) {
  BackupManifest m = readManifest(fs, folder);
  for (const auto& f : m.files) {
    checkBackupFileSize(fs, folder, f);
    walkBackupFile(fs, join(folder, f.name), f, nullptr);
  }
  return m;
}

std::vector<BackupListing> listBackups(FileSystem& fs, const std::string& parent) {
  std::vector<BackupListing> out;
  for (const auto& name : folderEntries(parent, true)) {
    const auto t = backupFolderTime(name);
    if (!t) continue;
    const std::string path = join(parent, name);
    try {
      const std::string manifest = join(path, kManifestName);
      if (!fs.exists(manifest)) continue;
      const Bytes text = fs.readAll(manifest);
      out.push_back(BackupListing{path, name, *t, parseManifest(std::string(text.begin(), text.end()))});
    } catch (...) {
      // Not a backup this program can read: left alone and not listed.
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const BackupListing& a, const BackupListing& b) {
    return a.time != b.time ? a.time > b.time : a.folderName > b.folderName;
  });
  return out;
}

std::vector<std::string> pruneBackups(FileSystem& fs, const std::string& parent) {
  std::vector<std::string> removed;
  const auto all = listBackups(fs, parent);
  std::set<long> days, weeks;
  for (const auto& b : all) {
    std::tm tm = localTm(b.time);
    // Days and weeks counted in local dates: noon of the day keeps daylight
    // saving from moving a date across midnight.
    tm.tm_hour = 12;
    tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    const long day = static_cast<long>(std::mktime(&tm) / 86400);
    const int sinceMonday = (tm.tm_wday + 6) % 7;
    const long week = day - sinceMonday;
    bool keep = false;
    if (b.manifest.reason == kBeforeRestore) {
      // Neither a day's nor a week's backup: it goes once its day is older
      // than the 7 days kept.
      if (days.size() < 7 || days.count(day)) continue;
    } else if (!days.count(day) && days.size() < 7) {
      days.insert(day);
      keep = true;
    }
    if (b.manifest.reason != kBeforeRestore && !weeks.count(week) && weeks.size() < 4) {
      weeks.insert(week);
      keep = true;
    }
    if (keep) continue;
    removeTree(b.path);
    removed.push_back(b.path);
  }
  for (const auto& name : folderEntries(parent, true)) {
    if (endsWith(name, kPartialSuffix) && backupFolderTime(name.substr(0, name.size() - std::strlen(kPartialSuffix)))) {
      removeTree(join(parent, name));
      removed.push_back(join(parent, name));
    }
  }
  return removed;
}

void stageRestore(FileSystem& fs, const std::string& backupFolder, const std::string& dir, std::time_t now) {
  if (restoreStaged(fs, dir)) {
    throw BackupError("A restore is already waiting for Tillvane to start again");
  }
  const Journal j = stageFiles(fs, backupFolder, dir, now);
  try {
    writeJournal(fs, dir, j);
  } catch (...) {
    dropStagedUnlessJournal(fs, dir);
    throw;
  }
}

bool restoreStaged(FileSystem& fs, const std::string& dir) { return fs.exists(join(dir, kRestoreJournal)); }

bool finishPendingRestore(FileSystem& fs, const std::string& dir) {
  if (!fs.exists(dir)) return false;
  const std::string journalPath = join(dir, kRestoreJournal);
  if (!fs.exists(journalPath)) {
    dropStaged(fs, dir);
    return false;
  }
  const Bytes text = fs.readAll(journalPath);
  const Journal j = parseJournal(std::string(text.begin(), text.end()));
  auto locks = lockBoxes(fs, dir, journalBoxes(j));
  try {
    switchOver(fs, dir, j);
  } catch (...) {
    releaseLocks(locks);
    throw;
  }
  releaseLocks(locks);
  return true;
}

std::string restoreClosedBoxes(FileSystem& fs, const std::string& backupFolder, const std::string& dir,
                               const BackupOptions& keep) {
  finishPendingRestore(fs, dir);
  const BackupManifest m = readManifest(fs, backupFolder);
  std::vector<std::string> files;
  for (const auto& b : boxesIn(fs, dir)) files.push_back(b.file);
  for (const auto& f : m.files)
    if (std::find(files.begin(), files.end(), f.name) == files.end()) files.push_back(f.name);
  // A restore refused (the backup fails its check as it is staged) leaves
  // dir as it found it: lock files it made go again.
  std::vector<bool> lockFileWasThere;
  for (const auto& f : files) lockFileWasThere.push_back(fs.exists(join(dir, boxNameOf(f) + ".lock")));
  auto locks = lockBoxes(fs, dir, files);
  auto releaseRefused = [&] {
    for (std::size_t i = 0; i < locks.size(); ++i) {
      try {
        locks[i]->release(!lockFileWasThere[i]);
      } catch (...) {
      }
    }
    locks.clear();
  };
  std::string kept;
  try {
    // The current data as a backup beside the one restored, made on a thread
    // of its own while the backup's files are checked as they are staged; a
    // restore that cannot keep it does not go on. A damaged tail does not
    // stop it (the copy ends where an open would cut), and the switch below
    // moves the old files aside whole as well.
    const auto current = boxesIn(fs, dir);
    std::exception_ptr keepError;
    std::thread keeper;
    if (!current.empty()) {
      keeper = std::thread([&] {
        try {
          BackupOptions before = keep;
          before.reason = kBeforeRestore;
          kept = backupBoxFiles(fs, current, before);
        } catch (...) {
          keepError = std::current_exception();
        }
      });
    }
    Journal j;
    std::exception_ptr stageError;
    try {
      j = stageFiles(fs, backupFolder, dir, keep.when);
    } catch (...) {
      stageError = std::current_exception();
    }
    if (keeper.joinable()) keeper.join();
    try {
      if (stageError) std::rethrow_exception(stageError);
      if (keepError) std::rethrow_exception(keepError);
      writeJournal(fs, dir, j);
    } catch (...) {
      dropStagedUnlessJournal(fs, dir);
      // A kept backup of a restore that does not happen would only confuse.
      if (!kept.empty() && !restoreStaged(fs, dir)) removeTree(kept);
      throw;
    }
    switchOver(fs, dir, j);
  } catch (...) {
    if (restoreStaged(fs, dir)) {
      releaseLocks(locks);
    } else {
      releaseRefused();
    }
    throw;
  }
  releaseLocks(locks);
  return kept;
}

}  // namespace norv
