// The program's backups over a test store: when one is due or overdue, and
// what a backup that succeeds or fails leaves behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "db/app_data.h"
#include "db/backup_service.h"
#include "store/backup.h"
#include "support/test_store.h"

namespace {

// The backup folder is also noted in the application-support folder: a test
// one, not the user's.
const bool kTestPaths = (QStandardPaths::setTestModeEnabled(true), true);

std::vector<std::shared_ptr<norv::Box>> allBoxes(testsupport::TestStore& store) {
  std::vector<std::shared_ptr<norv::Box>> out;
  for (const char* n : {"bMain", "bProducts", "bOrders", "bCategories", "bBills", "bCustomers", "bReports"})
    out.push_back(store.norv().box(n));
  return out;
}

const QDateTime kNow(QDate(2026, 12, 16), QTime(22, 0));

struct When {
  const char* name;
  bool folder;
  QTime backupTime;
  QDateTime last;  // invalid: never
  bool due, overdue;
};

class BackupSchedule : public ::testing::TestWithParam<When> {};
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupSchedule,
    ::testing::Values(When{"noFolder", false, QTime(21, 0), QDateTime(), false, false},
                      When{"neverBackedUp", true, QTime(21, 0), QDateTime(), true, true},
                      When{"timeNotYetToday", true, QTime(22, 30), kNow.addSecs(-3 * 3600), false, false},
                      When{"lastBeforeTodaysTime", true, QTime(21, 0), kNow.addSecs(-2 * 3600), true, false},
                      When{"lastAfterTodaysTime", true, QTime(21, 0), kNow.addSecs(-30 * 60), false, false},
                      When{"justOverTwoDays", true, QTime(21, 0), kNow.addSecs(-2 * 86400 - 60), true, true},
                      When{"justUnderTwoDays", true, QTime(23, 0), kNow.addSecs(-2 * 86400 + 60), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(BackupSchedule, DueAndOverdue) {
  testsupport::TestStore store;
  BackupConfigs configs(store.boxes().main);
  QTemporaryDir backups;
  if (GetParam().folder) configs.backupFolder(backups.path());
  configs.backupTime(GetParam().backupTime);
  if (GetParam().last.isValid()) configs.lastBackupAt(GetParam().last);
  store.drain();
  BackupService service(allBoxes(store), configs);
  EXPECT_EQ(service.due(kNow), GetParam().due);
  EXPECT_EQ(service.overdue(kNow), GetParam().overdue);
}

TEST(BackupService, ASuccessIsRecordedAndAFailureRetriedAfterTheWait) {
  testsupport::TestStore store;
  BackupConfigs configs(store.boxes().main);
  QTemporaryDir parent;
  const QString folder = parent.path() + "/stick";
  configs.backupFolder(folder);
  // Noted where start-up finds it when the main box cannot be read.
  EXPECT_EQ(BackupConfigs::notedBackupFolder(), folder);
  store.await(store.boxes().bills->put("b1", norv::Value("a bill")));
  BackupService service(allBoxes(store), configs);

  // The stick is not there: the reason is kept, nothing is recorded, and the
  // next try waits.
  auto failed = service.backupNow(kNow);
  store.queue().runUntil([&] { return failed.isDone(); });
  ASSERT_TRUE(failed.error());
  EXPECT_TRUE(service.lastError().contains("cannot be found")) << service.lastError().toStdString();
  EXPECT_FALSE(configs.lastBackupAt().isValid());
  EXPECT_FALSE(service.due(kNow.addSecs(60)));
  EXPECT_TRUE(service.due(kNow.addSecs(BackupService::kRetrySecs)));

  ASSERT_TRUE(QDir().mkpath(folder));
  const QDateTime later = kNow.addSecs(BackupService::kRetrySecs);
  auto made = service.backupNow(later);
  const std::string path = store.await(made);
  EXPECT_TRUE(service.lastError().isEmpty());
  EXPECT_EQ(configs.lastBackupAt(), later);
  EXPECT_FALSE(service.due(later.addSecs(60)));
  EXPECT_FALSE(service.overdue(later));
  auto files = norv::FileSystem::real();
  const norv::BackupManifest m = norv::verifyBackup(*files, path);
  EXPECT_EQ(m.files.size(), 7u);
  EXPECT_EQ(m.version, BackupService::programVersion());
  EXPECT_EQ(m.find("bbills.norv")->entries, 1u);
}

// After a restore the main box carries the time recorded before the backup
// it came from was made: the backups in the folder say better, and a backup
// made as a restore was staged is marked as such.
TEST(BackupService, TheFolderCatchesUpAnOlderRecordedTime) {
  testsupport::TestStore store;
  BackupConfigs configs(store.boxes().main);
  QTemporaryDir parent;
  const QString folder = parent.path() + "/share";
  ASSERT_TRUE(QDir().mkpath(folder));
  configs.backupFolder(folder);
  BackupService service(allBoxes(store), configs);
  int told = 0;
  service.addFinishedListener([&told] { ++told; });

  const std::string made = store.await(service.backupNow(kNow, norv::kBeforeRestore));
  EXPECT_EQ(norv::verifyBackup(*norv::FileSystem::real(), made).reason, norv::kBeforeRestore);
  // As the restored data has it: a time three days older.
  const QDateTime restored = kNow.addDays(-3);
  configs.lastBackupAt(restored);
  ASSERT_TRUE(service.overdue(kNow.addSecs(60)));
  told = 0;

  EXPECT_TRUE(store.await(service.catchUpWithFolder()));
  EXPECT_EQ(told, 1);
  EXPECT_EQ(configs.lastBackupAt(), kNow);
  EXPECT_FALSE(service.overdue(kNow.addSecs(60)));

  // A newer recorded time is kept; an unreadable folder changes nothing.
  const QDateTime newer = kNow.addSecs(3600);
  configs.lastBackupAt(newer);
  EXPECT_FALSE(store.await(service.catchUpWithFolder()));
  configs.backupFolder(parent.path() + "/gone");
  EXPECT_FALSE(store.await(service.catchUpWithFolder()));
  EXPECT_EQ(configs.lastBackupAt(), newer);
  EXPECT_EQ(told, 1);
}

}  // namespace
