// The "Backup" settings page on the offscreen platform, over a store in a
// temporary folder, with backups made by the store in a folder beside it;
// and the main window's warning while backups are overdue.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <memory>

#include "components/common/snack.h"
#include "components/common/submit_button.h"
#include "components/widgets/outlined_text_field.h"
#include "configs/backup_configs.h"
#include "db/app_data.h"
#include "db/backup_service.h"
#include "screens/main/main_window.h"
#include "screens/settings/backup_settings.h"
#include "store/backup.h"
#include "support/gui_context.h"

namespace {

void type(OutlinedTextField* f, const QString& s) {
  // Select all and delete first, so the typed text replaces the field's current text instead of
  // adding to it.
  f->lineEdit()->selectAll();
  f->lineEdit()->del();
  QTest::keyClicks(f->lineEdit(), s);
}

QString bannerText(QWidget* w) {
  // Only the last banner in the window counts, so it holds the most recent message; with none the
  // text is empty.
  const auto banners = w->window()->findChildren<SnackBanner*>();
  return banners.isEmpty() ? QString() : banners.last()->message();
}

Product product(const QString& name, const QString& barcode) {
  return Product(name, barcode, 4.5, 0.0, QString(), 10, QString(), std::nullopt);
}

CustomerModel customer(const QString& name, const QString& phone) {
  return CustomerModel(name, phone, QString(), QStringLiteral("Shop 4, Al Nahda"), QString(), CustomerType::individual,
                       CustomerStatus::active);
}

// What a restore would leave in the store folder: the journal or staged files.
QStringList restoreTraces(const QString& folder) {
  // Lists only the restore journal and files ending in the staged suffix; other files in the
  // folder are ignored.
  return QDir(folder).entryList(
      {QString::fromLatin1(norv::kRestoreJournal), QStringLiteral("*") + QString::fromLatin1(norv::kStagedSuffix)},
      QDir::Files);
}

}  // namespace

class TestBackupSettings : public QObject {
  Q_OBJECT

  std::unique_ptr<testsupport::GuiContext> gui;
  // Kept apart from the store folder, so backups are written beside the store rather than inside
  // it.
  std::unique_ptr<QTemporaryDir> backups;
  std::unique_ptr<BackupSettings> page;

  // Built over the main box at each call, so each read sees what is stored at that moment.
  BackupConfigs configs() { return BackupConfigs(gui->data().boxes().main); }

  // A backup of the test store's open boxes, made as of `when` (UTC).
  QString backUp(const QDateTime& when, const std::string& reason = {}) {
    const auto& b = gui->data().boxes();
    // Backs up the six open boxes with the real file system into the backups folder, stamped with
    // the program version, the given time in whole seconds and an optional reason; the awaited
    // value is the path of the backup made.
    return QString::fromStdString(gui->await(norv::backupOpenBoxes(
        {b.main, b.products, b.categories, b.bills, b.customers, b.reports}, norv::FileSystem::real(),
        {backups->path().toStdString(), BackupService::programVersion(),
         static_cast<std::time_t>(when.toSecsSinceEpoch()), reason})));
  }

  void openPage() {
    page = std::make_unique<BackupSettings>(gui->context(), nullptr, gui->folder());
    page->resize(900, 900);
    page->show();
  }

 private Q_SLOTS:
  void init() {
    gui = std::make_unique<testsupport::GuiContext>();
    backups = std::make_unique<QTemporaryDir>();
    QVERIFY(backups->isValid());
  }
  // The page is destroyed before the context it was built over, and the backups folder is removed
  // last.
  void cleanup() {
    page.reset();
    gui.reset();
    backups.reset();
  }

  void chosenFolderIsStoredOnSave() {
    openPage();
    gui->dialogs().fileAnswers.push_back(backups->path());
    QTest::mouseClick(page->chooseButton(), Qt::LeftButton);
    // The folder field may show native separators, so it is normalised before comparing with the
    // Qt path.
    QCOMPARE(QDir::fromNativeSeparators(page->folderField()->text()), backups->path());
    type(page->timeField(), QStringLiteral("06:30"));
    page->saveButton()->click();
    QTRY_COMPARE(bannerText(page.get()), QStringLiteral("Backup Settings Updated"));
    QCOMPARE(configs().backupFolder(), backups->path());
    QCOMPARE(configs().backupTime(), QTime(6, 30));
    QCOMPARE(gui->dialogs().unexpected, 0);

    // A cancelled chooser leaves the field alone.
    QTest::mouseClick(page->chooseButton(), Qt::LeftButton);
    // No folder answer is queued, so the chooser counts as an unexpected dialog, is cancelled, and
    // the field keeps its folder.
    QCOMPARE(gui->dialogs().unexpected, 1);
    QCOMPARE(QDir::fromNativeSeparators(page->folderField()->text()), backups->path());
  }

