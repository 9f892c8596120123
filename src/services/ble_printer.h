// One write of receipt bytes to a Bluetooth LE printer: connect to the device,
// discover its services, and write the bytes to the first characteristic that
// allows writing in the first service. Reports the outcome once and deletes
// itself. The bytes go in chunks through BleChunkWriter.
#pragma once

#include <QBluetoothAddress>
#include <QByteArray>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

#include "services/ble_chunk_writer.h"
#include "services/printer_device.h"

class BlePrintJob : public QObject {
  Q_OBJECT
 public:
  // How long a job may take from connecting to the acknowledged write.
  static constexpr int kTimeoutMs = 20000;

  // Starts the job; `done` is called exactly once, on this thread.
  static void start(const QString& address, const QByteArray& bytes, PrintCallback done, QObject* parent);

 private:
  BlePrintJob(const QString& address, const QByteArray& bytes, PrintCallback done, QObject* parent);
  void run();
  void onServicesDiscovered();
  void onServiceState(QLowEnergyService::ServiceState state);
  void finish(const PrintResult& result);

  QString address_;
  QByteArray bytes_;
  PrintCallback done_;
  QLowEnergyController* controller_ = nullptr;
  QLowEnergyService* service_ = nullptr;
  std::unique_ptr<BleWriteLink> link_;
  BleChunkWriter* writer_ = nullptr;
  QTimer timeout_;
  bool finished_ = false;
};
