// A sale, recorded as one operation: the invoice number, the bill, the
// products' usage counts and stock, the customer let go from the till, and
// the flushes that make it survive a power cut. Either all of it stands or,
// when any write fails, all of it is undone and the failure reported; an
// invoice number drawn for a sale that was undone is never given again.
//
// Owner thread only; `data` outlives the SaleDB.
#pragma once

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

#include "calculations/bill_return.h"
#include "models/bill.h"
#include "models/customer.h"
#include "store/norv.h"

class AppData;

// A finished sale as checkout hands it over.
struct SaleRequest {
  // The lines as priced for the bill (priceBill), with their net and VAT.
  std::vector<BillItemModel> lines;
  std::optional<CustomerModel> customer;
  QString taxMethod;     // "exclusive", "inclusive" or "none"
  double taxRate = 0.0;  // the store's rate, in percent
  double discountOverall = 0.0;
  std::optional<double> discountPercent;
  PaymentMethod paymentMethod = PaymentMethod::cash;
  double paidAmount = 0.0;
  std::optional<double> amountReceived;
  std::optional<double> changeGiven;
};

// Units whose stock counts pieces: sold quantities come off the stock. Goods
// sold by weight or volume keep the stock the owner enters by hand.
bool stockCountsPieces(const QString& unit);

// Goods taken back from a sold bill.
struct ReturnRequest {
  QString billId;                 // the sold bill
  std::vector<ReturnPick> lines;  // what comes back of which line
  bool refundInCash = false;      // else by the way the bill was paid
};

class SaleDB {
 public:
  explicit SaleDB(AppData& data) : data_(data) {}

  struct Recorded {
    BillModel bill;
    // Completes once every write of the sale and the flushes behind them
    // have completed; fails with the first error, after the sale has been
    // undone (bill removed, products and customer as they were).
    norv::Completion<> done;
  };

  // Records the sale. A write refused at once undoes what was started and
  // throws its error; a write that fails later fails `done`.
  Recorded record(const SaleRequest& sale);

  // Records a return of some of a sold bill as a credit note of its own (a
  // return number, the return bill, the pieces back in stock, the flushes),
  // in the same all-or-nothing way as a sale. Throws ReturnRefused when the
  // return cannot be made (see returnLines), RecordError when the bill is
  // not stored, or a refused write's error; nothing is written then.
  Recorded recordReturn(const ReturnRequest& request);

  // Whether `number` was drawn for a sale that was undone.
  bool spent(const QString& number) const { return spent_.contains(number); }

 private:
  struct Undo;
  void undo(const Undo& undo);
  // Waits for the writes; undoes and fails `done` on the first error.
  void settle(Undo undo, const std::vector<norv::Completion<>>& writes, norv::Completion<> done);

  AppData& data_;
  QSet<QString> spent_;
};
