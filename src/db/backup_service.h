// When and how the program backs up its boxes: once a day at the owner's
// time while it runs, again after a failure once a retry wait has passed, and
// on close. Each backup that succeeds is recorded (lastBackupAt) and the
// backup folder pruned to the last 7 days and 4 weeks.
//
// Owner thread only; the copying itself runs off it (norv::backupOpenBoxes).
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "configs/backup_configs.h"
#include "store/file_system.h"
#include "store/norv.h"

class BackupService {
 public:
  // After a failed backup, the next try waits this long.
  static constexpr qint64 kRetrySecs = 15 * 60;
  // A warning shows once no backup succeeded for this long.
  static constexpr qint64 kOverdueSecs = 2 * 24 * 3600;

  // boxes: every open box of the program; configs must outlive the service.
  BackupService(std::vector<std::shared_ptr<norv::Box>> boxes, BackupConfigs& configs,
                std::shared_ptr<norv::FileSystem> fs = nullptr);
  ~BackupService() { *alive_ = false; }
  BackupService(const BackupService&) = delete;
  BackupService& operator=(const BackupService&) = delete;

  // The program's version, as the manifests give it.
  static const char* programVersion();

  // A folder is chosen, today's backup time has passed, no backup succeeded
  // since, none is running, and no failed try is more recent than the retry
  // wait.
  bool due(const QDateTime& now) const;
  // A folder is chosen and no backup succeeded within the last 2 days.
  bool overdue(const QDateTime& now) const;
  bool running() const { return running_; }
  // The reason the last try failed; empty after a success.
  const QString& lastError() const { return lastError_; }

  // Backs up now into the chosen folder. Completes with the new backup's
  // folder, or fails with the reason (also kept in lastError()). reason goes
  // into the manifest (norv::kBeforeRestore for the data a restore is about
  // to replace, which pruning keeps apart from the day's backups).
  norv::Completion<std::string> backupNow(const QDateTime& now, const std::string& reason = {});

  // Reads the backup folder off the owner thread and takes the newest
  // complete backup there as the last good one when it is newer than the
  // one recorded: after a restore the recorded time is the restored data's
  // own, older than the backups made since. Listeners are told as after a
  // backup. Completes with whether the recorded time moved.
  norv::Completion<bool> catchUpWithFolder();

  // Called after each backup that was started ends, whether it succeeded or
  // not (after lastError() and the last good backup's time are updated).
  void addFinishedListener(std::function<void()> fn) { finished_.push_back(std::move(fn)); }

 private:
  std::vector<std::shared_ptr<norv::Box>> boxes_;
  BackupConfigs& configs_;
  std::shared_ptr<norv::FileSystem> fs_;
  // Cleared as the service goes, for completions that arrive after it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool running_ = false;
  QDateTime lastFailure_;
  QString lastError_;
  std::vector<std::function<void()>> finished_;
};
