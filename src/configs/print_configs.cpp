#include "configs/print_configs.h"

QString PrintConfigs::paperSize() const { return s_.getText("paperSize", QStringLiteral("80mm")); }

bool PrintConfigs::paperSize(const QString& value) {
  const QString v = value.trimmed();
  if (v.isEmpty()) return false;
  s_.putText("paperSize", v);
  return true;
}

bool PrintConfigs::openCashDrawer() const { return s_.getBool("openCashDrawer", true); }

bool PrintConfigs::openCashDrawer(bool value) {
  s_.putBool("openCashDrawer", value);
  return true;
}

norv::Completion<settings::SaveResult> PrintConfigs::updatePaperSize(const QString& value) {
  settings::SettingsStore::Batch batch(s_);
  batch.setter("paperSize", paperSize(value));
  return batch.finish();
}
