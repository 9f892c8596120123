// Bluetooth LE printers as the printer service reaches them: whether the
// build has Bluetooth at all, a search that reports the printers it finds,
// and one print job per receipt.
//
// Two implementations, chosen by the build (TILLVANE_BLUETOOTH): over Qt
// Bluetooth (bluetooth_qt.cpp), and none (bluetooth_none.cpp) for builds
// without it, such as Windows, where Qt's Bluetooth LE needs a WinRT backend
// that the MinGW build cannot have. The build without it finds no devices
// and refuses every job with kBluetoothNotInBuild.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "services/printer_device.h"

inline constexpr char kBluetoothNotInBuild[] = "Bluetooth is not available in this build";

class BluetoothSearch : public QObject {
  Q_OBJECT
 public:
  // Whether this build can reach Bluetooth LE printers at all.
  static bool inBuild();
  // Whether the computer has a Bluetooth adapter (never in a build without
  // Bluetooth).
  static bool adapterPresent();
  // The search of this build, owned by `parent`.
  static BluetoothSearch* create(QObject* parent);

  // Starts a low-energy search that runs until stop(), or restarts one.
  // Devices come through found(); a search that cannot run says why
  // through unavailable(), possibly before start() returns.
  virtual void start() = 0;
  virtual void stop() = 0;

 Q_SIGNALS:
  void found(const PrinterDevice& device);
  void unavailable(const QString& why);

 protected:
  using QObject::QObject;
};

// Prints the bytes on the Bluetooth LE printer at `address`. `done` gets the
// outcome exactly once, later, on this thread (never from inside the call).
void printOverBluetooth(const QString& address, const QByteArray& bytes, PrintCallback done, QObject* parent);
