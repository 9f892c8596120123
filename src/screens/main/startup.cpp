#include "screens/main/startup.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QAbstractButton>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <ctime>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/snack.h"
#include "configs/backup_configs.h"
#include "db/app_data.h"
#include "db/backup_service.h"
#include "screens/app_context.h"
#include "screens/main/main_window.h"
#include "screens/main/theme.h"
#include "services/pictures.h"
#include "services/printer_manager.h"
#include "store/backup.h"
#include "store/file_system.h"
#include "utils/relaunch.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace startup {
namespace {

std::mutex posterMutex;
bool posting = true;

bool isLockHeld(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const BoxOpenError& e) {
    return e.cause() && isLockHeld(e.cause());
  } catch (const std::system_error& e) {
    const int v = e.code().value();
#ifdef _WIN32
    return v == ERROR_LOCK_VIOLATION || v == ERROR_SHARING_VIOLATION;
#else
    return v == EWOULDBLOCK || v == EAGAIN;
#endif
  } catch (...) {
    return false;
  }
}

QString reasonOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromStdString(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

}  // namespace

norv::PostFn qtPoster() {
  return [](std::function<void()> task) {
    std::lock_guard l(posterMutex);
    QCoreApplication* app = QCoreApplication::instance();
    if (!posting || !app) return;
    // Queued: the task runs on the application's thread from its event loop,
    // never inline, whichever thread posts it.
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
  };
}

void stopPosting() {
  std::lock_guard l(posterMutex);
  posting = false;
}

namespace {

void resumePosting() {
  std::lock_guard l(posterMutex);
  posting = true;
}

}  // namespace

QString alreadyRunningMessage() { return QStringLiteral("Tillvane is already running on this computer."); }

Failure describeFailure(const std::exception_ptr& error, const QString& folder) {
  if (isLockHeld(error)) return {alreadyRunningMessage(), true};
  return {QStringLiteral("Tillvane could not open its data.\n\nFolder: %1\nReason: %2")
              .arg(QDir::toNativeSeparators(folder), reasonOf(error)),
          false};
}

std::optional<Failure> openStores(norv::NorvImpl& norv, Boxes& boxes) {
  QString folder;
  try {
    // The application-support folder is set first, as the platform expects
    // it to exist, and replaced by the documents folder before any box is
    // opened: every box file lives in the documents folder.
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!support.isEmpty()) {
      QDir().mkpath(support);
      norv.init(QDir::toNativeSeparators(support).toStdString());
    }
    folder = QString::fromStdString(norv::documentsFolder());
    if (folder.isEmpty()) throw std::runtime_error("The documents folder could not be found.");
    norv.initDocumentsFolder();
    if (const auto& home = norv.homePath()) {
      folder = QString::fromStdString(*home);
      // A restore whose journal was written (the program restarts into it)
      // is carried through, and staged files no journal claims are cleared,
      // before any box is opened.
      norv::finishPendingRestore(*norv::FileSystem::real(), *home);
    }

    norv::Completion<Boxes> opening = openAllBoxes(norv);
    if (!opening.isDone()) {
      QEventLoop loop;
      opening.then([&loop] { loop.quit(); });
      // then() may have run at once if the last box opened meanwhile. The
      // loop is run again should something else end it early (the
      // application quitting as its window is closed during the open).
      while (!opening.isDone()) loop.exec();
    }
    if (auto error = opening.error()) return describeFailure(error, folder);
    boxes = opening.wait();
  } catch (...) {
    return describeFailure(std::current_exception(), folder);
  }
  return std::nullopt;
}

void reportFailure(const Failure& failure, Dialogs& dialogs) {
  std::fprintf(stderr, "%s\n", failure.message.toUtf8().constData());
  std::fflush(stderr);
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) applyLightTheme(*app);
  if (failure.lockHeld) {
    dialogs.message(nullptr, QMessageBox::Information, QStringLiteral("Tillvane"), failure.message, QMessageBox::Ok,
                    QStringLiteral("Use the Tillvane window that is already open."));
  } else {
    dialogs.message(nullptr, QMessageBox::Critical, QStringLiteral("Tillvane"), failure.message);
  }
}

QStringList recoveredSideFiles(norv::NorvImpl& norv) {
  QStringList out;
  for (const char* name : {"bMain", "bProducts", "bOrders", "bCategories", "bBills", "bCustomers", "bReports"}) {
    if (!norv.isBoxOpen(name)) continue;
    if (const auto& side = norv.box(name)->recoveredSideFile()) {
      out << QDir::toNativeSeparators(QString::fromStdString(*side));
    }
  }
  return out;
}

void reportRecovery(const QStringList& sideFiles, Dialogs& dialogs, QWidget* parent) {
  if (sideFiles.isEmpty()) return;
  const QString text =
      (sideFiles.size() == 1
           ? QStringLiteral("Tillvane found damaged data at the end of one of its data files when it started "
                            "and set it aside. Everything before it was kept.")
           : QStringLiteral("Tillvane found damaged data at the end of %1 of its data files when it started "
                            "and set it aside. Everything before it was kept.")
                 .arg(sideFiles.size())) +
      QStringLiteral(
          "\n\nThe damaged part was saved in:\n%1\n\nKeep this file: whoever looks after "
          "this computer may be able to recover more from it.")
          .arg(sideFiles.join(QLatin1Char('\n')));
  dialogs.message(parent, QMessageBox::Warning, QStringLiteral("Tillvane"), text);
}

