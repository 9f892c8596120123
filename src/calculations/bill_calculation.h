// The till's arithmetic: changes to the bill in progress and its totals.
//
// The bill in progress is an ordered list of lines, at most one per product,
// each with a quantity above zero. calculateBill never changes the list it is
// given; it returns the new list for the caller to put in its place.
#pragma once

#include <optional>
#include <vector>

#include "models/bill_figures.h"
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
// "inclusive" or anything else for none), the store's rate in percent, and
// whether tax is charged at all.
struct TaxTerms {
  QString method;
  double ratePercent = 0.0;
  bool enabled = true;
  // The method new lines are priced under: "none" when tax is switched off.
  QString effectiveMethod() const { return enabled ? method : QStringLiteral("none"); }
};

// The rate a product's lines are charged: 0 with tax switched off or under
// a method that charges none, else the product's own rate when it has one
// (0 for "No Tax"), else the store's.
double lineRate(const Product& product, const TaxTerms& tax);

// Adds `product` to the lines, re-prices and re-quantifies its line, or drops
// it (quantity zero or below; NaN is not below zero). The unit price is the
// product's current price (or the price the cashier set on the line), the
// rate the product's (lineRate); the line's net amount and VAT are worked out
// on the whole line (priceLine). The unit price and unit tax kept beside them
// for readers of stored bills are each rounded to two decimals:
//   exclusive: tax = rate x price / 100, net price = price;
//   inclusive: tax = rate x price / (100 + rate), the tax contained in the
//              price, and net price = price - tax;
//   any other method: no tax.
// A new line goes at the end with the product's barcode, name and unit; an
// existing line keeps its place, tag, name, barcode and unit.
std::vector<BillItemModel> calculateBill(const std::vector<BillItemModel>& items, const Product& product,
                                         const TaxTerms& tax, BillChange change = {});

// A line discount as the cashier gives it: an amount in dirhams, or a
// percentage of the line's amount.
struct LineDiscount {
  double amount = 0.0;
  std::optional<double> percent;
};

// The cashier's changes to one line (by line id); other lines are returned
// unchanged. A new unit price marks the line's price as set by hand, so that
// adding the product again keeps it; a discount is kept within the line's
// amount. Both work the line's money out again.
std::vector<BillItemModel> setLinePrice(const std::vector<BillItemModel>& items, const QString& lineId,
                                        double unitPrice, const QString& method);
std::vector<BillItemModel> setLineDiscount(const std::vector<BillItemModel>& items, const QString& lineId,
                                           LineDiscount discount, const QString& method);

// A line's money, in fils, before and after discounts.
struct LineMoney {
  qint64 amount = 0;    // unit price x quantity, to the fils
  qint64 discount = 0;  // the line's own discount
  qint64 net = 0;       // after every discount, without VAT
  qint64 tax = 0;       // VAT
  qint64 total() const { return net + tax; }
};
// Works a line's money out: the amount (unit price x quantity, to the fils,
// halves away from zero), less its discount and `billShare` (its part of a
// bill discount), is the base. Exclusive: VAT = base x rate / 100, net =
// base. Inclusive: VAT = base x rate / (100 + rate), net = base - VAT. Any
// other method: no VAT. VAT is rounded to the fils, halves away from zero.
// A line without a unit price (stored before) is priced at `price`.
LineMoney lineMoney(const BillItemModel& line, const QString& method, qint64 billShare = 0);

// The bill discount at checkout: an amount in dirhams, or a percentage of
// the lines' amounts after their own discounts.
struct BillDiscount {
  double amount = 0.0;
  std::optional<double> percent;
};
// A bill with every line's net amount and VAT worked out (lineNet and
// lineTax set), the bill discount shared among the lines in proportion to
// their amounts (to the fils, the remainder going to the largest parts), and
// the figures the customer is shown. `discountOverall` is the bill discount
// in dirhams, kept within the lines' amounts.
struct PricedBill {
  std::vector<BillItemModel> lines;
  double discountOverall = 0.0;
  BillFigures figures;
};
// The figures of lines as they stand (each line's own net and VAT; lines
// stored before per-line VAT by their unit price and tax), with a bill
// discount of `discountOverall` dirhams already shared into the lines.
BillFigures figuresOf(const std::vector<BillItemModel>& lines, double discountOverall = 0.0);
PricedBill priceBill(const std::vector<BillItemModel>& items, const QString& method, BillDiscount discount = {});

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
// From the lines: every price x quantity and tax x quantity is taken exactly
// on the shortest decimal texts of the two values.
BillFigures billFigures(const std::vector<BillItemModel>& items);
// From a subtotal and a tax already worked out: each rounded to the nearest
// hundredth of the value the double holds, the total their exact sum.
BillFigures roundedFigures(double subtotal, double tax);
