// The checkout dialog: the bill's figures, a bill discount (when the pricing
// settings allow one), the payment (cash with the amount received and the
// change due, card, online or other), and "Cancel", "Save" and
// "Save & Print". The store's settings and the customer are taken when it
// opens; the lines follow the till while it is open. Keys: F5-F8 payment
// method, F10 Save, F12 Save & Print (exact cash when no amount is typed),
// Esc Cancel. No button is a default button, so the Enter that ends a
// scanned code never presses one.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "calculations/bill_calculation.h"
#include "models/bill.h"
#include "models/customer.h"
#include "services/checkout_print.h"
#include "store/norv.h"

class AppContext;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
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

// A sale the dialog stored.
struct SavedSale {
  BillModel bill;
  // Completes once the sale is on stable storage; fails, after the store
  // has undone the sale, when any of its writes failed.
  norv::Completion<> done;
  // What to print, for "Save & Print": the stored bill's receipt.
  std::optional<Receipt> print;
};

// The payment as the dialog takes it: the method, and for cash the amount
// handed over (none: exact cash).
struct Payment {
  PaymentMethod method = PaymentMethod::cash;
  std::optional<double> received;
};
// What a payment records against a bill's total: the amount paid (at most
// the total), the cash received and the change (for cash), and whether the
// sale may be saved (cash short of the total only with a customer, whose
// account then holds the rest).
struct PaymentOutcome {
  bool allowed = true;
  double paid = 0.0;
  std::optional<double> received;
  std::optional<double> change;
};
PaymentOutcome settlePayment(const Payment& payment, double total, bool hasCustomer);
// The quick amounts offered for cash: the notes of 5, 10, 20, 50, 100, 200,
// 500 and 1000 above the total, the smallest four.
std::vector<double> quickCashAmounts(double total);
// The number a money or price field holds, or none (empty, or no number).
std::optional<double> numberIn(const QLineEdit* field);

class CheckoutWidget : public QWidget {
  Q_OBJECT
 public:
  // onSaved runs after a save, before the dialog closes; close() closes it.
  CheckoutWidget(AppContext& context, std::vector<BillItemModel> lines, std::function<void(const SavedSale&)> onSaved,
                 std::function<void()> close, QWidget* parent = nullptr);

  // The bill as it stands on the till: a scan while the dialog is open
  // shows here, and Save stores what the dialog shows.
  void setLines(std::vector<BillItemModel> lines);

  // "Save" and "Save & Print"; a save that fails at once shows a red banner
  // "Bill not saved: <reason>", closes the dialog and leaves the till as it
  // was. Refused (the dialog stays open, saying why) while cash received is
  // short of the total and no customer is attached.
  void save(bool andPrint);

  // "Preview": the receipt the dialog would print now, as the paper shows it.
  void preview();
  QPushButton* previewButton() const { return preview_; }

  void setPaymentMethod(PaymentMethod method);
  PaymentMethod paymentMethod() const { return payment_.method; }

  // The receipt the dialog would print now: the bill as it stands, under
  // the number the next sale will get. Throws what a settings read throws.
  Receipt captured() const;
  // The bill as priced now: lines with their net and VAT, the bill discount
  // and the figures shown.
  const PricedBill& priced() const { return priced_; }
  const BillFigures& figures() const { return priced_.figures; }
  const std::optional<CustomerModel>& customer() const { return customer_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* savePrintButton() const { return savePrint_; }
  QLineEdit* receivedField() const { return received_; }
  QLineEdit* discountField() const { return discount_; }
  QLabel* changeLabel() const { return change_; }
  QLabel* messageLabel() const { return message_; }

 private:
  void recompute();
  BillDiscount billDiscount() const;

  AppContext& context_;
  std::vector<BillItemModel> lines_;
  std::function<void(const SavedSale&)> onSaved_;
  std::function<void()> close_;
  std::optional<CustomerModel> customer_;
  QString method_;  // the tax method the bill is priced under
  double rate_ = 0.0;
  bool chargesTax_ = true;
  PricedBill priced_;
  Payment payment_;
  QWidget* subtotalRow_;
  QWidget* discountRow_;
  QWidget* taxRow_;
  QWidget* totalRow_;
  QLineEdit* discount_ = nullptr;
  QComboBox* discountKind_ = nullptr;
  QList<QPushButton*> methods_;
  QWidget* cashPanel_;
  QLineEdit* received_;
  QList<QPushButton*> noteButtons_;
  QLabel* change_;
  QLabel* message_;
  QPushButton* cancel_;
  QPushButton* save_;
  QPushButton* savePrint_;
  QPushButton* preview_;
};

// Opens the dialog titled "Checkout" over `parent` through the dialog seam
// and returns when it has closed. `opened` receives the dialog's widget, so
// that the till can show it a scan while it is open.
void checkout(AppContext& context, QWidget* parent, const std::vector<BillItemModel>& lines,
              std::function<void(const SavedSale&)> onSaved, std::function<void(CheckoutWidget*)> opened = {});
