// The application context for window tests, built the way start-up builds
// it but over a store in a temporary folder (never HOME): the seven boxes
// opened with completions on Qt's event loop, optionally over a
// fault-injecting file system; the wall clock fixed; a monotonic clock the
// test moves; a printer service over a recording spooler (or the real one
// for tests against the private CUPS daemon); a picture loader without disk
// cache; a dialog seam that answers from a script; a backup service over the
// boxes (backups go to the folder its settings name); and a relaunch that
// counts its starts instead of starting anything.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>

#include "components/common/dialogs.h"
#include "configs/backup_configs.h"
#include "db/app_data.h"
#include "db/backup_service.h"
#include "screens/app_context.h"
#include "services/printer_manager.h"
#include "services/spooler.h"
#include "store/norv.h"
#include "utils/relaunch.h"

namespace testsupport {

// Answers the program's dialogs from a script, in order. A dialog that finds
// no answer is rejected / cancelled and counted as unexpected.
class ScriptedDialogs : public Dialogs {
 public:
  // Runs when the next modal dialog is executed; gets the dialog (shown,
  // so its widgets can be clicked) and returns its result.
  std::deque<std::function<int(QDialog&)>> dialogAnswers;
  std::deque<QMessageBox::StandardButton> messageAnswers;
  std::deque<QString> fileAnswers;

  // What was asked, for the test to check.
  QStringList messages;  // the texts of message boxes
  QStringList dialogTitles;
  int unexpected = 0;

  int exec(QDialog& dialog) override;
  QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                      const QString& text, QMessageBox::StandardButtons buttons,
                                      const QString& informative) override;
  QString saveFileName(QWidget* parent, const QString& caption, const QString& suggestedPath,
                       const QString& filter) override;
  QString openFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) override;
  // Answered from fileAnswers too.
  QString existingDirectory(QWidget* parent, const QString& caption, const QString& folder) override;
};

// Wall clock fixed where the test puts it; the monotonic clock moves only
// when the test says so.
class TestClock : public AppClock {
 public:
  QDateTime now() const override;
  qint64 monotonicMs() const override { return ms_; }
  void advance(qint64 ms) { ms_ += ms; }

 private:
  qint64 ms_ = 1'000'000;
};

// A spooler that records jobs instead of printing.
class RecordingSpooler : public Spooler {
 public:
  struct State {
    QMutex mutex;
    QStringList queues{QStringLiteral("Receipt_Printer")};
    QList<QPair<QString, QByteArray>> jobs;
    PrintResult result = PrintResult::success();
  };
  explicit RecordingSpooler(std::shared_ptr<State> s) : s_(std::move(s)) {}
  QStringList queues(QString* error) override;
  PrintResult printRaw(const QString& queue, const QByteArray& bytes) override;

 private:
  std::shared_ptr<State> s_;
};

struct GuiContextOptions {
  std::shared_ptr<norv::FileSystem> fs;  // the real file system when null
  bool realSpooler = false;              // the platform spooler instead of a recording one
};

class GuiContext {
 public:
  explicit GuiContext(GuiContextOptions options = {});
  ~GuiContext();
  GuiContext(const GuiContext&) = delete;
  GuiContext& operator=(const GuiContext&) = delete;

  AppContext& context() { return *context_; }
  AppData& data() { return *data_; }
  ScriptedDialogs& dialogs() { return dialogs_; }
  TestClock& clock() { return clock_; }
  RecordingSpooler::State& spooler() { return *spoolerState_; }
  PrinterManager& printers() { return *printers_; }
  const QString& folder() const { return folder_; }
  BackupService& backups() { return *backups_; }
  Relaunch& relaunch() { return *relaunch_; }
  // How often the relaunch started the program again.
  int relaunchStarts() const { return relaunchStarts_; }

  // Runs Qt's event loop until the completion is done, then gives its value
  // or rethrows its error.
  template <class T>
  decltype(auto) await(const norv::Completion<T>& c) {
    waitFor([&] { return c.isDone(); });
    return c.wait();
  }
  void waitFor(const std::function<bool()>& done, int timeoutMs = 10000);

 private:
  QTemporaryDir tmp_;
  QString folder_;
  std::unique_ptr<norv::NorvImpl> norv_;
  std::unique_ptr<AppData> data_;
  std::shared_ptr<RecordingSpooler::State> spoolerState_ = std::make_shared<RecordingSpooler::State>();
  std::unique_ptr<PrinterManager> printers_;
  std::unique_ptr<PictureLoader> pictures_;
  ScriptedDialogs dialogs_;
  TestClock clock_;
  std::unique_ptr<BackupConfigs> backupConfigs_;
  std::unique_ptr<BackupService> backups_;
  int relaunchStarts_ = 0;
  std::unique_ptr<Relaunch> relaunch_;
  std::unique_ptr<AppContext> context_;
};

}  // namespace testsupport
