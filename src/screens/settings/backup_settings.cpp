/*
 * Builds the backup settings page and wires its steps together: a folder field with a chooser, the
 * daily time, a last-good-backup line with an overdue warning, Save, a "Back up now" row, the list
 * of backups found in the folder and a Restore button. The list is filled by refreshBackups from
 * whatever folder the field shows, and each row's first item carries the backup's path under
 * kPathRole. restoreChosen reads that path back, checks the backup, asks, stages the restore, then
 * asks for a restart and quits. Settings are read through readSetting with BackupConfigs on the
 * main box, and written back through BackupConfigs::updateBackupSettings.
 */
#include "screens/settings/backup_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <ctime>

#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/form_item.h"
#include "components/common/guarded.h"
#include "components/common/submit_button.h"
#include "components/common/text.h"
#include "components/widgets/outlined_text_field.h"
#include "configs/backup_configs.h"
#include "configs/setting_keys.h"
#include "db/app_data.h"
#include "db/backup_service.h"
#include "screens/app_context.h"
#include "screens/settings/save_feedback.h"
#include "store/backup.h"
#include "utils/relaunch.h"

using namespace settings;

namespace {

// The role under which the "Made" item of each row keeps the backup's path. Starting after
// Qt::UserRole keeps it clear of Qt's own roles. restoreChosen reads it back from column 0 of the
// chosen row.
constexpr int kPathRole = Qt::UserRole + 1;

// Converts to local time before formatting to minute precision, so the list, the status line and
// the last-backup line all show times in one form without seconds.
QString localTime(const QDateTime& t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// Rethrows the stored exception only to read its message. Anything not derived from std::exception
// gives the fixed text. Callers pass it only once the completion reports an error, because
// rethrowing a null exception_ptr is undefined.
QString reasonOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return QString::fromStdString(x.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// The entries of a box's file in the manifest, or blank when it has none.
QStandardItem* entriesItem(const norv::BackupManifest& m, const char* file) {
  const norv::BackupFile* f = m.find(file);
  // A manifest without that file gives an empty cell rather than 0. The item is right-aligned so
  // counts line up, and the model takes ownership when the row is appended.
  auto* item = new QStandardItem(f ? QString::number(f->entries) : QString());
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

}  // namespace

// The default quit_ defers QCoreApplication::quit through a zero-delay timer, so restoreChosen
// finishes and its message box is gone before the event loop ends.
BackupSettings::BackupSettings(AppContext& context, QWidget* parent, QString storeFolder)
    : QWidget(parent),
      context_(context),
      storeFolder_(std::move(storeFolder)),
      quit_([] { QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); }); }) {
  setObjectName(QStringLiteral("backupSettings"));
  // An empty storeFolder means the data files live in the documents folder; restoreChosen stages
  // into this folder.
  if (storeFolder_.isEmpty()) storeFolder_ = QString::fromStdString(norv::documentsFolder());
  // Only used here to supply the stored values that readSetting is given for the folder and the
  // time.
  BackupConfigs configs(context.data().boxes().main);

  // Taller than the panel at the smallest window: the page scrolls.
  QWidget* content = scrollingForm(this, QStringLiteral("backupForm"));
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  auto* col = new QVBoxLayout();
  col->setSpacing(0);
  col->addWidget(text(QStringLiteral("Backup"), {.weight = 700, .size = 25}, this));
  col->addWidget(br(20, this));

  folder_ =
      settingField(keys::backupFolder, readSetting(keys::backupFolder, [&] { return configs.backupFolder(); }), this);
  // A folder typed in lists its backups once the field is left.
  connect(folder_->lineEdit(), &QLineEdit::editingFinished, this, [this] { refreshBackups(); });
  choose_ = new QPushButton(QStringLiteral("Choose…"), this);
  choose_->setObjectName(QStringLiteral("chooseFolder"));
  connect(choose_, &QPushButton::clicked, this, [this] { chooseFolder(); });
  // Level with the field's outline, which starts below the room the field
  // keeps at its top for its risen label.
  choose_->setFixedHeight(folder_->sizeHint().height() - OutlinedTextField::kOutlineTop - 1);
  auto* chooseColumn = new QVBoxLayout();
  // The top margin moves the button down to where the outline begins; the stretch below stops the
  // column from growing the button.
  chooseColumn->setContentsMargins(0, OutlinedTextField::kOutlineTop, 0, 0);
  chooseColumn->addWidget(choose_);
  chooseColumn->addStretch(1);
  auto* folderRow = new QHBoxLayout();
  folderRow->setSpacing(10);
  folderRow->addWidget(formItem(folder_, this));
  folderRow->addLayout(chooseColumn);
  folderRow->addStretch(1);
  col->addLayout(folderRow);
  // The time is shown as HH:mm text; the same text is what save passes on unchanged.
  time_ = settingField(keys::backupTime,
                       readSetting(
                           keys::backupTime.key, [&] { return configs.backupTime().toString(QStringLiteral("HH:mm")); },
                           QStringLiteral("21:00")),
                       this);
  col->addWidget(formItem(time_, this));

  last_ = text(QString(), {.size = 14}, this);
  last_->setObjectName(QStringLiteral("lastBackup"));
  col->addWidget(last_);
  overdue_ = text(QStringLiteral("No backup has succeeded for more than 2 days"),
                  {.colour = errorColor, .weight = 600, .size = 14}, this);
  overdue_->setObjectName(QStringLiteral("backupOverdue"));
  col->addWidget(overdue_);
  // Must run after both last_ and overdue_ exist, since it sets the text of one and the visibility
  // of the other.
  showLastBackup();
  col->addWidget(br(10, this));

  save_ = new SubmitButton([this] { save(); }, QStringLiteral("Save"), this);
  save_->setObjectName(QStringLiteral("saveButton"));
  col->addWidget(save_);
  col->addWidget(br(20, this));

  // A backup on demand, into the saved folder, through the same service as
  // the daily one.
  backupNow_ = new QPushButton(QStringLiteral("Back up now"), this);
  backupNow_->setObjectName(QStringLiteral("backupNowButton"));
  // With no backup service in the context the button stays disabled, and backUpNow returns at once
  // if called anyway.
  backupNow_->setEnabled(context_.backups() != nullptr);
  connect(backupNow_, &QPushButton::clicked, this, [this] { backUpNow(); });
  status_ = text(QString(), {.size = 14}, this);
  status_->setObjectName(QStringLiteral("backupStatus"));
  status_->setWordWrap(true);
  auto* nowRow = new QHBoxLayout();
  nowRow->setSpacing(12);
  nowRow->addWidget(backupNow_, 0, Qt::AlignVCenter);
  nowRow->addWidget(status_, 1, Qt::AlignVCenter);
  col->addLayout(nowRow);
  col->addWidget(br(20, this));

  col->addWidget(text(QStringLiteral("Backups in the folder"), {.weight = 600, .size = 16}, this));
  col->addWidget(br(10, this));
  // Four columns to match the four header labels; refreshBackups appends rows of exactly four
  // items.
  backups_ = new QStandardItemModel(0, 4, this);
  backups_->setHorizontalHeaderLabels(
      {QStringLiteral("Made"), QStringLiteral("Bills"), QStringLiteral("Products"), QStringLiteral("Customers")});
  view_ = new QTreeView(this);
  view_->setObjectName(QStringLiteral("backupList"));
  view_->setModel(backups_);
  view_->setRootIsDecorated(false);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setMinimumHeight(160);
  view_->setMinimumWidth(480);
  view_->header()->setStretchLastSection(false);
  view_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Over the list while it is empty.
  empty_ = text(QString(), {.size = 14}, view_->viewport());
  empty_->setObjectName(QStringLiteral("noBackups"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  auto* emptyLayout = new QVBoxLayout(view_->viewport());
  emptyLayout->addWidget(empty_);
  col->addWidget(view_);
  col->addWidget(br(10, this));
  restore_ = new QPushButton(QStringLiteral("Restore"), this);
  restore_->setObjectName(QStringLiteral("restoreButton"));
  connect(restore_, &QPushButton::clicked, this, [this] { restoreChosen(); });
  col->addWidget(restore_, 0, Qt::AlignLeft);
  col->addWidget(br(6, this));
  // The switch to a restored backup happens as the program starts.
  auto* note =
      text(QStringLiteral("After a restore Tillvane restarts to work with the restored data."), {.size = 13}, this);
  note->setWordWrap(true);
  col->addWidget(note);
  col->addStretch(1);
  row->addLayout(col);
  row->addStretch(1);
  // Fills the list once from the folder the field starts with; later refreshes come from editing
  // the field, choosing a folder or a finished backup.
  refreshBackups();
}

// Reads the last backup time afresh on each call, so after a save or a finished backup the line
// follows what is stored. The warning needs a folder: with no folder it stays hidden even when no
// backup was ever made. With a folder it shows when there is no valid time, or when more than
// kOverdueSecs have passed from that time to the clock's now.
void BackupSettings::showLastBackup() {
  BackupConfigs configs(context_.data().boxes().main);
  const QDateTime last = readSetting(
      keys::lastBackupAt.key, [&] { return configs.lastBackupAt(); }, QDateTime());
  last_->setText(
      QStringLiteral("Last good backup: %1").arg(last.isValid() ? localTime(last) : QStringLiteral("Never")));
  // As the daily backup's warning: only once a folder is chosen.
  const bool chosen = !readSetting(keys::backupFolder, [&] { return configs.backupFolder(); }).isEmpty();
  overdue_->setVisible(chosen &&
                       (!last.isValid() || last.secsTo(context_.clock().now()) > BackupService::kOverdueSecs));
}

// The dialog opens at the folder typed in. Cancelling returns an empty string and leaves the field
// and the list as they were. The new folder is shown and listed but not stored until Save.
void BackupSettings::chooseFolder() {
  const QString chosen =
      context_.dialogs().existingDirectory(this, QStringLiteral("Backup folder"), folder_->text().trimmed());
  if (chosen.isEmpty()) return;
  folder_->setText(QDir::toNativeSeparators(chosen));
  refreshBackups();
}

// The folder is stored with forward slashes and the time as typed. A throw before a completion
// exists is reported as not saved; otherwise reportSettingsSave deals with the completion's
// outcome.
void BackupSettings::save() {
  BackupConfigs configs(context_.data().boxes().main);
  norv::Completion<SaveResult> saved;
  try {
    saved = configs.updateBackupSettings(QDir::fromNativeSeparators(folder_->text().trimmed()), time_->text());
  } catch (const std::exception& e) {
    reportNotSaved(this, {QStringLiteral("Backup")}, QString::fromUtf8(e.what()));
    return;
  }
  reportSettingsSave(this, saved, QStringLiteral("Backup Settings Updated"));
  // Refreshed because the overdue warning depends on whether a folder is set.
  showLastBackup();
}

// Lists the folder in the field, which may not be saved yet. Rows are cleared first, so an empty
// or unreadable folder leaves an empty list with the label over it. The label's text is set before
// listing and is hidden only when at least one backup is found.
void BackupSettings::refreshBackups() {
  backups_->removeRows(0, backups_->rowCount());
  const QString folder = QDir::fromNativeSeparators(folder_->text().trimmed());
  empty_->setText(folder.isEmpty() ? QStringLiteral("No backup folder has been chosen yet.")
                                   : QStringLiteral("There are no backups in this folder yet."));
  empty_->show();
  if (folder.isEmpty()) return;
  std::vector<norv::BackupListing> found;
  try {
    found = norv::listBackups(*norv::FileSystem::real(), folder.toStdString());
  } catch (const std::exception& e) {
    // A folder that cannot be read lists nothing; the reason goes to the log.
    logUnreadableSetting(keys::backupFolder.key, e.what());
    return;
  }
  empty_->setVisible(found.empty());
  for (const auto& b : found) {
    // The listing's time is taken as seconds since the epoch.
    QString when = localTime(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(b.time)));
    // The data a restore replaced, told apart from the day's backups.
    if (b.manifest.reason == norv::kBeforeRestore) when += QStringLiteral(" (before a restore)");
    auto* made = new QStandardItem(when);
    made->setData(QString::fromStdString(b.path), kPathRole);
    // One cell per data box, each with its entry count from the manifest.
    backups_->appendRow({made, entriesItem(b.manifest, "bbills.norv"), entriesItem(b.manifest, "bproducts.norv"),
                         entriesItem(b.manifest, "bcustomers.norv")});
  }
}

// The current index may sit in any column, so the path and the "Made" text are read from column 0
// of its row. The steps run in order: check, ask, stage, tell, request a restart, quit. A failure
// at any step shows the reason and stops before the later ones, so a backup that fails the check
// is never offered for restore.
void BackupSettings::restoreChosen() {
  const QModelIndex chosen = view_->currentIndex();
  Dialogs& dialogs = context_.dialogs();
  if (!chosen.isValid()) {
    dialogs.message(this, QMessageBox::Information, QStringLiteral("Restore"),
                    QStringLiteral("Choose a backup in the list first."));
    return;
  }
  const QModelIndex first = backups_->index(chosen.row(), 0);
  const std::string path = first.data(kPathRole).toString().toStdString();
  const QString made = first.data().toString();
  auto fs = norv::FileSystem::real();
  // Every file is checked in full before anything is asked or changed.
  try {
    norv::verifyBackup(*fs, path);
  } catch (const std::exception& e) {
    dialogs.message(this, QMessageBox::Critical, QStringLiteral("Restore"),
                    QStringLiteral("The backup of %1 cannot be restored.\n\nReason: %2")
                        .arg(made, QString::fromStdString(e.what())));
    return;
  }
  const auto answer = dialogs.message(this, QMessageBox::Question, QStringLiteral("Restore"),
                                      QStringLiteral("Restore the backup of %1? The current data is kept as a backup "
                                                     "of its own, and Tillvane restarts.")
                                          .arg(made),
                                      QMessageBox::Yes | QMessageBox::No);
  if (answer != QMessageBox::Yes) return;
  try {
    // The live files stay as they are: the switch happens when the program
    // next starts, before any box is opened. The backup made as the program
    // closes keeps the current data, and the switch moves the old files
    // aside whole.
    norv::stageRestore(*fs, path, storeFolder_.toStdString(), std::time(nullptr));
  } catch (const std::exception& e) {
    dialogs.message(this, QMessageBox::Critical, QStringLiteral("Restore"),
                    QStringLiteral("The backup of %1 could not be restored.\n\nReason: %2")
                        .arg(made, QString::fromStdString(e.what())));
    return;
  }
  // With no relaunch in the context the message tells the user to start the program again, and the
  // program only quits.
  Relaunch* relaunch = context_.relaunch();
  dialogs.message(this, QMessageBox::Information, QStringLiteral("Restore"),
                  relaunch ? QStringLiteral("Tillvane restarts now to work with the restored data.")
                           : QStringLiteral("Tillvane closes now. Start it again to work with the restored data."));
  // The restart is requested before quit_, so it is already set when the application ends.
  if (relaunch) relaunch->request();
  quit_();
}

// `now` is read once and used both for the backup and for the "made at" text. The status palette
// is reset first, so the error colour from an earlier failure does not tint the new text. The
// button stays disabled until the completion fires, so this page cannot start a second backup
// while one runs.
void BackupSettings::backUpNow() {
  BackupService* service = context_.backups();
  if (!service) return;
  const QDateTime now = context_.clock().now();
  status_->setPalette(palette());
  status_->setText(QStringLiteral("Backing up…"));
  backupNow_->setEnabled(false);
  auto made = service->backupNow(now);
  onDone(made, this, [this, made, now] {
    backupNow_->setEnabled(true);
    if (made.error()) {
      applyTextStyle(status_, {.colour = errorColor, .size = 14});
      status_->setText(QStringLiteral("Backup failed: %1").arg(reasonOf(made.error())));
      return;
    }
    status_->setText(QStringLiteral("Backup made at %1").arg(localTime(now)));
    showLastBackup();
    // A successful backup adds a folder entry and moves the last good time, so both the line and
    // the list are read again.
    refreshBackups();
  });
}
