/*
 * Maps each connection kind to the text stored in the default-printer record, falling back to
 * UNKNOWN.
 */
#include "services/printer_device.h"

QString connectionTypeText(ConnectionKind kind) {
  switch (kind) {
    case ConnectionKind::Usb: return QStringLiteral("USB");
    case ConnectionKind::BluetoothLe: return QStringLiteral("BLE");
    case ConnectionKind::Network: return QStringLiteral("NETWORK");
  }
  return QStringLiteral("UNKNOWN");
}