  void badTimeIsRefusedByItsLabel_data() {
    QTest::addColumn<QString>("time");
    // Hour 24 is out of range and "7" has no minutes; each value is refused, and the banner names
    // the field's label.
    QTest::newRow("hour 24") << "24:00";
    QTest::newRow("no minutes") << "7";
    QTest::newRow("words") << "evening";
    QTest::newRow("empty") << "";
  }
  void badTimeIsRefusedByItsLabel() {
    QFETCH(QString, time);
    QVERIFY(configs().backupFolder(backups->path()));
    QVERIFY(configs().backupTime(QTime(22, 15)));
    openPage();
    type(page->timeField(), time);
    page->saveButton()->click();
    QTRY_COMPARE(bannerText(page.get()), QStringLiteral("Not saved: Daily Backup Time"));
    // The refused save keeps the stored 22:15.
    QCOMPARE(configs().backupTime(), QTime(22, 15));
  }

  void listsBackupsNewestFirstWithTheirCounts() {
    gui->await(gui->data().products().saveProduct(product(QStringLiteral("Milk"), QStringLiteral("111"))));
    // The first backup holds Milk only; the second adds Bread, Eggs and one customer, so the
    // product counts read 1 and 3 and the customer counts 0 and 1.
    backUp(QDateTime(QDate(2026, 12, 14), QTime(21, 0)));
    gui->await(gui->data().products().saveProduct(product(QStringLiteral("Bread"), QStringLiteral("222"))));
    gui->await(gui->data().products().saveProduct(product(QStringLiteral("Eggs"), QStringLiteral("333"))));
    gui->await(gui->data().customers().saveCustomer(
        customer(QStringLiteral("Aisha Rahman"), QStringLiteral("+971501234567"))));
    backUp(QDateTime(QDate(2026, 12, 15), QTime(21, 0)), norv::kBeforeRestore);
    QVERIFY(configs().backupFolder(backups->path()));
    openPage();

    QStandardItemModel* m = page->backupsModel();
    QCOMPARE(m->rowCount(), 2);
    const auto row = [m](int r) {
      QStringList cells;
      for (int c = 0; c < m->columnCount(); ++c) cells << m->index(r, c).data().toString();
      return cells;
    };
    const auto made = [](int day) {
      // Passes through whole seconds as backUp does and formats in local time to the minute, so
      // the expected text matches the list.
      return QDateTime::fromSecsSinceEpoch(QDateTime(QDate(2026, 12, day), QTime(21, 0)).toSecsSinceEpoch())
          .toLocalTime()
          .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    };
    // The newest backup comes first, and its before-restore reason is shown after the time.
    QCOMPARE(row(0), (QStringList{made(15) + QStringLiteral(" (before a restore)"), QStringLiteral("0"),
                                  QStringLiteral("3"), QStringLiteral("1")}));
    QCOMPARE(row(1), (QStringList{made(14), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")}));
    QCOMPARE(page->backupsView()->model(), m);
  }

  void lastGoodBackupAndItsWarning_data() {
    QTest::addColumn<qint64>("hoursAgo");  // -1: never
    QTest::addColumn<bool>("warned");
    QTest::newRow("never") << qint64(-1) << true;
    QTest::newRow("a day ago") << qint64(24) << false;
    QTest::newRow("three days ago") << qint64(72) << true;
  }
  void lastGoodBackupAndItsWarning() {
    QFETCH(qint64, hoursAgo);
    QFETCH(bool, warned);
    QVERIFY(configs().backupFolder(backups->path()));
    const QDateTime now = gui->context().clock().now();
    // For the never row the time is computed but not stored, because of the guard below.
    const QDateTime last = now.addSecs(-hoursAgo * 3600);
    if (hoursAgo >= 0) configs().lastBackupAt(last);
    openPage();
    QCOMPARE(page->lastBackupLabel()->text(),
             QStringLiteral("Last good backup: %1")
                 .arg(hoursAgo < 0 ? QStringLiteral("Never")
                                   : last.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    // The warning shows when no backup is recorded or the last one is more than 2 days old: 24
    // hours passes, 72 hours warns.
    QCOMPARE(page->overdueLabel()->isVisible(), warned);
  }

  // A damaged backup is refused with the reason; a good one answered "No" is
  // left alone; answered "Yes" it is staged in the store folder and the
  // program is ended.
  void restore_data() {
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("staged");
    QTest::newRow("damaged") << true << int(QMessageBox::Yes) << false;
    QTest::newRow("answered No") << false << int(QMessageBox::No) << false;
    QTest::newRow("answered Yes") << false << int(QMessageBox::Yes) << true;
  }
  void restore() {
    QFETCH(bool, damaged);
    QFETCH(int, answer);
    QFETCH(bool, staged);
    gui->await(gui->data().products().saveProduct(product(QStringLiteral("Milk"), QStringLiteral("111"))));
    const QString made = backUp(QDateTime(QDate(2026, 12, 15), QTime(21, 0)));
    if (damaged) {
      // One byte changed in the middle of the products file.
      QFile f(made + QStringLiteral("/bproducts.norv"));
      QVERIFY(f.open(QIODevice::ReadWrite));
      // XOR with a nonzero mask always changes the byte, so the middle of the products file no
      // longer matches the backup.
      const qint64 at = f.size() / 2;
      QVERIFY(f.seek(at));
      char c = 0;
      QVERIFY(f.getChar(&c));
      QVERIFY(f.seek(at));
      QVERIFY(f.putChar(static_cast<char>(c ^ 0x5a)));
    }
    QVERIFY(configs().backupFolder(backups->path()));
    openPage();
    int quits = 0;
    page->setQuit([&quits] { ++quits; });
    auto& dialogs = gui->dialogs();
    // Replaces any queued answers: the first answers the restore question, Ok the restart notice
    // that follows a staged restore.
    dialogs.messageAnswers = {static_cast<QMessageBox::StandardButton>(answer), QMessageBox::Ok};
    QCOMPARE(page->backupsModel()->rowCount(), 1);
    page->backupsView()->setCurrentIndex(page->backupsModel()->index(0, 0));
    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);

    if (damaged) {
      // A damaged backup is refused before any question, so the only message is the refusal, and
      // it names the damaged file.
      QCOMPARE(dialogs.messages.size(), 1);
      QVERIFY2(dialogs.messages[0].contains(QStringLiteral("Reason: The backup's file bproducts.norv")),
               qPrintable(dialogs.messages[0]));
    } else {
      QVERIFY(dialogs.messages.value(0).startsWith(QStringLiteral("Restore the backup of ")));
      QVERIFY(dialogs.messages.value(0).endsWith(
          QStringLiteral("? The current data is kept as a backup of its own, and Tillvane restarts.")));
    }
    QCOMPARE(quits, staged ? 1 : 0);
    // Staged: the program is asked to start again once it has closed.
    QCOMPARE(gui->relaunch().requested(), staged);
    if (staged) {
      QCOMPARE(dialogs.messages.value(1), QStringLiteral("Tillvane restarts now to work with the restored data."));
    }
    QCOMPARE(restoreTraces(gui->folder()).contains(QString::fromLatin1(norv::kRestoreJournal)), staged);
    // When not staged, neither the journal nor any staged file is left in the store folder.
    if (!staged) QCOMPARE(restoreTraces(gui->folder()), QStringList());
    // The data in use is untouched either way until the program starts again.
    QCOMPARE(gui->data().products().getAllProducts().size(), std::size_t(1));
  }

  // "Back up now" goes through the program's backup service into the saved
  // folder and says how it went; the list, its empty text and the last good
  // backup follow.
  void backUpNow_data() {
    QTest::addColumn<QString>("folder");  // "backups": the test's backup folder; "gone": one that was removed
    QTest::addColumn<QString>("status");  // how the status line starts
    QTest::addColumn<QString>("emptyText");
    QTest::newRow("made") << "backups"
                          << "Backup made at "
                          << "There are no backups in this folder yet.";
    QTest::newRow("no folder") << ""
                               << "Backup failed: No backup folder has been chosen"
                               << "No backup folder has been chosen yet.";
    QTest::newRow("folder gone") << "gone"
                                 << "Backup failed: The backup folder "
                                 << "There are no backups in this folder yet.";
  }
  void backUpNow() {
    QFETCH(QString, folder);
    QFETCH(QString, status);
    QFETCH(QString, emptyText);
    // The folder "gone" lies inside the backups folder but does not exist; an empty folder stores
    // no folder at all.
    const bool good = folder == QStringLiteral("backups");
    if (!folder.isEmpty()) {
      QVERIFY(configs().backupFolder(good ? backups->path() : backups->filePath(QStringLiteral("gone"))));
    }
    openPage();
    QVERIFY(page->backupNowButton()->isEnabled());
    QCOMPARE(page->backupsModel()->rowCount(), 0);
    QVERIFY(page->emptyListLabel()->isVisible());
    QCOMPARE(page->emptyListLabel()->text(), emptyText);
    // Before the click nothing has been backed up, so the overdue warning shows exactly when a
    // folder is stored.
    QVERIFY(page->overdueLabel()->isVisible() == !folder.isEmpty());

    QTest::mouseClick(page->backupNowButton(), Qt::LeftButton);
    // The button is disabled while the backup runs; once it is enabled again the result is shown.
    QTRY_VERIFY(page->backupNowButton()->isEnabled());
    QVERIFY2(page->backupStatusLabel()->text().startsWith(status), qPrintable(page->backupStatusLabel()->text()));
    QCOMPARE(page->backupsModel()->rowCount(), good ? 1 : 0);
    QCOMPARE(page->emptyListLabel()->isVisible(), !good);
    // Only a good backup stores a last backup time, and only then does the overdue warning go
    // away.
    QCOMPARE(configs().lastBackupAt().isValid(), good);
    QCOMPARE(page->lastBackupLabel()->text().endsWith(QStringLiteral("Never")), !good);
    QCOMPARE(page->overdueLabel()->isVisible(), !good && !folder.isEmpty());
    if (good) {
      // The backup's path is held under UserRole + 1 on the first column; verifying it finds the
      // six files of the six boxes.
      const QString made = page->backupsModel()->index(0, 0).data(Qt::UserRole + 1).toString();
      QCOMPARE(norv::verifyBackup(*norv::FileSystem::real(), made.toStdString()).files.size(), std::size_t(6));
    }
  }

  // The main window warns across its top while a folder is chosen and no
  // backup succeeded for more than 2 days, through failed backups, until
  // one succeeds.
  void mainWindowWarnsUntilABackupSucceeds_data() {
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<qint64>("hoursAgo");  // -1: never
    QTest::addColumn<bool>("warned");
    QTest::newRow("no folder") << false << qint64(-1) << false;
    QTest::newRow("never") << true << qint64(-1) << true;
    QTest::newRow("a day ago") << true << qint64(24) << false;
    QTest::newRow("three days ago") << true << qint64(72) << true;
  }
  void mainWindowWarnsUntilABackupSucceeds() {
    QFETCH(bool, chosen);
    QFETCH(qint64, hoursAgo);
    QFETCH(bool, warned);
    // A folder that does not exist, so every backup into it fails while it stays chosen.
    const QString missing = backups->filePath(QStringLiteral("stick removed"));
    if (chosen) QVERIFY(configs().backupFolder(missing));
    const QDateTime now = gui->context().clock().now();
    if (hoursAgo >= 0) configs().lastBackupAt(now.addSecs(-hoursAgo * 3600));
    MainWindow window(gui->context());
    window.resize(1280, 800);
    window.show();
    // Waiting for the window to be exposed makes the visibility check below reflect the shown
    // window.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.backupWarning()->isVisible(), warned);
    if (!warned) return;
    QCOMPARE(window.backupWarning()->text(), QStringLiteral("No backup has succeeded for more than 2 days"));

    // A failed try does not end the warning; a good backup does, at once.
    QVERIFY_THROWS_EXCEPTION(std::exception, gui->await(gui->backups().backupNow(now)));
    QVERIFY(window.backupWarning()->isVisible());
    QVERIFY(configs().backupFolder(backups->path()));
    gui->await(gui->backups().backupNow(now.addSecs(60)));
    QVERIFY(!window.backupWarning()->isVisible());
  }
};

QTEST_MAIN(TestBackupSettings)
#include "backup_settings_test.moc"