RestoreOffer offerRestore(norv::NorvImpl& norv, const Failure& failure, Dialogs& dialogs) {
  const QString backups = BackupConfigs::notedBackupFolder();
  const auto& home = norv.homePath();
  if (failure.lockHeld || backups.isEmpty() || !home) return RestoreOffer::NoBackup;
  auto files = norv::FileSystem::real();
  std::optional<norv::BackupListing> newest;
  for (const auto& b : norv::listBackups(*files, backups.toStdString())) {
    try {
      norv::verifyBackup(*files, b.path);
      newest = b;
      break;
    } catch (const std::exception&) {
      // A damaged backup is passed over for an older one.
    }
  }
  if (!newest) return RestoreOffer::NoBackup;
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) applyLightTheme(*app);
  const QString when = QDateTime::fromSecsSinceEpoch(newest->time).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  const auto answer = dialogs.message(
      nullptr, QMessageBox::Question, QStringLiteral("Tillvane"), failure.message, QMessageBox::Yes | QMessageBox::No,
      QStringLiteral("Restore the newest good backup, made %1?\n\nThe data files there now are kept in a folder "
                     "beside them and as a backup of their own in %2.")
          .arg(when, QDir::toNativeSeparators(backups)));
  if (answer != QMessageBox::Yes) return RestoreOffer::Declined;
  // The boxes that did open let go of their files first.
  for (const char* name : {"bMain", "bProducts", "bOrders", "bCategories", "bBills", "bCustomers", "bReports"}) {
    if (!norv.isBoxOpen(name)) continue;
    auto closing = norv.box(name)->close();
    QEventLoop loop;
    closing.then([&loop] { loop.quit(); });
    if (!closing.isDone()) loop.exec();
  }
  try {
    norv::restoreClosedBoxes(
        *files, newest->path, *home,
        norv::BackupOptions{backups.toStdString(), BackupService::programVersion(), std::time(nullptr)});
  } catch (const std::exception& e) {
    dialogs.message(
        nullptr, QMessageBox::Critical, QStringLiteral("Tillvane"),
        QStringLiteral("The backup could not be restored.\n\nReason: %1").arg(QString::fromStdString(e.what())));
    return RestoreOffer::Declined;
  }
  return RestoreOffer::Restored;
}

bool startsMaximised(const QSize& screenSize) {
  return screenSize.width() < kRoomyScreen.width() || screenSize.height() < kRoomyScreen.height();
}

std::unique_ptr<MainWindow> showMainWindow(AppContext& context) {
  auto window = std::make_unique<MainWindow>(context);
  showWindow(*window);
  return window;
}

std::unique_ptr<MainWindow> showMainWindow() {
  auto window = std::make_unique<MainWindow>();
  showWindow(*window);
  return window;
}

void showWindow(MainWindow& shown) {
  MainWindow* window = &shown;
  window->setMinimumSize(kMinimumWindowSize);
  // Open roomy on a large screen, never below the minimum; a small screen
  // (a till's monitor) needs all of its room, so there the window fills it.
  QSize size = kMinimumWindowSize;
  bool maximised = false;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize avail = screen->availableSize();
    size = size.expandedTo(QSize(avail.width() * 9 / 10, avail.height() * 9 / 10));
    maximised = startsMaximised(screen->size());
  }
  window->resize(size);
  if (maximised) {
    window->showMaximized();
  } else {
    window->show();
  }
}

namespace {

// Builds the repositories' indexes a slice at a time from the event loop, so
// the window stays responsive and the first scan or sales page finds them
// ready.
void warmUpInSlices(AppData& data, QObject* owner) {
  static constexpr auto kSlice = std::chrono::milliseconds(8);
  auto* timer = new QTimer(owner);
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, owner, [&data, timer] {
    if (data.warmUp(kSlice)) timer->deleteLater();
  });
  timer->start();
}

bool hasBoxFiles(const std::string& folder) {
  const QDir dir(QString::fromStdString(folder));
  return !dir.entryList({QStringLiteral("*.norv"), QStringLiteral("*.norvc")}, QDir::Files).isEmpty();
}

// Every open box of the registry, for the backups.
std::vector<std::shared_ptr<norv::Box>> openBoxesOf(norv::NorvImpl& norv) {
  std::vector<std::shared_ptr<norv::Box>> out;
  for (const char* name : {"bMain", "bProducts", "bOrders", "bCategories", "bBills", "bCustomers", "bReports"})
    if (norv.isBoxOpen(name)) out.push_back(norv.box(name));
  return out;
}

