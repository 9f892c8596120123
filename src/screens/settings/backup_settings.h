// The "Backup" page: the folder the backups go to and the daily time, when
// the last backup succeeded, a backup made on demand, the backups found in
// the folder, and the restore of one of them, which is staged here and
// carried through when Tillvane starts again (it is started again at once).
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class AppContext;
class OutlinedTextField;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTreeView;
class SubmitButton;

class BackupSettings : public QWidget {
  Q_OBJECT
 public:
  // storeFolder: the folder of the program's data files (the documents
  // folder when empty).
  explicit BackupSettings(AppContext& context, QWidget* parent = nullptr, QString storeFolder = {});

  OutlinedTextField* folderField() const { return folder_; }
  OutlinedTextField* timeField() const { return time_; }
  QPushButton* chooseButton() const { return choose_; }
  QLabel* lastBackupLabel() const { return last_; }
  QLabel* overdueLabel() const { return overdue_; }
  QStandardItemModel* backupsModel() const { return backups_; }
  QTreeView* backupsView() const { return view_; }
  QPushButton* restoreButton() const { return restore_; }
  QPushButton* backupNowButton() const { return backupNow_; }
  // What the last "Back up now" did, or is doing.
  QLabel* backupStatusLabel() const { return status_; }
  // Shown over the list while it is empty.
  QLabel* emptyListLabel() const { return empty_; }
  SubmitButton* saveButton() const { return save_; }

  // What ends the program once a restore is staged (after asking the
  // context's relaunch to start it again); quits the application unless
  // replaced.
  void setQuit(std::function<void()> quit) { quit_ = std::move(quit); }

  void chooseFolder();
  void save();
  // Reads the backups in the folder shown into the list, newest first.
  void refreshBackups();
  // Restores the backup chosen in the list, after checking it and asking.
  void restoreChosen();
  // Makes a backup now through the program's backup service, into the saved
  // folder, and tells how it went in the status line.
  void backUpNow();

 private:
  void showLastBackup();

  AppContext& context_;
  QString storeFolder_;
  OutlinedTextField* folder_;
  OutlinedTextField* time_;
  QPushButton* choose_;
  QLabel* last_;
  QLabel* overdue_;
  QStandardItemModel* backups_;
  QTreeView* view_;
  QPushButton* restore_;
  QPushButton* backupNow_;
  QLabel* status_;
  QLabel* empty_;
  SubmitButton* save_;
  std::function<void()> quit_;
};
