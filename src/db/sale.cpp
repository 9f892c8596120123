/*
 * Records a sale or a return as a set of store writes: it draws a bill number, adjusts each
 * product once, saves the bill, clears the customer the till held (sales only), then flushes the
 * bills, products and main boxes. The completions of all these writes are handed to a Gather,
 * which settles the caller's completion once every one has finished. Undo gathers what each step
 * changed as it goes, so a step that throws, or a write that fails later, can be rolled back to
 * just that point. Numbers of rolled-back bills go into spent_ and are skipped by later draws.
 */
#include "db/sale.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

#include <exception>
#include <memory>

#include "db/app_data.h"
#include "models/record_error.h"

// Only pieces, packs and bottles count against stock; any other unit, such as one sold by weight,
// leaves the stock figure untouched.
bool stockCountsPieces(const QString& unit) {
  return unit == QLatin1String("pc") || unit == QLatin1String("pack") || unit == QLatin1String("bottle");
}

// Filled in step by step as a sale proceeds, so undo reverses only the steps that were reached.
struct SaleDB::Undo {
  QString billNo;
  bool returnNumber = false;          // billNo is from the return series
  std::optional<QString> billId;      // set once the bill was put
  std::vector<Product> products;      // as they were before the sale
  // Read before the held customer is removed; it stays unset when the held value is not a string.
  std::optional<QString> customerId;  // the customer the till held
  bool customerRemoved = false;
};

namespace {
// Waits for many completions; `settled` gets the first error (or none) once
// all of them have finished.
class Gather {
 public:
  explicit Gather(std::function<void(std::exception_ptr)> settled) : state_(std::make_shared<State>()) {
    state_->settled = std::move(settled);
  }
  void add(const norv::Completion<>& c) {
    // Counted before then() is attached, so a completion that finishes at once cannot make the
    // count reach zero early.
    ++state_->left;
    auto state = state_;
    c.then([state, c] {
      // Only the first error is kept; later ones are dropped.
      if (std::exception_ptr e = c.error(); e && !state->error) state->error = e;
      // Nothing settles before arm(), so completions that finish while more are still being added
      // cannot settle too early.
      if (--state->left == 0 && state->armed) state->settle();
    });
  }
  // No more completions will be added.
  void arm() {
    state_->armed = true;
    // With nothing left, for example when every write had already finished, arm() settles at once;
    // settledOnce keeps settle() from running twice.
    if (state_->left == 0) state_->settle();
  }

 private:
  // Shared with every then() callback, so it outlives the Gather, which is a local in settle().
  struct State {
    int left = 0;
    bool armed = false;
    bool settledOnce = false;
    std::exception_ptr error;
    std::function<void(std::exception_ptr)> settled;
    void settle() {
      if (settledOnce) return;
      settledOnce = true;
      settled(error);
    }
  };
  std::shared_ptr<State> state_;
};
}  // namespace

