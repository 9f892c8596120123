/*
 * Works out unit prices and tax for bill lines and adds up their totals. calculateBill calls
 * unitPricing for the product's current price, then returns a new list with that product's line
 * added at the end, replaced in place or removed. The plain totals use double arithmetic, while
 * checkoutTax, billFigures and roundedFigures use the Decimal helpers so that decimal products and
 * sums come out exact. billFigures keeps the net and tax sums in two separate DecimalSum
 * accumulators and rounds each only once, after the last line.
 */
#include "utils/bill_calculation.h"

#include <algorithm>

#include "utils/decimal.h"

UnitPricing unitPricing(double price, const QString& method, double ratePercent) {
  double tax = 0.0;
  double net = price;
  if (method == QLatin1String("exclusive")) {
    // Exclusive tax is added on top and the net stays the shelf price: price 10 at 20 percent
    // gives tax 2 and net 10.
    tax = ratePercent * price / 100;
  } else if (method == QLatin1String("inclusive")) {
    // The shelf price already contains the tax: take out the part that is
    // tax, so that net + tax is the shelf price.
    tax = ratePercent * price / (100 + ratePercent);
    // Price 12 at 20 percent gives tax 20 x 12 / 120 = 2 and net 10.
    net = price - tax;
  }
  // Each figure is rounded on its own, from the exact binary value of the double, so a stored
  // 1.005 (just below 1.005) becomes 1.00.
  return {roundToHundredths(net), roundToHundredths(tax)};
}

std::vector<BillItemModel> calculateBill(const std::vector<BillItemModel>& items, const Product& product,
                                         const TaxTerms& tax, BillChange change) {
  // NaN fails this test and goes on to be priced. copy_if keeps the other lines in their order, so
  // removing an absent product returns an unchanged copy.
  if (change.quantity <= 0) {
    std::vector<BillItemModel> kept;
    kept.reserve(items.size());
    std::copy_if(items.begin(), items.end(), std::back_inserter(kept),
                 [&](const BillItemModel& line) { return line.productId != product.id; });
    return kept;
  }

  // Finds only the first line for the product, which relies on the one-line-per-product rule of
  // the list.
  const auto existing = std::find_if(items.begin(), items.end(), [&](const BillItemModel& line) {
    return line.productId == product.id;
  });
  const UnitPricing unit =
      unitPricing(product.price, tax.method, tax.ratePercent);

  // The result is a copy, so the caller's list is left untouched whichever branch returns.
  std::vector<BillItemModel> out = items;
  if (existing == items.end()) {
    out.push_back(BillItemModel::fromProduct(product.barcode, product.name, product.id, product.weightUnit,
                                             unit.price, change.quantity, unit.tax));
    return out;
  }
  const auto pos = existing - items.begin();
  // An increment ignores change.quantity: an existing quantity of 2 becomes 3.
  const double quantity = change.isIncrement ? existing->quantity + 1 : change.quantity;
  // Replaces the line at the same index, so its position in the bill stays the same.
  out[static_cast<std::size_t>(pos)] = existing->copyWith(unit.price, quantity, unit.tax);
  return out;
}

// Plain double arithmetic with no rounding. This is the per-row display figure, not the charged
// total.
double lineTotal(const BillItemModel& item) { return item.price * item.quantity + item.tax * item.quantity; }

double billSubtotal(const std::vector<BillItemModel>& items) {
  double sum = 0.0;
  for (const auto& item : items) sum += item.price * item.quantity;
  return sum;
}

// Dividing the rate first gives subtotal 50 at 8 percent as 50 x 0.08.
double summaryTax(double subtotal, double ratePercent) { return subtotal * (ratePercent / 100); }

double grandTotal(double subtotal, double summaryTax) { return subtotal + summaryTax; }

double checkoutTax(const std::vector<BillItemModel>& items) {
  double sum = 0.0;
  // Each line's product is exact on the shortest texts, for example 0.1 x 3 gives 0.3 rather than
  // 0.30000000000000004. The sum across lines is still plain double addition.
  for (const auto& item : items) sum += decimalProduct(item.tax, item.quantity);
  return sum;
}

double checkoutTotal(double subtotal, double checkoutTax) { return subtotal + checkoutTax; }

double checkoutTotal(const std::vector<BillItemModel>& items) {
  return checkoutTotal(billSubtotal(items), checkoutTax(items));
}

namespace {
// An exact decimal sum of a x b over the lines, rounded to hundredths.
Decimal exactProduct(double a, double b) {
  const auto da = Decimal::fromShortest(a);
  const auto db = Decimal::fromShortest(b);
  if (!da || !db) return Decimal();  // a value that is not a number adds nothing
  return *da * *db;
}
}  // namespace

// Exact sums of net and of tax over all lines, each rounded to two decimals with halves away from
// zero only at the end. The total is built from the rounded parts, so displayed subtotal + tax =
// total.
BillFigures billFigures(const std::vector<BillItemModel>& items) {
  DecimalSum net;
  DecimalSum tax;
  for (const auto& item : items) {
    net.add(exactProduct(item.price, item.quantity));
    tax.add(exactProduct(item.tax, item.quantity));
  }
  const Decimal subtotal = net.value().roundedTo(2);
  const Decimal taxRounded = tax.value().roundedTo(2);
  return {subtotal.toDouble(), taxRounded.toDouble(), (subtotal + taxRounded).toDouble()};
}

BillFigures roundedFigures(double subtotal, double tax) {
  const double s = roundToHundredths(subtotal);
  const double t = roundToHundredths(tax);
  const auto ds = Decimal::fromShortest(s);
  const auto dt = Decimal::fromShortest(t);
  // The rounded values are added through their shortest decimal texts, so 0.1 + 0.2 gives 0.3. If
  // either value is not finite, the function falls back to plain double addition.
  const double total = (ds && dt) ? (*ds + *dt).toDouble() : s + t;
  return {s, t, total};
}
