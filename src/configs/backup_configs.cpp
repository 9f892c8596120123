/*
 * Reads and writes backup settings through the store s_: the folder, a daily time kept as HH:mm
 * text, and the last backup moment in UTC. Whenever the folder is set, it is also written as UTF-8
 * text to a note file in the application data location, which notedBackupFolder reads back.
 */
#include "configs/backup_configs.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include "configs/setting_keys.h"

using namespace settings;

namespace {

QString noteFile() {
  const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // Returns empty when the platform gives no writable data location; the rest of the code then
  // skips the note file.
  return support.isEmpty() ? QString() : support + QStringLiteral("/backup-folder.txt");
}

}  // namespace

QString BackupConfigs::backupFolder() const { return s_.get(keys::backupFolder); }

bool BackupConfigs::backupFolder(const QString& folder) {
  if (!s_.set(keys::backupFolder, folder)) return false;
  noteBackupFolder();
  return true;
}

void BackupConfigs::noteBackupFolder() const {
  const QString v = backupFolder();
  const QString note = noteFile();
  // Nothing is written for an empty folder, a missing data location, or a note that already holds
  // this value.
  if (v.isEmpty() || note.isEmpty() || v == notedBackupFolder()) return;
  if (!QDir().mkpath(QFileInfo(note).absolutePath())) return;
  // QSaveFile writes to a temporary file and replaces the note only on commit.
  QSaveFile f(note);
  if (f.open(QIODevice::WriteOnly)) {
    f.write(v.toUtf8());
    f.commit();
  }
}

QTime BackupConfigs::backupTime() const {
  const QTime t = QTime::fromString(s_.get(keys::backupTime), QStringLiteral("HH:mm"));
  // A missing or unparsable value falls back to 21:00.
  return t.isValid() ? t : QTime(21, 0);
}

bool BackupConfigs::backupTime(const QTime& time) {
  if (!time.isValid()) return false;
  s_.put(keys::backupTime, time.toString(QStringLiteral("HH:mm")));
  return true;
}

norv::Completion<SaveResult> BackupConfigs::updateBackupSettings(const QString& folder, const QString& time) {
  SettingsStore::Batch batch(s_);
  batch.setter(keys::backupFolder, backupFolder(folder));
  batch.setter(keys::backupTime, backupTime(QTime::fromString(time.trimmed(), QStringLiteral("HH:mm"))));
  return batch.finish();
}

QDateTime BackupConfigs::lastBackupAt() const { return QDateTime::fromString(s_.get(keys::lastBackupAt), Qt::ISODate); }

void BackupConfigs::lastBackupAt(const QDateTime& when) {
  // The time is stored in UTC ISO form, so the saved text does not depend on the machine's time
  // zone.
  s_.put(keys::lastBackupAt, when.toUTC().toString(Qt::ISODate));
}

QString BackupConfigs::notedBackupFolder() {
  QFile f(noteFile());
  if (noteFile().isEmpty() || !f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll()).trimmed();
}
