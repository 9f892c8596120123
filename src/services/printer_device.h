// What the printer service knows about one printer, and the outcome of a
// print job.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>

enum class ConnectionKind { Usb, BluetoothLe, Network };

// A set of connection kinds, for discovery.
struct ConnectionKinds {
  bool usb = false;
  bool bluetoothLe = false;
  bool network = false;

  static ConnectionKinds of(std::initializer_list<ConnectionKind> kinds) {
    ConnectionKinds k;
    for (ConnectionKind c : kinds) {
      if (c == ConnectionKind::Usb) k.usb = true;
      if (c == ConnectionKind::BluetoothLe) k.bluetoothLe = true;
      if (c == ConnectionKind::Network) k.network = true;
    }
    return k;
  }
  bool any() const { return usb || bluetoothLe || network; }
};

struct PrinterDevice {
  std::optional<QString> name;     // absent when the device gave none
  std::optional<QString> address;  // spooler queue name, or Bluetooth address
  ConnectionKind kind = ConnectionKind::Usb;
  bool connected = false;

  bool operator==(const PrinterDevice&) const = default;
};

// The text stored for a kind in the default-printer record.
QString connectionTypeText(ConnectionKind kind);

// The outcome of a print job: ok, or the reason it failed.
struct PrintResult {
  bool ok = true;
  QString error;

  static PrintResult success() { return {}; }
  static PrintResult failure(const QString& reason) { return {false, reason}; }
};

using PrintCallback = std::function<void(const PrintResult&)>;
using DeviceListListener = std::function<void(const QList<PrinterDevice>&)>;

Q_DECLARE_METATYPE(PrinterDevice)
