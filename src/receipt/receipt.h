// The receipt of a sale, or of a refund, as one value, and the bytes a
// thermal printer takes for it: ESC/POS commands, Latin-1 text for rows that
// Latin-1 can hold, and raster pictures for rows in any other script.
//
// A Receipt is made from a stored bill (fromBill) with the store's details
// and the settings that shape it; building the bytes reads nothing else, so
// the same value prints the same bytes today and on a reprint next year.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/bill.h"
#include "models/bill_figures.h"
#include "models/bill_items.h"
#include "receipt/escpos.h"

// The store as the receipt names it.
struct ReceiptStore {
  QString name;
  QString address;
  QString taxNumber;  // the store's TRN; no row when empty
};

// The invoice and print settings that shape a receipt, at their defaults.
struct ReceiptSettings {
  QString title = QStringLiteral("INVOICE");
  QString footer = QStringLiteral("Thank you for your business!");  // no row when empty
  QString taxLabel = QStringLiteral("VAT");
  QString taxNumberLabel = QStringLiteral("TRN");
  bool showDate = true;
  bool showItemCode = true;
  bool showPaymentMethod = false;
  bool showQrCode = false;
  bool openDrawer = true;  // cash sales and cash refunds only
  escpos::Paper paper = escpos::Paper::mm80();

  // "58mm" is 58 mm paper; anything else the 80 mm default.
  static escpos::Paper paperFromName(const QString& name);
};

struct Receipt {
  enum class Kind { sale, refund };

  ReceiptStore store;
  ReceiptSettings settings;

  Kind kind = Kind::sale;
  QString invoiceNo;
  QString originalInvoiceNo;  // a refund's: the invoice it gives money back on
  QDateTime issuedAt;         // the bill's time (a reprint prints it as sold)

  QString customerName;  // no rows when empty
  QString customerTaxNumber;

  QList<BillItemModel> lines;
  BillFigures figures;            // as the customer was given them
  std::optional<double> taxRate;  // the rate sold at; none for bills stored without it
  bool chargesTax = true;         // false: tax was switched off, no tax row

  PaymentMethod paymentMethod = PaymentMethod::cash;
  double paid = 0.0;
  std::optional<double> received;
  std::optional<double> change;

  // The receipt of a stored bill as it was sold: its number, time, rate,
  // lines, figures and payment. The customer's TRN is not kept with the bill;
  // the caller passes it when the bill names a customer who has one.
  static Receipt fromBill(const BillModel& bill, const ReceiptStore& store, const ReceiptSettings& settings,
                          const QString& customerTaxNumber = QString());

  bool isRefund() const { return kind == Kind::refund; }
  // The heading: "CREDIT NOTE" for a refund, else the invoice title.
  QString heading() const;
  // Whether the receipt opens the cash drawer: cash paid or refunded, with
  // the setting on.
  bool opensDrawer() const;
  // What the QR code holds: the invoice's own data as UTF-8 text, one
  // "label: value" a line (seller, tax number, invoice, time, total, tax).
  QByteArray qrPayload() const;
};

// The outcome of building a receipt: the bytes, or why there are none.
struct ReceiptResult {
  bool ok = false;
  QByteArray bytes;
  QString error;
};

// Builds the whole receipt in one pass. Never throws: a receipt that cannot
// be built comes back with ok false and the reason in `error`.
ReceiptResult receiptBytes(const Receipt& receipt);

// Number texts of the receipt.
namespace receipttext {
QString money(double value);                  // always two decimals
QString rate(double rate);                    // shortest form, always with a point
QString paymentMethod(PaymentMethod method);  // "Cash", "Card", "Online", "Other"
}  // namespace receipttext
