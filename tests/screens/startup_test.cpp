// The real program, started as a process with its documents folder in a
// temporary folder (on Windows one with Arabic letters in its name):
// a first run creates the seven box files; a second copy started while the
// first runs is told so and ends with a non-zero status, touching nothing,
// while the first keeps running; a box that cannot be opened stops start-up
// before any further box is opened. Copies that are expected to fail run the
// same start-up in a small program whose dialog seam answers the message
// box, as nobody is there to press OK.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <optional>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "db/dbs.h"
#include "screens/main/main_window.h"
#include "screens/main/splash.h"
#include "screens/main/startup.h"
#include "store/backup.h"
#include "store/crc32.h"
#include "store/file_system.h"
#include "store/fault_file_system.h"
#include "support/gui_context.h"
#include "support/user_folders.h"

namespace {

const QStringList kBoxFiles = {"bmain", "bproducts", "borders", "bcategories", "bbills", "bcustomers", "breports"};

bool allBoxFilesIn(const QString& folder) {
  for (const QString& b : kBoxFiles)
    if (!QFileInfo::exists(folder + "/" + b + ".norv")) return false;
  return true;
}

// Name and size of every file in the folder, and the modification time of
// the box files. (Trying a lock may touch an empty lock file's time.)
QStringList snapshot(const QString& folder) {
  QStringList out;
  for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    QString line = QStringLiteral("%1 %2").arg(f.fileName()).arg(f.size());
    if (f.suffix() != QLatin1String("lock")) line += QStringLiteral(" %1").arg(f.lastModified().toMSecsSinceEpoch());
    out << line;
  }
  return out;
}

}  // namespace

class TestStartup : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void secondCopyIsToldAndEndsWhileTheFirstKeepsRunning() {
    QTemporaryDir home;
    testsupport::UserFolders folders(home.path());
    const QString documents = folders.documents();
    QProcess first;
    first.setProcessEnvironment(folders.environment());
    first.start(QStringLiteral(TILLVANE_BINARY), {});
    QVERIFY(first.waitForStarted());
    // Up once all seven boxes exist (the last one opened is "bReports").
    QTRY_VERIFY_WITH_TIMEOUT(allBoxFilesIn(documents), 20000);
    QTest::qWait(300);
    QCOMPARE(first.state(), QProcess::Running);
    // Nothing in the application-support folder, which start-up sets first.
    const QString support = folders.appData();
    QVERIFY(QDir(support).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    // "bOrders" is created but never written.
    QCOMPARE(QFileInfo(documents + "/borders.norv").size(), 0);
    const QStringList before = snapshot(documents);

    QProcess second;
    second.setProcessEnvironment(folders.environment());
    second.start(QStringLiteral(STARTUP_CHILD), {});
    QVERIFY(second.waitForStarted());
    QVERIFY(second.waitForFinished(30000));
    const QString err = QString::fromUtf8(second.readAllStandardError());
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY2(second.exitCode() != 0, qPrintable(err));
    QVERIFY2(err.contains(startup::alreadyRunningMessage()), qPrintable(err));
    // The message was shown in a dialog.
    QVERIFY2(err.contains(QStringLiteral("test: dismissed dialog \"") + startup::alreadyRunningMessage()),
             qPrintable(err));

    // The first copy is unharmed and its files untouched by the second.
    QTest::qWait(300);
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(snapshot(documents), before);

    first.kill();
    QVERIFY(first.waitForFinished(10000));

    // Once the first is gone, a new copy starts normally (and keeps running).
    QProcess third;
    third.setProcessEnvironment(folders.environment());
    third.start(QStringLiteral(TILLVANE_BINARY), {});
    QVERIFY(third.waitForStarted());
    QVERIFY(!third.waitForFinished(3000));
    QCOMPARE(third.state(), QProcess::Running);
    third.kill();
    QVERIFY(third.waitForFinished(10000));
  }

