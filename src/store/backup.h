// Backups of a store directory and their restore.
//
// A backup is one folder, "Tillvane backup YYYY-MM-DD HHMM" (local time),
// holding a compacted copy of every box file (only live frames) and a small
// manifest, written last, that names each file with its entries, size and
// CRC-32. The folder is built under a name ending in ".partial" and renamed
// once complete, so a folder with the final name and a manifest is always
// whole; a ".partial" one is the leftover of a backup that did not finish.
//
// A restore switches a store directory over to a backup's files through a
// journal beside the boxes: the files are staged as NAME.norv.restore, the
// journal is made durable (from that moment the restore counts as done),
// then the live files are moved aside into a folder of their own and the
// staged ones take their names. finishPendingRestore, called before any box
// is opened, completes that switch, or throws away staged files that no
// journal claims; so an interruption leaves the old data or the new.
//
// Everything here goes through the FileSystem seam except listing folders.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/file_system.h"
#include "store/norv.h"

namespace norv {

// A backup that cannot be made, checked or restored; the message says why
// in words for the shop owner.
class BackupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BackupFile {
  std::string name;  // file name in the backup folder, e.g. "bbills.norv"
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;  // CRC-32 of the whole file
  // Adler-32 of the whole file. The CRC-32 alone cannot tell a frame from
  // another valid frame of the same length: a run of bytes followed by its
  // own CRC-32 leaves the CRC register where any other such run would.
  std::uint32_t adler = 1;
};

// Why a backup was made, when not as one of the regular ones: kept in the
// manifest's "reason" line, which older programs pass over.
inline constexpr const char* kBeforeRestore = "before-restore";

struct BackupManifest {
  std::string time;     // UTC, "2026-12-16T21:30:05Z"
  std::string version;  // of the program that made it
  std::vector<BackupFile> files;
  std::string reason{};  // empty, or kBeforeRestore: the data a restore replaced
  const BackupFile* find(const std::string& name) const;
};

inline constexpr const char* kManifestName = "manifest.txt";
inline constexpr const char* kPartialSuffix = ".partial";
inline constexpr const char* kRestoreJournal = "restore.journal";
inline constexpr const char* kStagedSuffix = ".restore";

// "Tillvane backup 2026-12-16 2130" for that local time.
std::string backupFolderName(std::time_t when);
// The time a backup folder's name gives (local time), or nothing for a
// name that is not one.
std::optional<std::time_t> backupFolderTime(const std::string& folderName);

std::string formatManifest(const BackupManifest& m);
// Throws BackupError for text that is not a manifest.
BackupManifest parseManifest(const std::string& text);

// Copies the live frames among the first `end` bytes of `source` to
// `dest`: written to dest + ".tmp", synced, read back and checked frame by
// frame, then renamed to dest. A frame that fails its checksum is an error,
// or, with stopAtDamage, where the copy ends (the file's damaged tail, as
// an open would cut it off).
BackupFile copyLiveFrames(FileSystem& fs, ReadableFile& source, std::uint64_t end, const std::string& dest,
                          bool stopAtDamage);

struct BackupOptions {
  std::string parent;   // the folder that holds the backups
  std::string version;  // written into the manifest
  std::time_t when = 0;
  std::string reason{};  // written into the manifest when not empty
};

// A backup of open boxes, made while they stay in use. Each box's worker
// marks the end of its file behind the writes queued before this call, so
// the backup holds every write started before it and none after; a thread of
// the backup's own then copies the files up to those ends and writes the
// manifest. Completes on the owner thread with the folder's path, or fails
// with the reason (the partial folder is removed then). The boxes stay
// untouched either way; none is compacted while the backup reads it.
Completion<std::string> backupOpenBoxes(const std::vector<std::shared_ptr<Box>>& boxes, std::shared_ptr<FileSystem> fs,
                                        BackupOptions options);

// A backup of the box files of a store directory whose boxes are not open
// (the command-line tool). Refuses while another process holds a box.
std::string backupClosedBoxes(FileSystem& fs, const std::string& dir, const BackupOptions& options);

// Checks every file named in the backup's manifest: its size, its CRC-32
// and that it is a whole sequence of frames with that many entries. Returns
// the manifest; throws BackupError with the first fault found.
BackupManifest verifyBackup(FileSystem& fs, const std::string& folder);

struct BackupListing {
  std::string path;
  std::string folderName;
  std::time_t time = 0;
  BackupManifest manifest;
};
// The complete backups in parent (final name and a readable manifest),
// newest first. Their files are not checked.
std::vector<BackupListing> listBackups(FileSystem& fs, const std::string& parent);

// listBackups on a thread of its own (a backup folder may be a slow or
// missing network share), completing on the owner thread of `box`, an open
// box of the program. A folder that cannot be read lists nothing.
Completion<std::vector<BackupListing>> listBackupsOffThread(const std::shared_ptr<Box>& box,
                                                            std::shared_ptr<FileSystem> fs, std::string parent);
// Deletes the backups in parent beyond the newest of each of the last 7
// days that have one and of each of the last 4 weeks (Monday to Sunday) that
// have one, and leftovers of unfinished backups. A backup of the data a
// restore replaced takes no day of its own and stays as long as its day is
// among those 7, so that a backup later that day does not remove it.
// Returns the folders removed.
std::vector<std::string> pruneBackups(FileSystem& fs, const std::string& parent);

// Checks the backup, then stages its files in dir and writes the journal.
// The live files are not touched: finishPendingRestore switches over. The
// caller holds the boxes' locks or knows the boxes to be closed.
void stageRestore(FileSystem& fs, const std::string& backupFolder, const std::string& dir, std::time_t now);

// Whether a restore is staged in dir: its journal is written, so the
// switch-over happens (or is finished) before any box is next opened.
bool restoreStaged(FileSystem& fs, const std::string& dir);
// Completes a restore that a journal in dir names, or removes staged files
// that no journal names. Call before any box of dir is opened. Returns
// whether a restore was completed.
bool finishPendingRestore(FileSystem& fs, const std::string& dir);

// The whole restore of a store directory whose boxes are closed: takes the
// boxes' locks (refusing while the program holds them), keeps the current
// data as a backup in the backup's own parent folder (marked as made before
// a restore), stages, switches.
// Returns the path of that backup of the current data (empty when dir
// held no boxes). The old files themselves are moved aside whole into
// "Tillvane data before restore ..." in dir.
std::string restoreClosedBoxes(FileSystem& fs, const std::string& backupFolder, const std::string& dir,
                               const BackupOptions& keep);

}  // namespace norv
