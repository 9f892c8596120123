#include "configs/price_configs.h"

bool PriceDiscountConfigs::allowManualPriceChange() const { return s_.getBool("allowManualPriceChange", false); }
bool PriceDiscountConfigs::enableProductLevelDiscounts() const {
  return s_.getBool("enableProductLevelDiscounts", true);
}
bool PriceDiscountConfigs::enableInvoiceLevelDiscounts() const {
  return s_.getBool("enableInvoiceLevelDiscounts", true);
}

bool PriceDiscountConfigs::allowManualPriceChange(bool value) {
  s_.putBool("allowManualPriceChange", value);
  return true;
}
bool PriceDiscountConfigs::enableProductLevelDiscounts(bool value) {
  s_.putBool("enableProductLevelDiscounts", value);
  return true;
}
bool PriceDiscountConfigs::enableInvoiceLevelDiscounts(bool value) {
  s_.putBool("enableInvoiceLevelDiscounts", value);
  return true;
}

norv::Completion<settings::SaveResult> PriceDiscountConfigs::updatePriceSettings(const PriceSettings& p) {
  settings::SettingsStore::Batch batch(s_);
  batch.setter("allowManualPriceChange", allowManualPriceChange(p.allowManualPriceChange));
  batch.setter("enableProductLevelDiscounts", enableProductLevelDiscounts(p.enableProductLevelDiscounts));
  batch.setter("enableInvoiceLevelDiscounts", enableInvoiceLevelDiscounts(p.enableInvoiceLevelDiscounts));
  return batch.finish();
}
