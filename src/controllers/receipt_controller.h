// The receipt of a checkout as the bytes a thermal printer takes: ESC/POS
// commands and Latin-1 text for 80 mm paper.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QList>
#include <QString>

#include "models/bill_items.h"

// The product's web host: the QR code on every receipt points at an invoice
// page under it, and it is printed below the code.
inline constexpr char kProductWebHost[] = "tillvane.app";

// The outcome of building a receipt: the bytes, or why there are none.
struct ReceiptResult {
  bool ok = false;
  QByteArray bytes;
  QString error;
};

// Holds no state; make one for each receipt.
class ReceiptController {
 public:
  // Builds the whole receipt in one pass. Characters the printer's Latin-1
  // code table cannot show print as "?"; the date is `printedAt`, or the
  // till's clock when that is not valid (a reprint passes the bill's time).
  // Never throws: a receipt that cannot be built comes back with ok false and
  // the reason in `error`. The subtotal and tax rows print the two figures
  // rounded to hundredths and the "Total" row their sum (roundedFigures), so
  // the rows add up; `total` is the checkout's own figure, which is that sum
  // when the checkout takes its figures from billFigures. A discount other
  // than 0 prints a "Discount" row and comes off the total; with showTax
  // false (tax switched off) no tax row prints; a rate that is not a number
  // prints the tax row without a rate. Heading rows (a credit note's title
  // and the invoice it refunds) print bold and centred under the address.
  ReceiptResult generateReceiptBytes(const QList<BillItemModel>& lines, const QString& storeAddress,
                                     const QString& storeName, const QString& businessTaxNumber,
                                     const QString& transactionText, double subtotal, double taxRate,
                                     double total, double tax, const QDateTime& printedAt = {},
                                     double discount = 0.0, bool showTax = true,
                                     const QStringList& headingRows = {}) const;

  // Number texts of the receipt.
  static QString formatSubtotal(double value);  // always two decimals
  static QString formatRate(double rate);       // shortest form, always with a point
  // The address that the receipt's QR code holds.
  static QString invoiceUrl(const QString& transactionText);
};
