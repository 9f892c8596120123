// The checkout dialog: the bill's figures, and "Cancel", "Save" and
// "Save & Print". Everything it shows and prints is taken once, when it
// opens. Keys: F10 Save, F12 Save & Print, Esc Cancel. No button is a
// default button, so the Enter that ends a scanned code never presses one.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "models/bill.h"
#include "models/customer.h"
#include "services/checkout_print.h"
#include "store/norv.h"
#include "utils/bill_calculation.h"

class AppContext;
class AppData;
class QPushButton;

// The style of the dialog's buttons (and the till's): white text on the
// colour given, or on the primary colour.
QString elevatedButtonStyle(std::optional<QColor> colour = std::nullopt);

// One row of the dialog: "label: " in a box 100 wide, the dirham sign in
// grey and the amount in large type.
QWidget* calculationValues(const QString& label, const QString& amount, QWidget* parent = nullptr);

// The local date and time as the checkout's transaction text:
// "2025-01-31 14:05:09.123" (microseconds are appended when the time has any).
QString transactionText(const QDateTime& at);

// Asks the store to make a written bill survive a power cut: completes when
// the bill's write and a flush of the bills box behind it have both
// completed, and fails with the first of their errors.
norv::Completion<> makeDurable(AppData& data, const norv::Completion<>& billWritten);

// A sale the dialog stored.
struct SavedSale {
  BillModel bill;
  // The bill's write; the same made durable; the raised invoice counter's
  // write.
  norv::Completion<> written;
  norv::Completion<> durable;
  norv::Completion<> counterWritten;
  // What to print, for "Save & Print".
  std::optional<CheckoutReceipt> print;
};

class CheckoutWidget : public QWidget {
  Q_OBJECT
 public:
  // onSaved runs after a save, before the dialog closes; close() closes it.
  CheckoutWidget(AppContext& context, std::vector<BillItemModel> lines, std::function<void(const SavedSale&)> onSaved,
                 std::function<void()> close, QWidget* parent = nullptr);

  // "Save" and "Save & Print"; a save that fails at once shows a red banner
  // "Bill not saved: <reason>", closes the dialog and leaves the till as it was.
  void save(bool andPrint);

  const CheckoutReceipt& captured() const { return receipt_; }
  const BillFigures& figures() const { return figures_; }
  // Invoice numbers that must not be given again (drawn for a sale whose
  // write failed, while the stored counter could not move past them).
  std::function<bool(const QString&)> spentNumber;
  const std::optional<CustomerModel>& customer() const { return customer_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* savePrintButton() const { return savePrint_; }

 private:
  AppContext& context_;
  std::vector<BillItemModel> lines_;
  std::function<void(const SavedSale&)> onSaved_;
  std::function<void()> close_;
  std::optional<CustomerModel> customer_;
  BillFigures figures_;
  CheckoutReceipt receipt_;
  QPushButton* cancel_;
  QPushButton* save_;
  QPushButton* savePrint_;
};

// Opens the dialog titled "Checkout" over `parent` through the dialog seam
// and returns when it has closed.
void checkout(AppContext& context, QWidget* parent, const std::vector<BillItemModel>& lines,
              std::function<void(const SavedSale&)> onSaved,
              std::function<bool(const QString&)> spentNumber = {});
