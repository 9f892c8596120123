// PrinterService: the program's front to the platform printer service. It
// prints receipts and runs printer searches for the print settings page.
//
// A page keeps one PrinterService for its whole life so that stopScan ends
// the subscription that its startScan made; destroying the PrinterService
// ends it too. Use on the user-interface thread.
#pragma once

#include <QByteArray>
#include <QObject>

#include "services/printer_device.h"

class PrinterManager;

class PrinterService : public QObject {
  Q_OBJECT
 public:
  // Works on `platform`, which must outlive this object (the application
  // context owns the program's one).
  explicit PrinterService(PrinterManager* platform, QObject* parent = nullptr);
  ~PrinterService() override;

  // Prints the bytes on the printer, whatever its connection kind. `done`
  // receives the outcome later on this thread; a failure carries the reason.
  void printUSB(const QByteArray& bytes, const PrinterDevice& printer, PrintCallback done = {});

  // Starts discovering printers of the given kinds and subscribes `listener`
  // to the device list (the whole list each time). A failure to start is
  // written to the log and returned (empty when the search started).
  QString startScan(DeviceListListener listener, ConnectionKinds kinds);

  // Ends the subscription, if any, and stops discovering.
  void stopScan();

 private:
  PrinterManager* platform_;
  QMetaObject::Connection subscription_;
};
