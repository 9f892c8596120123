// The default printer, the main box key "defaultPrinter".
#pragma once

#include <optional>

#include <QString>

#include "store/norv.h"

struct DefaultPrinter {
  QString name;
  QString connectionType;  // "USB", "BLE", "NETWORK" or "UNKNOWN"
  QString address;
};

class PrintDB {
 public:
  // The stored record, or none. Throws RecordError when it is not a map of texts.
  static std::optional<DefaultPrinter> getDefaultPrinter();
  // Puts the three-entry map under "defaultPrinter", replacing any earlier one.
  static norv::Completion<> saveDefaultPrinter(const QString& name, const QString& connectionType,
                                               const QString& address);
};
