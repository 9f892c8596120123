// What every screen works with, made once by start-up and handed to each
// screen factory: the program's data (boxes, repositories with their
// indexes, settings groups), the printer service, the picture loader, the
// dialog seam, the clocks, and (in the program) the running backup service
// and the relaunch that start-up carries out once the program has closed.
// Nothing in the user interface reaches data any other way. Tests build the
// same context over a test store.
//
// Owner thread only. The context outlives every screen.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>

class AppData;
class BackupService;
class Dialogs;
class PictureLoader;
class PrinterManager;
class Relaunch;

// Time for the user interface: the wall clock that records and reports read
// (the process clock seam) and a monotonic clock in milliseconds for short
// intervals such as the barcode scanner's key window. Tests drive both.
class AppClock {
 public:
  AppClock() { timer_.start(); }
  virtual ~AppClock() = default;
  virtual QDateTime now() const;
  virtual qint64 monotonicMs() const { return timer_.elapsed(); }

 private:
  QElapsedTimer timer_;
};

class AppContext {
 public:
  AppContext(AppData& data, PrinterManager& printers, PictureLoader& pictures, Dialogs& dialogs, AppClock& clock,
             BackupService* backups = nullptr, Relaunch* relaunch = nullptr)
      : data_(data),
        printers_(printers),
        pictures_(pictures),
        dialogs_(dialogs),
        clock_(clock),
        backups_(backups),
        relaunch_(relaunch) {}
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  AppData& data() const { return data_; }
  // The platform printer service; screens wrap it in a PrinterService of
  // their own for their scans.
  PrinterManager& printers() const { return printers_; }
  PictureLoader& pictures() const { return pictures_; }
  Dialogs& dialogs() const { return dialogs_; }
  AppClock& clock() const { return clock_; }
  // The backups the program makes while it runs; null where none are made
  // (benchmarks).
  BackupService* backups() const { return backups_; }
  // Asks start-up to start the program again after it closes; null where
  // nothing would carry it out.
  Relaunch* relaunch() const { return relaunch_; }

 private:
  AppData& data_;
  PrinterManager& printers_;
  PictureLoader& pictures_;
  Dialogs& dialogs_;
  AppClock& clock_;
  BackupService* backups_;
  Relaunch* relaunch_;
};
