// The default printer, the main box key "defaultPrinter".
#pragma once

#include <memory>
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
  explicit PrintDB(std::shared_ptr<norv::Box> mainBox) : box_(std::move(mainBox)) {}

  static constexpr const char* kDefaultPrinterKey = "defaultPrinter";

  // The stored record, or none. Throws RecordError when it is not a map of texts.
  std::optional<DefaultPrinter> getDefaultPrinter() const;
  // Puts the three-entry map under "defaultPrinter", replacing any earlier one.
  norv::Completion<> saveDefaultPrinter(const QString& name, const QString& connectionType, const QString& address);

  const std::shared_ptr<norv::Box>& box() const { return box_; }

 private:
  std::shared_ptr<norv::Box> box_;
};
