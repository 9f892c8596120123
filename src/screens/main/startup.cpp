#include "screens/main/startup.h"

#include <QApplication>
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

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "components/common/dialogs.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/main/my_app.h"
#include "screens/main/theme.h"
#include "services/pictures.h"
#include "services/printer_manager.h"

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
    if (const auto& home = norv.homePath()) folder = QString::fromStdString(*home);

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
  std::fprintf(stderr, "%s\n", failure.message.toLocal8Bit().constData());
  std::fflush(stderr);
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) applyLightTheme(*app);
  if (failure.lockHeld) {
    dialogs.message(nullptr, QMessageBox::Information, QStringLiteral("Tillvane"), failure.message,
                    QMessageBox::Ok, QStringLiteral("Use the Tillvane window that is already open."));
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
      QStringLiteral("\n\nThe damaged part was saved in:\n%1\n\nKeep this file: whoever looks after "
                     "this computer may be able to recover more from it.")
          .arg(sideFiles.join(QLatin1Char('\n')));
  dialogs.message(parent, QMessageBox::Warning, QStringLiteral("Tillvane"), text);
}

bool startsMaximised(const QSize& screenSize) {
  return screenSize.width() < kRoomyScreen.width() || screenSize.height() < kRoomyScreen.height();
}

std::unique_ptr<MyApp> showMainWindow(AppContext& context) {
  auto window = std::make_unique<MyApp>(context);
  showWindow(*window);
  return window;
}

std::unique_ptr<MyApp> showMainWindow() {
  auto window = std::make_unique<MyApp>();
  showWindow(*window);
  return window;
}

void showWindow(MyApp& shown) {
  MyApp* window = &shown;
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

}  // namespace

int run(QApplication& app, Dialogs& dialogs) { return run(app, dialogs, nullptr); }

int run(QApplication& app, Dialogs& dialogs, std::shared_ptr<norv::FileSystem> fileSystem) {
  QCoreApplication::setOrganizationName(QStringLiteral("Tillvane"));
  QCoreApplication::setApplicationName(QStringLiteral("Tillvane"));
  resumePosting();

  int status = 0;
  {
    // The window comes first, with the splash, so that something is drawn
    // at once; the boxes open behind it while the event loop runs, and the
    // splash's two seconds run meanwhile. The main page follows once both
    // are over.
    std::unique_ptr<MyApp> window = showMainWindow();
    norv::NorvImpl norv(qtPoster(), std::move(fileSystem));
    Boxes boxes;
    if (auto failure = openStores(norv, boxes)) {
      window.reset();
      reportFailure(*failure, dialogs);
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
    AppContext context(data, printers, pictures, dialogs, clock);

    window->setContext(context);
    warmUpInSlices(data, window.get());
    // Told once, over the window, when the event loop runs.
    if (!recovered.isEmpty()) {
      MyApp* shown = window.get();
      QTimer::singleShot(0, shown, [recovered, &dialogs, shown] { reportRecovery(recovered, dialogs, shown); });
    }
    status = app.exec();
    window.reset();
  }
  stopPosting();
  return status;
}

}  // namespace startup
