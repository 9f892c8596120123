// Pricing switches, in the main box (see StoreConfigs for the getter/setter
// rules).
#pragma once

#include "configs/settings_values.h"

class PriceDiscountConfigs {
 public:
  explicit PriceDiscountConfigs(std::shared_ptr<norv::Box> mainBox) : s_(std::move(mainBox)) {}

  bool allowManualPriceChange() const;
  bool enableProductLevelDiscounts() const;
  bool enableInvoiceLevelDiscounts() const;

  bool allowManualPriceChange(bool value);
  bool enableProductLevelDiscounts(bool value);
  bool enableInvoiceLevelDiscounts(bool value);

  struct PriceSettings {
    bool allowManualPriceChange = false;
    bool enableProductLevelDiscounts = true;
    bool enableInvoiceLevelDiscounts = true;
  };
  // Stores the three switches; completes once their writes have landed.
  norv::Completion<settings::SaveResult> updatePriceSettings(const PriceSettings& settings);

 private:
  settings::SettingsStore s_;
};
