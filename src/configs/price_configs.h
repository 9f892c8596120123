// Pricing switches, in the main box. Read only: nothing in the program
// writes these keys.
#pragma once

class PriceDiscountConfigs {
 public:
  static bool allowManualPriceChange();       // false
  static bool enableProductLevelDiscounts();  // true
  static bool enableInvoiceLevelDiscounts();  // true
};
