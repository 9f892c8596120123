/*
 * Totals a bill from its lines in decimal sums and rounds each figure to two places once, at the
 * end. addLine is called once per line, in order, and then finish is called once with the bill
 * discount. lineTaxShown and lineTotalShown work out a single line's tax and total from the same
 * stored or unit figures.
 */
#include "models/bill_figures.h"

void BillFiguresSum::addLine(double price, double tax, double quantity, double discount, std::optional<double> lineNet,
                             std::optional<double> lineTax) {
  unitNet_.addProduct(price, quantity);
  unitTax_.addProduct(tax, quantity);
  discount_.add(discount);
  // One line without its own net or tax switches the whole bill to unit figures in finish.
  if (lineNet && lineTax) {
    lineNet_.add(*lineNet);
    lineTax_.add(*lineTax);
  } else {
    allPricedPerLine_ = false;
  }
}

BillFigures BillFiguresSum::finish(double discountOverall) const {
  DecimalSum discountSum = discount_;
  discountSum.add(discountOverall);
  // The discount is every line's discount plus the bill discount: 1.00 and 0.50 give 1.50.
  const Decimal discount = discountSum.value().roundedTo(2);
  Decimal subtotal;
  Decimal tax;
  Decimal total;
  // With line figures, net 10.00, tax 0.50 and discount 1.00 give a total of 10.50, and the
  // subtotal is worked back to 11.00. With unit figures, price 5 x 2 at a tax of 0.25 each and a
  // discount of 1.00 give 10.00, 0.50 and 9.50.
  if (allPricedPerLine_) {
    tax = lineTax_.value().roundedTo(2);
    total = lineNet_.value().roundedTo(2) + tax;
    subtotal = total - tax + discount;
  } else {
    subtotal = unitNet_.value().roundedTo(2);
    tax = unitTax_.value().roundedTo(2);
    total = subtotal + tax - discount;
  }
  return {subtotal.toDouble(), discount.toDouble(), tax.toDouble(), total.toDouble()};
}

// Uses the stored line tax even when the line net is absent. lineTotalShown needs both stored
// figures before it uses them.
double lineTaxShown(const BillItemModel& line) {
  DecimalSum sum;
  if (line.lineTax) {
    sum.add(*line.lineTax);
  } else {
    sum.addProduct(line.tax, line.quantity);
  }
  return sum.value().roundedTo(2).toDouble();
}

double lineTotalShown(const BillItemModel& line) {
  DecimalSum sum;
  if (line.lineNet && line.lineTax) {
    sum.add(*line.lineNet);
    sum.add(*line.lineTax);
  } else {
    sum.addProduct(line.price, line.quantity);
    sum.addProduct(line.tax, line.quantity);
    sum.add(-line.discount);
  }
  return sum.value().roundedTo(2).toDouble();
}