  void boxThatCannotBeOpenedStopsStartUp() {
    QTemporaryDir home;
    testsupport::UserFolders folders(home.path());
    const QString documents = folders.documents();
    // A folder where the main box file should be: it cannot be opened.
    QVERIFY(QDir().mkpath(documents + "/bmain.norv"));
    QProcess run;
    run.setProcessEnvironment(folders.environment());
    run.start(QStringLiteral(STARTUP_CHILD), {});
    QVERIFY(run.waitForStarted());
    QVERIFY(run.waitForFinished(30000));
    const QString err = QString::fromUtf8(run.readAllStandardError());
    QVERIFY2(run.exitCode() != 0, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("Tillvane could not open its data.")), qPrintable(err));
    QVERIFY2(err.contains(QDir::toNativeSeparators(documents)), qPrintable(err));
    QVERIFY(!err.contains(startup::alreadyRunningMessage()));
    // No later box was opened.
    for (const QString& b : kBoxFiles.mid(1))
      QVERIFY2(!QFileInfo::exists(documents + "/" + b + ".norv"), qPrintable(b));
  }

  void newestGoodBackupIsOfferedAndStartedInto_data() {
    QTest::addColumn<bool>("unreadableMainBox");
    QTest::newRow("a box cannot be read") << true;
    QTest::newRow("the data files are gone") << false;
  }

  void newestGoodBackupIsOfferedAndStartedInto() {
    QFETCH(bool, unreadableMainBox);
    QTemporaryDir home;
    testsupport::UserFolders folders(home.path());
    const QString documents = folders.documents();
    const QString backups = home.path() + "/backups";
    QVERIFY(QDir().mkpath(documents));
    QVERIFY(QDir().mkpath(backups));
    // A backup of a shop with one bill, and a newer one whose bills file was
    // changed since: the older, good one is offered.
    const std::string source = (home.path() + "/source").toStdString();
    {
      norv::EventQueue q;
      norv::NorvImpl norv(q.poster());
      norv.init(source);
      auto opening = openAllBoxes(norv);
      q.runUntil([&] { return opening.isDone(); });
      const Boxes boxes = opening.wait();
      auto put = boxes.bills->put("b1", norv::Value("first bill"));
      q.runUntil([&] { return put.isDone(); });
      for (const char* n : {"bMain", "bProducts", "bOrders", "bCategories", "bBills", "bCustomers", "bReports"}) {
        auto c = norv.box(n)->close();
        q.runUntil([&] { return c.isDone(); });
      }
    }
    auto files = norv::FileSystem::real();
    const std::time_t t = std::time(nullptr);
    norv::backupClosedBoxes(*files, source, norv::BackupOptions{backups.toStdString(), "t", t - 7200});
    const std::string bad =
        norv::backupClosedBoxes(*files, source, norv::BackupOptions{backups.toStdString(), "t", t - 3600});
    {
      QFile f(QString::fromStdString(bad) + "/bbills.norv");
      QVERIFY(f.open(QIODevice::Append));
      f.write("x");
    }
    // The main box file holds a whole frame of a type no reader knows.
    QByteArray frame = QByteArray::fromHex(
        "0e000000"
        "010161"
        "0d00");
    frame[0] = static_cast<char>(frame.size() + 4);
    const std::uint32_t crc =
        norv::Crc32::compute(reinterpret_cast<const std::uint8_t*>(frame.constData()), 0, frame.size());
    for (int i = 0; i < 4; ++i) frame.append(static_cast<char>(crc >> (8 * i)));
    if (unreadableMainBox) {
      QFile f(documents + "/bmain.norv");
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(frame);
    }
    const QString support = folders.appData();
    QVERIFY(QDir().mkpath(support));
    {
      QFile f(support + "/backup-folder.txt");
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(backups.toUtf8());
    }

    QProcess run;
    run.setProcessEnvironment(folders.environment());
    run.start(QStringLiteral(STARTUP_CHILD), {});
    QVERIFY(run.waitForStarted());
    // Restored and started again: the seven boxes open, so the window shows
    // and the program keeps running until it is stopped.
    QTRY_VERIFY_WITH_TIMEOUT(allBoxFilesIn(documents) && QDir(documents).entryList({"*.lock"}).size() == 7, 60000);
    QVERIFY(run.state() == QProcess::Running);
    run.kill();
    run.waitForFinished(30000);
    const QString err = QString::fromUtf8(run.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("Restore the newest good backup, made %1")
                              .arg(QDateTime::fromSecsSinceEpoch(t - 7200).toString("yyyy-MM-dd HH:mm"))),
             qPrintable(err));
    // The unreadable file was kept aside; the bill is back.
    const QStringList aside = QDir(documents).entryList({"Tillvane data before restore *"}, QDir::Dirs);
    QCOMPARE(aside.size(), unreadableMainBox ? 1 : 0);
    if (unreadableMainBox) QCOMPARE(QFile(documents + "/" + aside[0] + "/bmain.norv").size(), qint64(frame.size()));
    norv::EventQueue q;
    norv::NorvImpl norv(q.poster());
    norv.init(documents.toStdString());
    auto opening = norv.openBox("bBills");
    q.runUntil([&] { return opening.isDone(); });
    QCOMPARE(opening.wait()->get("b1"), norv::Value("first bill"));
  }

  void damagedBoxIsReportedNamingItsSideFile() {
    QTemporaryDir dir;
    // One whole frame (true under "a"), then the first bytes of another.
    const QByteArray whole = QByteArray::fromHex(
        "0d0000000101610301"
        "6e7fa587");
    QFile file(dir.filePath(QStringLiteral("bmain.norv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(whole + QByteArray::fromHex("0d000000010162"));
    file.close();

    norv::NorvImpl norv(startup::qtPoster());
    norv.init(QDir::toNativeSeparators(dir.path()).toStdString());
    norv::Completion<Boxes> opening = openAllBoxes(norv);
    QTRY_VERIFY(opening.isDone());
    QVERIFY(!opening.error());
    const QStringList sideFiles = startup::recoveredSideFiles(norv);
    QCOMPARE(sideFiles.size(), 1);
    QVERIFY2(QFileInfo(sideFiles[0]).fileName().startsWith(QStringLiteral("bmain.norv.damaged-")),
             qPrintable(sideFiles[0]));
    QFile side(sideFiles[0]);
    QVERIFY(side.open(QIODevice::ReadOnly));
    QCOMPARE(side.readAll(), QByteArray::fromHex("0d000000010162"));

    testsupport::ScriptedDialogs dialogs;
    dialogs.messageAnswers.push_back(QMessageBox::Ok);
    startup::reportRecovery(sideFiles, dialogs, nullptr);
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY2(dialogs.messages[0].contains(sideFiles[0]), qPrintable(dialogs.messages[0]));
    QCOMPARE(dialogs.unexpected, 0);

    // Nothing to tell when every box opened whole.
    testsupport::ScriptedDialogs quiet;
    startup::reportRecovery({}, quiet, nullptr);
    QVERIFY(quiet.messages.isEmpty());
  }

  void failureMessages_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("lockHeld");
#ifdef _WIN32
    QTest::newRow("lock held (lock violation)") << int(ERROR_LOCK_VIOLATION) << true;
    QTest::newRow("lock held (sharing violation)") << int(ERROR_SHARING_VIOLATION) << true;
    QTest::newRow("no permission") << int(ERROR_ACCESS_DENIED) << false;
    QTest::newRow("disk full") << int(ERROR_DISK_FULL) << false;
#else
    QTest::newRow("lock held (would block)") << int(EWOULDBLOCK) << true;
    QTest::newRow("lock held (try again)") << int(EAGAIN) << true;
    QTest::newRow("no permission") << int(EACCES) << false;
    QTest::newRow("disk full") << int(ENOSPC) << false;
#endif
  }
  void failureMessages() {
    QFETCH(int, code);
    QFETCH(bool, lockHeld);
    const auto cause = std::make_exception_ptr(std::system_error(code, std::system_category(), "lock /x/bmain.lock"));
    const auto error = std::make_exception_ptr(BoxOpenError("bMain", cause, "lock /x/bmain.lock"));
    const startup::Failure f = startup::describeFailure(error, QStringLiteral("/home/shop/Documents"));
    QCOMPARE(f.lockHeld, lockHeld);
    if (lockHeld) {
      QCOMPARE(f.message, QStringLiteral("Tillvane is already running on this computer."));
    } else {
      QVERIFY(f.message.contains(QDir::toNativeSeparators(QStringLiteral("/home/shop/Documents"))));
      QVERIFY(f.message.contains(QStringLiteral("bMain")));
    }
  }

  // The whole start-up in this process, over a file system that holds back
  // every lock until the test has seen the splash drawn: the splash must
  // appear while no box has been opened yet, and the open must go on behind
  // it; a failing open must still end with its message. (Last: start-up
  // stops the store's posting to the event loop when it ends.)
  void splashShowsWhileTheBoxesOpen_data() {
    QTest::addColumn<int>("lockError");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("opens") << 0 << 0;
    QTest::newRow("open fails") << int(EIO) << 1;
  }
  void splashShowsWhileTheBoxesOpen() {
    QFETCH(int, lockError);
    QFETCH(int, exitCode);
    QTemporaryDir home;
    std::optional<testsupport::UserFolders> folders(std::in_place, home.path());

    auto fs = std::make_shared<norv::FaultInjectingFileSystem>();
    using Op = norv::FaultInjectingFileSystem::Op;
    fs->holdAlways(Op::Lock);
    if (lockError != 0) fs->failAlways(Op::Lock, lockError);

    bool held = true, splashWhileHeld = false, mainPageShown = false;
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, [&] {
      MainWindow* window = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* app = qobject_cast<MainWindow*>(w); app && app->isVisible()) window = app;
      if (held) {
        if (window && qobject_cast<Splash*>(window->currentPage()) && window->windowHandle() &&
            window->windowHandle()->isExposed()) {
          splashWhileHeld = fs->count(Op::Lock) == 0;
          held = false;
          fs->release();
        }
      } else if (window && window->indexPage()) {
        mainPageShown = true;
        window->close();
      }
    });
    watch.start();
    // Should no window appear while the locks are held, the open goes on
    // after a while and the check above fails.
    QTimer::singleShot(20000, [&] {
      if (held) {
        held = false;
        fs->release();
      }
    });

    testsupport::ScriptedDialogs dialogs;
    dialogs.messageAnswers.push_back(QMessageBox::Ok);
    const int status = startup::run(*qApp, dialogs, fs);
    watch.stop();
    folders.reset();

    QVERIFY(splashWhileHeld);
    QCOMPARE(status, exitCode);
    QCOMPARE(fs->count(Op::Lock), lockError != 0 ? 1u : 7u);
    if (lockError != 0) {
      QCOMPARE(dialogs.messages.size(), 1);
      QVERIFY2(dialogs.messages[0].contains(QStringLiteral("Tillvane could not open its data.")),
               qPrintable(dialogs.messages[0]));
      QVERIFY(!mainPageShown);
    } else {
      QVERIFY(dialogs.messages.isEmpty());
      QVERIFY(mainPageShown);
    }
    for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<MainWindow*>(w) || !w->isVisible());
  }
};

QTEST_MAIN(TestStartup)
#include "startup_test.moc"
