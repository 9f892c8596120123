// The "Backup" page: the folder the backups go to and the daily time, when
// the last backup succeeded, the backups found in the folder, and the
// restore of one of them, which is staged here and carried through when
// Tillvane starts again.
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
  SubmitButton* saveButton() const { return save_; }

  // What ends the program once a restore is staged; quits the application
  // unless replaced.
  void setQuit(std::function<void()> quit) { quit_ = std::move(quit); }

  void chooseFolder();
  void save();
  // Reads the backups in the folder shown into the list, newest first.
  void refreshBackups();
  // Restores the backup chosen in the list, after checking it and asking.
  void restoreChosen();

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
  SubmitButton* save_;
  std::function<void()> quit_;
};
