// The platform's printer service: finds printers (the spooler's queues and
// nearby Bluetooth LE devices) and sends raw bytes to them.
//
// Lives on the user-interface thread; its signals and callbacks arrive there.
// Spooler calls block, so they run one after another on a worker thread of
// its own and their results are posted back.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <memory>

#include "services/printer_device.h"
#include "services/spooler.h"

class BluetoothSearch;

class PrinterManager : public QObject {
  Q_OBJECT
 public:
  // While discovering, the whole device list is published this often.
  static constexpr int kRefreshIntervalMs = 2000;

  // Over the given spooler (null = the platform's). The program makes one,
  // owned by its application context; tests make their own.
  explicit PrinterManager(std::unique_ptr<Spooler> spooler = nullptr, QObject* parent = nullptr);
  ~PrinterManager() override;

  // Starts discovering printers of the given kinds; restarts a running
  // discovery. Returns an empty text, or the reason discovery cannot start.
  // Bluetooth LE that is missing does not stop the spooler's printers: it is
  // logged (once per process) and reports no devices.
  QString startDiscovery(ConnectionKinds kinds);
  void stopDiscovery();
  bool isDiscovering() const { return discovering_; }

  // The current list: spooler queues first, then Bluetooth LE devices.
  QList<PrinterDevice> devices() const;

  // Prints the bytes on the printer; `done` gets the outcome, later, on this
  // thread (never from inside the call).
  void print(const QByteArray& bytes, const PrinterDevice& printer, PrintCallback done);

 Q_SIGNALS:
  // While discovering: the whole device list, every kRefreshIntervalMs.
  void devicesChanged(const QList<PrinterDevice>& devices);

 private:
  void refresh();
  void onQueues(quint64 generation, const QStringList& queues, const QString& error);
  void publish();
  void startBluetooth();
  void onBluetoothDevice(const PrinterDevice& device);
  void bluetoothUnavailable(const QString& why);
  template <typename Fn>
  void onWorker(Fn&& fn);

  std::unique_ptr<Spooler> spooler_;  // used on the worker thread only
  QThread worker_;
  QObject* workerContext_ = nullptr;  // lives on worker_
  QTimer timer_;
  BluetoothSearch* bluetooth_ = nullptr;  // made on the first search for Bluetooth printers

  bool discovering_ = false;
  ConnectionKinds kinds_;
  quint64 generation_ = 0;  // tells the answers of an old discovery apart
  bool queuesPending_ = false;
  QString lastSpoolerError_;
  QList<PrinterDevice> usb_;
  QList<PrinterDevice> ble_;
};
