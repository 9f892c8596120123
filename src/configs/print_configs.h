// Print settings, in the main box.
#pragma once

#include <QString>

#include "configs/settings_values.h"

class PrintConfigs {
 public:
  explicit PrintConfigs(std::shared_ptr<norv::Box> mainBox) : s_(std::move(mainBox)) {}

  QString paperSize() const;
  // The paper size chosen on the print page, trimmed; refused when empty.
  bool paperSize(const QString& value);
  // Whether a cash sale's receipt opens the cash drawer.
  bool openCashDrawer() const;
  bool openCashDrawer(bool value);

  // paperSize(value); completes once its write has landed.
  norv::Completion<settings::SaveResult> updatePaperSize(const QString& value);

 private:
  settings::SettingsStore s_;
};
