// Backup settings, in the main box. The chosen folder is also noted in a
// small file in the application-support folder: start-up reads it there when
// a box (the main box among them) cannot be opened, to offer a restore.
#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>

#include "configs/settings_values.h"

class BackupConfigs {
 public:
  explicit BackupConfigs(std::shared_ptr<norv::Box> mainBox) : s_(std::move(mainBox)) {}

  // The folder that holds the backups; empty until the owner chooses one.
  QString backupFolder() const;
  // Stores the folder (refused when empty) and notes it for start-up.
  bool backupFolder(const QString& folder);
  // The daily backup's time of day, "HH:mm" (default 21:00).
  QTime backupTime() const;
  bool backupTime(const QTime& time);
  // The settings page's save: the folder and the time ("HH:mm", refused
  // when it is not one), reported together once written.
  norv::Completion<settings::SaveResult> updateBackupSettings(const QString& folder, const QString& time);
  // When the last backup that succeeded was made (UTC); invalid if never.
  QDateTime lastBackupAt() const;
  void lastBackupAt(const QDateTime& when);

  // The folder noted for start-up, or empty.
  static QString notedBackupFolder();
  // Notes the stored folder for start-up when the note differs (a folder
  // stored by other means than the setter, such as tillvane-box).
  void noteBackupFolder() const;

 private:
  settings::SettingsStore s_;
};
