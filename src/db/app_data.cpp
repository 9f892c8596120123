#include "db/app_data.h"

#include <stdexcept>

namespace {

Boxes checked(Boxes b) {
  if (!b.main || !b.products || !b.categories || !b.bills || !b.customers || !b.reports)
    throw std::logic_error("Every box must be open before the program's data is made");
  return b;
}

}  // namespace

AppData::AppData(Boxes boxes)
    : boxes_(checked(std::move(boxes))),
      products_(boxes_.products),
      categories_(boxes_.categories),
      customers_(boxes_.customers, boxes_.main),
      openBill_(boxes_.main),
      bills_(boxes_.bills),
      print_(boxes_.main),
      reports_(boxes_.reports, bills_),
      storeConfigs_(boxes_.main),
      taxConfigs_(boxes_.main),
      invoiceConfigs_(boxes_.main),
      priceDiscountConfigs_(boxes_.main),
      printConfigs_(boxes_.main),
      scaleLabelConfigs_(boxes_.main) {}

bool AppData::warmUp(std::chrono::microseconds budget) {
  if (!productsWarm_) {
    productsWarm_ = products_.warmUp(budget);
    // The bills start in a slice of their own: their first one sizes their
    // tables, which takes a few milliseconds of fresh memory.
    return false;
  }
  if (!bills_.warmUp(budget)) return false;
  products_.primeTillReads();
  return true;
}
