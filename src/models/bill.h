// A completed sale, stored in the bills box under its id.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include "models/bill_figures.h"
#include "models/bill_items.h"
#include "store/value.h"
#include "store/value_view.h"

enum class PaymentMethod { cash, card, online, other };
enum class DeliveryType { delivery, pickup, inShop };

// Stored names ("cash", "inShop") and display texts ("PaymentMethod.cash").
QString toName(PaymentMethod m);
QString toName(DeliveryType d);
QString toDisplayString(PaymentMethod m);
QString toDisplayString(DeliveryType d);
// The value whose name equals the text exactly; cash / inShop otherwise.
PaymentMethod paymentMethodFromName(const QString& name);
DeliveryType deliveryTypeFromName(const QString& name);

class BillModel {
 public:
  // A new bill: a new id, createdAt the clock's current time (to the
  // microsecond), the other fields at their creation values.
  static BillModel create(QString billNo, std::optional<QString> customerId, std::optional<QString> customerName,
                          std::vector<BillItemModel> items);

  QString id;
  QString billNo;
  std::optional<QString> customerId;
  std::optional<QString> customerName;
  std::vector<BillItemModel> items;
  qint64 createdAtMicros = 0;  // when saved, microseconds since the epoch
  bool isFinalized = false;
  PaymentMethod paymentMethod = PaymentMethod::cash;
  DeliveryType deliveryType = DeliveryType::inShop;
  double paidAmount = 0.0;
  double discountOverall = 0.0;
  QString notes;
  std::optional<QString> cashierId;
  std::optional<QString> storeId;

  // Written by this till since VAT is worked out per line and payment is
  // taken at checkout; absent on bills stored before.
  std::optional<QString> taxMethod;       // "exclusive", "inclusive" or "none" (tax switched off)
  std::optional<double> taxRate;          // the store's rate when sold, in percent
  std::optional<double> discountPercent;  // the bill discount, when given as a percentage
  std::optional<double> amountReceived;   // cash handed over
  std::optional<double> changeGiven;      // cash handed back

  // A return (credit note) is stored as a bill of its own with kind
  // "return", the returned lines with negative quantities and amounts, and
  // the sold bill's id and number; the keys are absent on sales.
  std::optional<QString> kind;
  std::optional<QString> returnOf;        // the sold bill's id
  std::optional<QString> returnOfBillNo;  // the sold bill's invoice number
  bool isReturn() const { return kind == QStringLiteral("return"); }

  // The bill's money as the customer was given it (see BillFiguresSum):
  // what every screen, report, export and reprint shows.
  BillFigures figures() const;
  // Paid in full, in part or not at all, by paidAmount against the total.
  enum class PaymentStatus { paid, partial, unpaid };
  PaymentStatus paymentStatus() const;

  // createdAt as a local date-time (millisecond precision).
  QDateTime createdAt() const;

  // Sums over the lines in order, in double arithmetic, nothing rounded.
  double subtotal() const;       // sum of price x quantity
  double totalTax() const;       // sum of the lines' taxAmount
  double totalDiscount() const;  // sum of the lines' discount + discountOverall
  // What the bill amounts to: subtotal + totalTax - totalDiscount.
  double total() const { return subtotal() + totalTax() - totalDiscount(); }

  // "id", "billNo" and "createdAt" must be present; every line must read.
  // Throws RecordError.
  static BillModel fromMap(const norv::Map& map);
  static BillModel fromValue(const norv::Value& value);
  // What the bill index keeps of a stored bill: its time and its figures
  // (as figures() gives them). Makes exactly the checks of fromValue (throws
  // RecordError where it throws) without building the bill.
  struct Totals {
    qint64 createdAtMicros = 0;
    BillFigures figures;
  };
  static Totals totalsOf(const norv::Value& value);
  // The same read in place from the stored bytes; nothing where a field is
  // not plainly as written (totalsOf the decoded value then gives the totals
  // or the error).
  static std::optional<Totals> totalsInPlace(const norv::ValueView& value);

  // The 14 entries of every bill in declaration order; "createdAt" as local
  // ISO text; absent optional texts as null. Then "taxMethod", "taxRate",
  // "discountPercent", "amountReceived", "changeGiven", "kind", "returnOf",
  // "returnOfBillNo", each when set.
  norv::Map toMap() const;

 private:
  BillModel() = default;
};
