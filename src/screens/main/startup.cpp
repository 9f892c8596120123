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

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "db/dbs.h"
#include "screens/main/my_app.h"
#include "screens/main/theme.h"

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

QString alreadyRunningMessage() { return QStringLiteral("Tillvane is already running on this computer."); }

Failure describeFailure(const std::exception_ptr& error, const QString& folder) {
  if (isLockHeld(error)) return {alreadyRunningMessage(), true};
  return {QStringLiteral("Tillvane could not open its data.\n\nFolder: %1\nReason: %2")
              .arg(QDir::toNativeSeparators(folder), reasonOf(error)),
          false};
}

std::optional<Failure> openStores(norv::NorvImpl& norv) {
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

    norv::Completion<> opening = openAllBoxes(norv);
    if (!opening.isDone()) {
      QEventLoop loop;
      opening.then([&loop] { loop.quit(); });
      // then() may have run at once if the last box opened meanwhile.
      if (!opening.isDone()) loop.exec();
    }
    if (auto error = opening.error()) return describeFailure(error, folder);
  } catch (...) {
    return describeFailure(std::current_exception(), folder);
  }
  return std::nullopt;
}

void reportFailure(const Failure& failure) {
  std::fprintf(stderr, "%s\n", failure.message.toLocal8Bit().constData());
  std::fflush(stderr);
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) applyLightTheme(*app);

  QMessageBox box(QMessageBox::Critical, QStringLiteral("Tillvane"), failure.message, QMessageBox::Ok);
  box.setObjectName(QStringLiteral("startupFailure"));
  if (failure.lockHeld) {
    box.setIcon(QMessageBox::Information);
    box.setInformativeText(QStringLiteral("Use the Tillvane window that is already open."));
  }
  QFont f = box.font();
  f.setPixelSize(15);
  box.setFont(f);
  for (QAbstractButton* b : box.buttons()) {
    b->setIcon(QIcon());
    b->setMinimumSize(96, 36);
  }
  bool ok = false;
  const int dismissMs = qEnvironmentVariableIntValue("TILLVANE_TEST_DISMISS_MS", &ok);
  if (ok && dismissMs >= 0) {
    QTimer::singleShot(dismissMs, &box, [&box] {
      std::fprintf(stderr, "test: dismissed dialog \"%s\"\n", box.text().toLocal8Bit().constData());
      std::fflush(stderr);
      box.accept();
    });
  }
  box.exec();
}

std::unique_ptr<MyApp> showMainWindow() {
  auto window = std::make_unique<MyApp>();
  window->setMinimumSize(kMinimumWindowSize);
  // Open roomy on a large screen, never below the minimum.
  QSize size = kMinimumWindowSize;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize avail = screen->availableSize();
    size = size.expandedTo(QSize(avail.width() * 9 / 10, avail.height() * 9 / 10));
  }
  window->resize(size);
  window->show();
  return window;
}

int run(QApplication& app) {
  QCoreApplication::setOrganizationName(QStringLiteral("Tillvane"));
  QCoreApplication::setApplicationName(QStringLiteral("Tillvane"));

  norv::NorvImpl& norv = norv::NorvImpl::instance();
  norv.setPoster(qtPoster());

  if (auto failure = openStores(norv)) {
    reportFailure(*failure);
    stopPosting();
    return 1;
  }
  std::unique_ptr<MyApp> window = showMainWindow();
  const int status = app.exec();
  window.reset();
  stopPosting();
  return status;
}

}  // namespace startup
