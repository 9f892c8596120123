// Start-up of the program: shows the root window with its splash at once,
// points the box store at the user's documents folder and opens the seven
// boxes one after the other behind the splash, then hands the window its
// data. When a box cannot be opened the window goes, the user is told why
// and the program ends without opening any further box.
#pragma once

#include <QSize>
#include <QStringList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "db/dbs.h"

class QApplication;
class Dialogs;
class QWidget;
class MainWindow;
class AppContext;

namespace startup {

// The smallest size of the main window, in logical pixels: what a till's
// 1024 x 768 touch monitor, or a 1366 x 768 screen less the task bar and the
// title bar, leaves for it.
inline constexpr QSize kMinimumWindowSize{1024, 680};

// On a screen smaller than this either way the window starts maximised.
inline constexpr QSize kRoomyScreen{1280, 800};
bool startsMaximised(const QSize& screenSize);

// Hands the store's completions and events to Qt's event loop. Safe to call
// from any thread. After stopPosting() (called before the application object
// goes away) further tasks are dropped instead of reaching a dead loop.
norv::PostFn qtPoster();
void stopPosting();

struct Failure {
  QString message;        // what the user is told
  bool lockHeld = false;  // another running copy holds the boxes
};

// Shown when another copy of the program already holds the boxes.
QString alreadyRunningMessage();

// The user's words for a start-up error: the running-copy message for a held
// lock, otherwise the reason and the folder.
Failure describeFailure(const std::exception_ptr& error, const QString& folder);

// Steps 2 to 4 of start-up on the given registry: the application-support
// folder, then the documents folder as the store directory, then the seven
// boxes in order, driving Qt's event loop (never blocking it) until they are
// open or one has failed. On success `boxes` holds the open boxes.
std::optional<Failure> openStores(norv::NorvImpl& norv, Boxes& boxes);

// Prints the message on stderr and shows it in a message box through the
// dialog seam.
void reportFailure(const Failure& failure, Dialogs& dialogs);

// When a box could not be opened (not because another copy runs) and a
// backup folder was chosen, asks whether to restore the newest backup there
// that passes its check, and does so (the registry's open boxes are closed
// first). Restored: start-up begins again.
enum class RestoreOffer { NoBackup, Declined, Restored };
RestoreOffer offerRestore(norv::NorvImpl& norv, const Failure& failure, Dialogs& dialogs);

// The side files that hold the bytes cut off damaged box files while the
// boxes of this registry opened, in the order the boxes open.
QStringList recoveredSideFiles(norv::NorvImpl& norv);

// Tells the owner that start-up cut damaged data off one or more box files,
// naming the files that hold the cut bytes. Nothing when the list is empty.
void reportRecovery(const QStringList& sideFiles, Dialogs& dialogs, QWidget* parent);

// The root window with its minimum size, shown (maximised on a small
// screen): over the given data, or (without) showing the splash until
// MainWindow::setContext hands it the data.
std::unique_ptr<MainWindow> showMainWindow(AppContext& context);
std::unique_ptr<MainWindow> showMainWindow();
void showWindow(MainWindow& window);

// The whole start-up and the event loop; returns the process exit status.
// Every dialog of the program goes through `dialogs`.
int run(QApplication& app, Dialogs& dialogs);
// The same over the given file system (the real one when null).
int run(QApplication& app, Dialogs& dialogs, std::shared_ptr<norv::FileSystem> fileSystem);

}  // namespace startup
