/*
 * Reads and writes three pricing switches in the main box. Each getter gives the stored boolean or
 * its declared default, and each setter stores its value through the SettingsStore.
 */
#include "configs/price_configs.h"

#include "configs/setting_keys.h"

using namespace settings;

bool PriceDiscountConfigs::allowManualPriceChange() const { return s_.get(keys::allowManualPriceChange); }
bool PriceDiscountConfigs::enableProductLevelDiscounts() const { return s_.get(keys::enableProductLevelDiscounts); }
bool PriceDiscountConfigs::enableInvoiceLevelDiscounts() const { return s_.get(keys::enableInvoiceLevelDiscounts); }

bool PriceDiscountConfigs::allowManualPriceChange(bool value) { return s_.set(keys::allowManualPriceChange, value); }
bool PriceDiscountConfigs::enableProductLevelDiscounts(bool value) {
  return s_.set(keys::enableProductLevelDiscounts, value);
}
bool PriceDiscountConfigs::enableInvoiceLevelDiscounts(bool value) {
  return s_.set(keys::enableInvoiceLevelDiscounts, value);
}

// None of these switches declares a rule, so none is refused; the SaveResult can only report a
// failed write.
norv::Completion<SaveResult> PriceDiscountConfigs::updatePriceSettings(const PriceSettings& p) {
  SettingsStore::Batch batch(s_);
  batch.set(keys::allowManualPriceChange, p.allowManualPriceChange);
  batch.set(keys::enableProductLevelDiscounts, p.enableProductLevelDiscounts);
  batch.set(keys::enableInvoiceLevelDiscounts, p.enableInvoiceLevelDiscounts);
  return batch.finish();
}