SaleDB::Recorded SaleDB::record(const SaleRequest& sale) {
  AppData& data = data_;
  Undo undo;
  std::vector<norv::Completion<>> writes;
  // A placeholder bill, so out exists before a number is drawn; it is replaced once the real bill
  // is built.
  Recorded out{BillModel::create(QString(), std::nullopt, std::nullopt, {}), {}};
  try {
    InvoiceConfigs::DrawnNumber drawn = data.invoiceConfigs().drawNextInvoiceNumber();
    // Numbers in spent_, left by sales that were undone, are skipped, up to 1000 draws; the
    // counter writes of skipped draws are still awaited.
    for (int tries = 0; spent(drawn.text) && tries < 1000; ++tries) {
      writes.push_back(drawn.counterWritten);
      drawn = data.invoiceConfigs().drawNextInvoiceNumber();
    }
    // Set before any other write, so undo can mark the number spent whichever later step fails.
    undo.billNo = drawn.text;
    writes.push_back(drawn.counterWritten);

    BillModel bill =
        BillModel::create(drawn.text, sale.customer ? std::optional<QString>(sale.customer->id) : std::nullopt,
                          sale.customer ? std::optional<QString>(sale.customer->fullName) : std::nullopt, sale.lines);
    bill.taxMethod = sale.taxMethod;
    bill.taxRate = sale.taxRate;
    bill.discountOverall = sale.discountOverall;
    bill.discountPercent = sale.discountPercent;
    bill.paymentMethod = sale.paymentMethod;
    bill.paidAmount = sale.paidAmount;
    bill.amountReceived = sale.amountReceived;
    bill.changeGiven = sale.changeGiven;

    // Each product once: its usage raised, and its stock lowered by what was
    // sold when its stock counts pieces.
    std::vector<QString> seen;
    for (const auto& line : sale.lines) {
      if (std::find(seen.begin(), seen.end(), line.productId) != seen.end()) continue;
      seen.push_back(line.productId);
      std::optional<Product> product = data.products().getProduct(line.productId);
      if (!product) continue;  // deleted since it was rung up: the bill keeps its line
      // The copy from before the sale, which undo saves back.
      undo.products.push_back(*product);
      Product sold = product->incrementUsage();
      if (stockCountsPieces(sold.weightUnit)) {
        double quantity = 0;
        for (const auto& l : sale.lines)
          if (l.productId == line.productId) quantity += l.quantity;
        // Summed over all lines of the product and rounded to the nearest whole: lines of 1.4 and
        // 1.4 give 2.8, so the stock falls by 3.
        sold.stock -= static_cast<qint64>(std::llround(quantity));
      }
      writes.push_back(data.products().saveProduct(sold));
    }

    writes.push_back(data.bills().saveBill(bill));
    undo.billId = bill.id;
    // Read before removeCurrentCustomer, so undo can hold this customer again.
    const auto held = data.customers().mainBox()->get(CustomerDB::kCurrentCustomerKey);
    if (const auto* id = held.getIf<std::string>()) undo.customerId = QString::fromStdString(*id);
    writes.push_back(data.customers().removeCurrentCustomer());
    undo.customerRemoved = true;
    out.bill = std::move(bill);
  } catch (...) {
    this->undo(undo);
    throw;
  }

  // Each box flushes behind the sale's writes, so once the flushes complete
  // the sale is on stable storage.
  const Boxes& boxes = data.boxes();
  // Queued behind the sale's writes, so they are awaited together with them.
  for (const auto& box : {boxes.bills, boxes.products, boxes.main}) writes.push_back(box->flush());

  settle(std::move(undo), writes, out.done);
  return out;
}

// done completes only when every write succeeded; otherwise undo runs once and done fails with the
// first error.
void SaleDB::settle(Undo undo, const std::vector<norv::Completion<>>& writes, norv::Completion<> done) {
  auto shared = std::make_shared<Undo>(std::move(undo));
  // The SaleDB lives as long as the program's data, which outlives every
  // write it starts.
  Gather gather([this, shared, done](std::exception_ptr error) {
    if (!error) return done.complete();
    this->undo(*shared);
    done.fail(error);
  });
  for (const auto& w : writes) gather.add(w);
  gather.arm();
}

