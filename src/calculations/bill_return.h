// Returns (credit notes) of a sold bill: what is left to return on each
// line, and the lines of a new return.
//
// A return is a bill of its own (kind "return") whose lines are copies of
// the sold lines with negative quantities and negative money, so that any
// sum over the stored bills counts it as a negative sale. Each line refunds
// the sold line's money after every discount (its own and its share of the
// bill discount) in proportion to the quantity: the money of everything
// returned so far, less that of the earlier returns, each to the fils, so
// that returns adding up to the sold quantity refund the line exactly.
#pragma once

#include <QString>

#include <stdexcept>
#include <vector>

#include "models/bill.h"

// A return that cannot be made, with the reason as the cashier reads it.
class ReturnRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ReturnableLine {
  BillItemModel line;  // as sold
  double sold = 0.0;
  double returned = 0.0;  // by earlier returns
  double left() const;    // sold - returned, never below zero
};

// The sold bill's lines in order with what `returns` (the bill's earlier
// returns; others are ignored) took back of each, matched by line tag.
std::vector<ReturnableLine> returnableLines(const BillModel& sold, const std::vector<BillModel>& returns);

struct ReturnPick {
  QString lineId;         // the sold line's tag
  double quantity = 0.0;  // how much of it comes back, above zero
};

// The lines of a return of `picks` from `sold`, given its earlier returns.
// Throws ReturnRefused when the bill is itself a return, when nothing is
// picked, or when a pick names no line of the bill, is not above zero, or
// asks back more than is left.
std::vector<BillItemModel> returnLines(const BillModel& sold, const std::vector<BillModel>& returns,
                                       const std::vector<ReturnPick>& picks);

// A new return bill of `sold` with `lines` (from returnLines) and number
// `number`: the customer, tax method and rate of the sale, refunded by
// `method` in full (paidAmount the negative total).
BillModel makeReturnBill(const BillModel& sold, QString number, std::vector<BillItemModel> lines, PaymentMethod method);
