/*
 * Implements the window-test seams and builds their context. Each scripted answer is taken from
 * the front of its queue, and an empty queue counts as unexpected. The recording spooler reads and
 * appends to state it shares with the test, under that state's mutex. GuiContext fixes the clock,
 * opens the store with completions posted to Qt's event loop, builds the services over the opened
 * boxes, and tears them down in reverse.
 */
#include "support/gui_context.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QMetaObject>
#include <QStandardPaths>
#include <QTime>

#include <stdexcept>

#include "services/pictures.h"
#include "utils/clock.h"

namespace testsupport {

int ScriptedDialogs::exec(QDialog& dialog) {
  // The title is recorded even when no answer is left, so a test can see which dialog came
  // unscripted.
  dialogTitles << dialog.windowTitle();
  if (dialogAnswers.empty()) {
    ++unexpected;
    return QDialog::Rejected;
  }
  auto answer = std::move(dialogAnswers.front());
  dialogAnswers.pop_front();
  dialog.show();
  // Showing and processing events before the answer runs lets the answer work with the dialog's
  // widgets as on screen.
  QCoreApplication::processEvents();
  const int result = answer(dialog);
  dialog.hide();
  return result;
}

QMessageBox::StandardButton ScriptedDialogs::message(QWidget*, QMessageBox::Icon, const QString&, const QString& text,
                                                     QMessageBox::StandardButtons, const QString&) {
  messages << text;
  if (messageAnswers.empty()) {
    ++unexpected;
    return QMessageBox::Ok;
  }
  const auto answer = messageAnswers.front();
  messageAnswers.pop_front();
  return answer;
}

QString ScriptedDialogs::saveFileName(QWidget*, const QString&, const QString&, const QString&) {
  if (fileAnswers.empty()) {
    ++unexpected;
    return {};
  }
  QString answer = fileAnswers.front();
  fileAnswers.pop_front();
  return answer;
}

QString ScriptedDialogs::openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                      const QString& filter) {
  // openFileName and existingDirectory both take from fileAnswers through saveFileName, so a
  // script lists file answers in the order the dialogs will ask.
  return saveFileName(parent, caption, folder, filter);
}

QString ScriptedDialogs::existingDirectory(QWidget* parent, const QString& caption, const QString& folder) {
  return saveFileName(parent, caption, folder, QString());
}

QDateTime TestClock::now() const { return Clock::now(); }

QStringList RecordingSpooler::queues(QString*) {
  QMutexLocker lock(&s_->mutex);
  return s_->queues;
}

PrintResult RecordingSpooler::printRaw(const QString& queue, const QByteArray& bytes) {
  QMutexLocker lock(&s_->mutex);
  s_->jobs.append({queue, bytes});
  return s_->result;
}

GuiContext::GuiContext(GuiContextOptions options) {
  QStandardPaths::setTestModeEnabled(true);
  if (!tmp_.isValid()) throw std::runtime_error("cannot make a temporary folder");
  folder_ = tmp_.path() + QStringLiteral("/Documents");
  QDir().mkpath(folder_);
  // Clock stays fixed until the destructor's Clock::reset.
  Clock::setFixed(QDateTime(QDate(2025, 3, 12), QTime(10, 30)));

  // Completions reach the test through Qt's event loop, as in the program.
  norv_ = std::make_unique<norv::NorvImpl>(
      [](std::function<void()> task) {
        // With no QCoreApplication the task is dropped and that completion never finishes.
        if (QCoreApplication* app = QCoreApplication::instance())
          QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
      },
      options.fs);
  norv_->init(folder_.toStdString());
  // await runs the event loop through waitFor, so opening throws after the 10 s default or
  // rethrows the open error.
  data_ = std::make_unique<AppData>(await(openAllBoxes(*norv_)));

  std::unique_ptr<Spooler> spooler;
  if (!options.realSpooler) spooler = std::make_unique<RecordingSpooler>(spoolerState_);
  printers_ = std::make_unique<PrinterManager>(std::move(spooler));
  pictures_ = std::make_unique<PictureLoader>(QString());
  backupConfigs_ = std::make_unique<BackupConfigs>(data_->boxes().main);
  const Boxes& b = data_->boxes();
  backups_ = std::make_unique<BackupService>(
      std::vector<std::shared_ptr<norv::Box>>{b.main, b.products, b.categories, b.bills, b.customers, b.reports},
      *backupConfigs_, options.fs);
  relaunch_ = std::make_unique<Relaunch>([this](const QString&, const QStringList&) {
    ++relaunchStarts_;
    return true;
  });
  context_ =
      std::make_unique<AppContext>(*data_, *printers_, *pictures_, dialogs_, clock_, backups_.get(), relaunch_.get());
}

// Objects go before the ones they hold references to: context_ first, the store registry last.
GuiContext::~GuiContext() {
  context_.reset();
  relaunch_.reset();
  backups_.reset();
  backupConfigs_.reset();
  pictures_.reset();
  printers_.reset();
  data_.reset();
  // Let queued completions run before the registry goes.
  QCoreApplication::processEvents();
  norv_.reset();
  QCoreApplication::processEvents();
  Clock::reset();
}

void GuiContext::waitFor(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  // done is checked before the deadline, so a condition already true returns without waiting;
  // otherwise events are processed for up to 10 ms per turn.
  while (!done()) {
    if (deadline.hasExpired()) throw std::runtime_error("timed out waiting in a window test");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

}  // namespace testsupport
