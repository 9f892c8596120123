#include "configs/price_configs.h"

#include "configs/settings_values.h"

bool PriceDiscountConfigs::allowManualPriceChange() {
  return settings::getBool("allowManualPriceChange", false);
}
bool PriceDiscountConfigs::enableProductLevelDiscounts() {
  return settings::getBool("enableProductLevelDiscounts", true);
}
bool PriceDiscountConfigs::enableInvoiceLevelDiscounts() {
  return settings::getBool("enableInvoiceLevelDiscounts", true);
}
