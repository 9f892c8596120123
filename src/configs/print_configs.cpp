/*
 * Reads and writes the paper size and the cash-drawer switch. updatePaperSize sends the paper-size
 * write through a Batch, so a refused blank size or a failed write is reported.
 */
#include "configs/print_configs.h"

#include "configs/setting_keys.h"

using namespace settings;

QString PrintConfigs::paperSize() const { return s_.get(keys::paperSize); }

bool PrintConfigs::paperSize(const QString& value) { return s_.set(keys::paperSize, value); }

bool PrintConfigs::openCashDrawer() const { return s_.get(keys::openCashDrawer); }

bool PrintConfigs::openCashDrawer(bool value) { return s_.set(keys::openCashDrawer, value); }

norv::Completion<SaveResult> PrintConfigs::updatePaperSize(const QString& value) {
  SettingsStore::Batch batch(s_);
  batch.set(keys::paperSize, value);
  return batch.finish();
}
