/*
 * Decides when the daily backup is due, runs it asynchronously through norv::backupOpenBoxes, and
 * records the outcome. Success is stored in the configs, and failure in lastFailure_ and
 * lastError_. Every outcome is announced to each finished_ callback. running_ keeps two backups
 * from overlapping, and lastFailure_ holds off retries for kRetrySecs. catchUpWithFolder adopts a
 * newer backup time found in the folder.
 */
#include "db/backup_service.h"

#include "store/backup.h"

// A null file system falls back to the real one.
BackupService::BackupService(std::vector<std::shared_ptr<norv::Box>> boxes, BackupConfigs& configs,
                             std::shared_ptr<norv::FileSystem> fs)
    : boxes_(std::move(boxes)), configs_(configs), fs_(fs ? std::move(fs) : norv::FileSystem::real()) {}

const char* BackupService::programVersion() { return TILLVANE_VERSION; }

// For example, with a backup time of 22:00, a call at 22:05 is due if the last backup is older
// than today's 22:00 and no failure happened within kRetrySecs.
bool BackupService::due(const QDateTime& now) const {
  if (running_ || configs_.backupFolder().isEmpty()) return false;
  const QDateTime todays(now.date(), configs_.backupTime());
  if (now < todays) return false;
  const QDateTime last = configs_.lastBackupAt();
  if (last.isValid() && last >= todays) return false;
  return !lastFailure_.isValid() || lastFailure_.secsTo(now) >= kRetrySecs;
}

// Unlike due(), this ignores running_. With a folder set, a till that has never backed up counts
// as overdue.
bool BackupService::overdue(const QDateTime& now) const {
  if (configs_.backupFolder().isEmpty()) return false;
  const QDateTime last = configs_.lastBackupAt();
  return !last.isValid() || last.secsTo(now) > kOverdueSecs;
}

norv::Completion<std::string> BackupService::backupNow(const QDateTime& now, const std::string& reason) {
  norv::Completion<std::string> result;
  const QString folder = configs_.backupFolder();
  // The refusal is returned as an already failed completion rather than thrown.
  if (folder.isEmpty() || running_) {
    result.fail(std::make_exception_ptr(
        norv::BackupError(running_ ? "A backup is already running" : "No backup folder has been chosen")));
    return result;
  }
  running_ = true;
  auto made = norv::backupOpenBoxes(boxes_, fs_,
                                    norv::BackupOptions{folder.toStdString(), TILLVANE_VERSION,
                                                        static_cast<std::time_t>(now.toSecsSinceEpoch()), reason});
  // running_ is cleared first, so the callbacks below already see no backup running.
  made.then([this, made, result, now, folder] {
    running_ = false;
    if (auto err = made.error()) {
      lastFailure_ = now;
      try {
        std::rethrow_exception(err);
      } catch (const std::exception& e) {
        lastError_ = QString::fromStdString(e.what());
      }
      // Listeners are told before the result fails or completes, on both paths.
      for (const auto& fn : finished_) fn();
      result.fail(err);
      return;
    }
    lastFailure_ = QDateTime();
    lastError_.clear();
    // The time recorded is the `now` passed in, not the moment the backup finished.
    configs_.lastBackupAt(now);
    try {
      norv::pruneBackups(*fs_, folder.toStdString());
    } catch (...) {
      // Old backups stay until the next prune; the new one is made.
    }
    for (const auto& fn : finished_) fn();
    result.complete(made.wait());
  });
  return result;
}

norv::Completion<bool> BackupService::catchUpWithFolder() {
  norv::Completion<bool> moved;
  const QString folder = configs_.backupFolder();
  if (folder.isEmpty() || boxes_.empty()) {
    moved.complete(false);
    return moved;
  }
  auto listed = norv::listBackupsOffThread(boxes_.front(), fs_, folder.toStdString());
  // The shared alive flag makes a late listing do nothing once it is false. The folder comparison
  // drops a listing made for a folder that has since been changed.
  listed.then([this, listed, moved, alive = alive_, folder] {
    if (!*alive || listed.error() || listed.wait().empty() || configs_.backupFolder() != folder) {
      moved.complete(false);
      return;
    }
    // The first listed backup is taken as the newest, and its manifest time is parsed as an ISO
    // date.
    const QDateTime newest =
        QDateTime::fromString(QString::fromStdString(listed.wait().front().manifest.time), Qt::ISODate);
    const QDateTime last = configs_.lastBackupAt();
    // The recorded time only ever moves forward; an equal or older backup changes nothing.
    if (!newest.isValid() || (last.isValid() && last >= newest)) {
      moved.complete(false);
      return;
    }
    configs_.lastBackupAt(newest);
    for (const auto& fn : finished_) fn();
    moved.complete(true);
  });
  return moved;
}
