// The till's arithmetic: changes to the bill in progress and its totals.
//
// The bill in progress is an ordered list of lines, at most one per product,
// each with a quantity above zero. calculateBill never changes the list it is
// given; it returns the new list for the caller to put in its place.
#pragma once

#include <vector>

#include "models/bill_items.h"
#include "models/product.h"

struct BillChange {
  // When the product already has a line: raise its quantity by 1 instead of
  // setting it to `quantity`.
  bool isIncrement = false;
  // The quantity of a new line, or the new quantity of an existing line when
  // isIncrement is false. Zero or below removes the product's line.
  double quantity = 1.0;
};

// The tax settings the till prices with: the method ("exclusive",
// "inclusive" or anything else for none) and the rate in percent.
struct TaxTerms {
  QString method;
  double ratePercent = 0.0;
};

// Adds `product` to the lines, re-prices and re-quantifies its line, or drops
// it (quantity zero or below; NaN is not below zero). The unit price and unit
// tax come from the product's current price and the given tax terms, each
// rounded to two decimals:
//   exclusive: tax = rate x price / 100, net price = price;
//   inclusive: tax = rate x price / (100 + rate), the tax contained in the
//              price, and net price = price - tax;
//   any other method: no tax.
// A new line goes at the end with the product's barcode, name and unit; an
// existing line keeps its place, tag, name, barcode and unit.
std::vector<BillItemModel> calculateBill(const std::vector<BillItemModel>& items, const Product& product,
                                         const TaxTerms& tax, BillChange change = {});

// The unit price and tax of a price under a method and rate, as calculateBill
// works them out (two decimals each, not re-balanced against each other).
struct UnitPricing {
  double price = 0.0;  // net of tax
  double tax = 0.0;
};
UnitPricing unitPricing(double price, const QString& method, double ratePercent);

// Totals of the bill in progress. Double arithmetic over the lines in order,
// from 0, unless said otherwise.

// price x quantity + tax x quantity: the "Total" column of the bill table.
double lineTotal(const BillItemModel& item);
// Sum of price x quantity.
double billSubtotal(const std::vector<BillItemModel>& items);
// subtotal x (rate / 100), the division first: the till summary's tax.
double summaryTax(double subtotal, double ratePercent);
// subtotal + summary tax.
double grandTotal(double subtotal, double summaryTax);
// Sum of tax x quantity, each product computed exactly on the two values'
// shortest decimal texts and converted back to a double before it is added:
// the checkout and receipt tax.
double checkoutTax(const std::vector<BillItemModel>& items);
// subtotal + checkout tax.
double checkoutTotal(double subtotal, double checkoutTax);
double checkoutTotal(const std::vector<BillItemModel>& items);

// The figures a customer is shown and charged: the subtotal and the tax
// (the sum of unit tax x quantity, as the checkout adds it up), each rounded
// to two decimals with halves away from zero, and the total as the sum of
// those two rounded figures. The till's summary, the checkout dialog and the
// receipt all show these, so one bill always has one set of figures and the
// rows of a receipt add up.
struct BillFigures {
  double subtotal = 0.0;
  double tax = 0.0;
  double total = 0.0;
};
// From the lines: every price x quantity and tax x quantity is taken exactly
// on the shortest decimal texts of the two values.
BillFigures billFigures(const std::vector<BillItemModel>& items);
// From a subtotal and a tax already worked out: each rounded to the nearest
// hundredth of the value the double holds, the total their exact sum.
BillFigures roundedFigures(double subtotal, double tax);