SaleDB::Recorded SaleDB::recordReturn(const ReturnRequest& request) {
  AppData& data = data_;
  // Throws RecordError when the bill is not stored, before any number is drawn.
  const auto stored = data.bills().box()->find(norv::Key(request.billId.toStdString()));
  if (!stored) throw RecordError("The bill " + request.billId.toStdString() + " is not stored");
  const BillModel sold = BillModel::fromValue(*stored);
  // Checked before anything is drawn or written.
  std::vector<BillItemModel> lines = returnLines(sold, data.bills().returnsOf(sold.id), request.lines);

  Undo undo;
  undo.returnNumber = true;
  std::vector<norv::Completion<>> writes;
  Recorded out{BillModel::create(QString(), std::nullopt, std::nullopt, {}), {}};
  try {
    InvoiceConfigs::DrawnNumber drawn = data.invoiceConfigs().drawNextReturnNumber();
    // The same skipping of spent numbers as in record, drawn from the return series.
    for (int tries = 0; spent(drawn.text) && tries < 1000; ++tries) {
      writes.push_back(drawn.counterWritten);
      drawn = data.invoiceConfigs().drawNextReturnNumber();
    }
    undo.billNo = drawn.text;
    writes.push_back(drawn.counterWritten);

    BillModel bill = makeReturnBill(sold, drawn.text, std::move(lines),
                                    request.refundInCash ? PaymentMethod::cash : sold.paymentMethod);

    // Pieces go back on the shelf; goods sold by weight or volume keep the
    // stock the owner enters by hand.
    std::vector<QString> seen;
    for (const auto& line : bill.items) {
      if (std::find(seen.begin(), seen.end(), line.productId) != seen.end()) continue;
      seen.push_back(line.productId);
      std::optional<Product> product = data.products().getProduct(line.productId);
      // Absent products and products not counted in pieces are skipped and left out of the undo
      // list.
      if (!product || !stockCountsPieces(product->weightUnit)) continue;
      double quantity = 0;
      for (const auto& l : bill.items)
        if (l.productId == line.productId) quantity -= l.quantity;
      undo.products.push_back(*product);
      Product back = *product;
      // The stock moves by the negated sum of this product's quantities on the return bill,
      // rounded to the nearest whole.
      back.stock += static_cast<qint64>(std::llround(quantity));
      writes.push_back(data.products().saveProduct(back));
    }

    writes.push_back(data.bills().saveBill(bill));
    undo.billId = bill.id;
    out.bill = std::move(bill);
  } catch (...) {
    this->undo(undo);
    throw;
  }

  const Boxes& boxes = data.boxes();
  for (const auto& box : {boxes.bills, boxes.products, boxes.main}) writes.push_back(box->flush());
  settle(std::move(undo), writes, out.done);
  return out;
}

// Each step is tried on its own; a failure is logged and not rethrown, so the later steps still
// run.
void SaleDB::undo(const Undo& u) {
  AppData& data = data_;
  if (!u.billNo.isEmpty()) {
    // Marked spent so that record and recordReturn never hand out this number again.
    spent_.insert(u.billNo);
    try {
      // The counter may have gone back to this number with a failed write.
      InvoiceConfigs& invoices = data.invoiceConfigs();
      if (u.returnNumber) {
        // Draws only when the counter still shows this number, which moves it past the number.
        if (invoices.getCurrentReturnNumber() == u.billNo) (void)invoices.drawNextReturnNumber();
      } else if (invoices.getCurrentInvoiceNumber() == u.billNo) {
        (void)invoices.drawNextInvoiceNumber();
      }
    } catch (const std::exception& e) {
      qDebug().noquote() << "Error moving the invoice counter on: " << e.what();
    }
  }
  auto attempt = [](const char* what, auto&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      qDebug().noquote() << what << e.what();
    }
  };
  if (u.billId) {
    attempt("Error removing the bill: ", [&] {
      const norv::Key key(u.billId->toStdString());
      // Deletes only a bill that is stored; the completion of the delete is not awaited.
      if (data.bills().box()->containsKey(key)) (void)data.bills().box()->deleteKey(key);
    });
  }
  for (const Product& p : u.products) {
    // Saves the copy from before the sale; an error thrown here, such as BarcodeTaken, is only
    // logged.
    attempt("Error restoring the product: ", [&] { (void)data.products().saveProduct(p); });
  }
  // Restores a customer only when the removal was reached and a customer had been held.
  if (u.customerRemoved && u.customerId) {
    attempt("Error restoring the customer: ", [&] { (void)data.customers().setCurrentCustomer(*u.customerId); });
  }
}
