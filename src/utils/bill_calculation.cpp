#include "utils/bill_calculation.h"

#include <algorithm>

#include "utils/decimal.h"

UnitPricing unitPricing(double price, const QString& method, double ratePercent) {
  double tax = 0.0;
  double net = price;
  if (method == QLatin1String("exclusive")) {
    tax = ratePercent * price / 100;
  } else if (method == QLatin1String("inclusive")) {
    // The shelf price already contains the tax: take out the part that is
    // tax, so that net + tax is the shelf price.
    tax = ratePercent * price / (100 + ratePercent);
    net = price - tax;
  }
  return {roundToHundredths(net), roundToHundredths(tax)};
}

std::vector<BillItemModel> calculateBill(const std::vector<BillItemModel>& items, const Product& product,
                                         const TaxTerms& tax, BillChange change) {
  if (change.quantity <= 0) {
    std::vector<BillItemModel> kept;
    kept.reserve(items.size());
    std::copy_if(items.begin(), items.end(), std::back_inserter(kept),
                 [&](const BillItemModel& line) { return line.productId != product.id; });
    return kept;
  }

  const auto existing = std::find_if(items.begin(), items.end(), [&](const BillItemModel& line) {
    return line.productId == product.id;
  });
  const UnitPricing unit =
      unitPricing(product.price, tax.method, tax.ratePercent);

  std::vector<BillItemModel> out = items;
  if (existing == items.end()) {
    out.push_back(BillItemModel::fromProduct(product.barcode, product.name, product.id, product.weightUnit,
                                             unit.price, change.quantity, unit.tax));
    return out;
  }
  const auto pos = existing - items.begin();
  const double quantity = change.isIncrement ? existing->quantity + 1 : change.quantity;
  out[static_cast<std::size_t>(pos)] = existing->copyWith(unit.price, quantity, unit.tax);
  return out;
}

double lineTotal(const BillItemModel& item) { return item.price * item.quantity + item.tax * item.quantity; }

double billSubtotal(const std::vector<BillItemModel>& items) {
  double sum = 0.0;
  for (const auto& item : items) sum += item.price * item.quantity;
  return sum;
}

double summaryTax(double subtotal, double ratePercent) { return subtotal * (ratePercent / 100); }

double grandTotal(double subtotal, double summaryTax) { return subtotal + summaryTax; }

double checkoutTax(const std::vector<BillItemModel>& items) {
  double sum = 0.0;
  for (const auto& item : items) sum += decimalProduct(item.tax, item.quantity);
  return sum;
}

double checkoutTotal(double subtotal, double checkoutTax) { return subtotal + checkoutTax; }

double checkoutTotal(const std::vector<BillItemModel>& items) {
  return checkoutTotal(billSubtotal(items), checkoutTax(items));
}
