// The money of one bill as the customer was given it: subtotal, discount,
// tax and total, each to the fils, with subtotal - discount + tax = total
// exactly. Every screen, report, export and receipt that shows or sums a
// stored bill's money takes it from BillFiguresSum, so one bill has one set
// of figures everywhere.
#pragma once

#include <optional>

#include "models/bill_items.h"
#include "utils/decimal.h"

struct BillFigures {
  double subtotal = 0.0;  // before discounts
  double discount = 0.0;  // line discounts and the bill discount
  double tax = 0.0;
  double total = 0.0;  // what the customer pays
};

// Adds up a bill's lines as they are stored.
//
// Lines priced with VAT worked out on the line carry their net amount and
// VAT ("lineNet", "lineTax"): the bill's tax is the sum of the lines' VAT and
// its total the sum of their net amounts and VAT; the subtotal is what makes
// the rows add up (for prices that include VAT it is the total less VAT
// before discounts).
//
// Lines of bills stored before that carry only a unit price and a unit tax:
// the figures are then the ones the checkout and the receipt showed for
// them, the sums of price x quantity and of tax x quantity taken exactly on
// the values' shortest texts, each rounded to the fils.
class BillFiguresSum {
 public:
  void addLine(double price, double tax, double quantity, double discount, std::optional<double> lineNet,
               std::optional<double> lineTax);
  BillFigures finish(double discountOverall) const;

 private:
  DecimalSum unitNet_;
  DecimalSum unitTax_;
  DecimalSum lineNet_;
  DecimalSum lineTax_;
  DecimalSum discount_;
  bool allPricedPerLine_ = true;
};

// One stored line as the bill shows it, to the fils: a line priced on the
// line by its own VAT and net + VAT; an older one by the exact unit
// arithmetic (tax x quantity; price x quantity + tax x quantity - discount).
double lineTaxShown(const BillItemModel& line);
double lineTotalShown(const BillItemModel& line);