// The daily backup, checked once a minute, with a red banner when one fails
// (it is tried again after the retry wait). The main window itself warns
// while none succeeded for more than 2 days.
void scheduleBackups(BackupService& backups, AppClock& clock, QWidget* window) {
  QPointer<QWidget> shown(window);
  auto* timer = new QTimer(window);
  timer->setInterval(60 * 1000);
  QObject::connect(timer, &QTimer::timeout, window, [&backups, &clock, shown] {
    if (!backups.due(clock.now())) return;
    auto made = backups.backupNow(clock.now());
    made.then([made, shown, &backups] {
      if (made.error() && shown) {
        snack(shown, QStringLiteral("Backup failed: %1. It will be tried again later.").arg(backups.lastError()),
              errorColor);
      }
    });
  });
  timer->start();
}

// The bills' index, saved with the bills box's mark for the next start,
// which then reads only the bills made after it.
void saveBillIndex(BillDB& bills) {
  auto marked = bills.box()->mark();
  QEventLoop loop;
  marked.then([&loop] { loop.quit(); });
  if (!marked.isDone()) loop.exec();
  if (marked.error()) return;
  if (const auto& mark = marked.wait()) bills.saveIndex(*mark);
}

// A backup as the program closes, waited for, when a folder is chosen.
// When a restore is staged to switch over at the next start, it is the
// backup of the data the restore replaces.
void backupOnClose(BackupService& backups, AppClock& clock, bool restoreStaged) {
  auto made = backups.backupNow(clock.now(), restoreStaged ? norv::kBeforeRestore : std::string());
  if (made.isDone()) return;  // no folder chosen, or one already running
  QEventLoop loop;
  made.then([&loop] { loop.quit(); });
  if (!made.isDone()) loop.exec();
  if (made.error()) {
    std::fprintf(stderr, "Backup on close failed: %s\n", backups.lastError().toUtf8().constData());
  }
}

}  // namespace

int run(QApplication& app, Dialogs& dialogs) { return run(app, dialogs, nullptr); }

int run(QApplication& app, Dialogs& dialogs, std::shared_ptr<norv::FileSystem> fileSystem) {
  QCoreApplication::setOrganizationName(QStringLiteral("Tillvane"));
  QCoreApplication::setApplicationName(QStringLiteral("Tillvane"));
  resumePosting();

  int status = 0;
  Relaunch relaunch;
  {
    // The window comes first, with the splash, so that something is drawn
    // at once; the boxes open behind it while the event loop runs, and the
    // splash's two seconds run meanwhile. The main page follows once both
    // are over.
    std::unique_ptr<MainWindow> window = showMainWindow();
    norv::NorvImpl norv(qtPoster(), std::move(fileSystem));
    Boxes boxes;
    // No data files at all where a backup was being made (a new disk, files
    // deleted by mistake): the newest backup is offered before empty boxes
    // are made.
    if (const std::string docs = norv::documentsFolder(); !docs.empty() && !hasBoxFiles(docs)) {
      norv.init(docs);
      offerRestore(norv,
                   {QStringLiteral("Tillvane found none of its data files in %1.")
                        .arg(QDir::toNativeSeparators(QString::fromStdString(docs))),
                    false},
                   dialogs);
    }
    if (auto failure = openStores(norv, boxes)) {
      window.reset();
      const RestoreOffer offer = offerRestore(norv, *failure, dialogs);
      // Restored: start again, into the restored data.
      if (offer == RestoreOffer::Restored) return run(app, dialogs);
      if (offer == RestoreOffer::NoBackup) {
        reportFailure(*failure, dialogs);
      } else {
        std::fprintf(stderr, "%s\n", failure->message.toUtf8().constData());
      }
      stopPosting();
      return 1;
    }
    // Closed while the boxes were opening: nothing more to do.
    if (!window->isVisible()) {
      window.reset();
      stopPosting();
      return 0;
    }
    const QStringList recovered = recoveredSideFiles(norv);
    AppData data(std::move(boxes));
    PrinterManager printers;
    PictureLoader pictures(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                           QStringLiteral("/pictures"));
    AppClock clock;
    BackupConfigs backupConfigs(data.boxes().main);
    backupConfigs.noteBackupFolder();
    BackupService backups(openBoxesOf(norv), backupConfigs);
    AppContext context(data, printers, pictures, dialogs, clock, &backups, &relaunch);

    window->setContext(context);
    warmUpInSlices(data, window.get());
    scheduleBackups(backups, clock, window.get());
    backups.catchUpWithFolder();
    // Told once, over the window, when the event loop runs.
    if (!recovered.isEmpty()) {
      MainWindow* shown = window.get();
      QTimer::singleShot(0, shown, [recovered, &dialogs, shown] { reportRecovery(recovered, dialogs, shown); });
    }
    status = app.exec();
    saveBillIndex(data.bills());
    const auto& home = norv.homePath();
    backupOnClose(backups, clock, home && norv::restoreStaged(*norv::FileSystem::real(), *home));
    window.reset();
  }
  stopPosting();
  // The boxes are closed and their locks released: a new instance (asked
  // for after a restore was staged) finds them free and switches over.
  if (relaunch.requested() && !relaunch.runIfRequested()) {
    std::fprintf(stderr, "Tillvane could not start again by itself; start it to work with the restored data.\n");
  }
  return status;
}

}  // namespace startup
