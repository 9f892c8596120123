// The print step of "Save & Print": builds the receipt from the values the
// checkout dialog took when it opened, finds the default printer and sends
// the receipt to it.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "db/print.h"
#include "models/bill_items.h"
#include "services/printer_device.h"

class PrinterService;
class StoreConfigs;

// What the checkout dialog captured when it opened.
struct CheckoutReceipt {
  QList<BillItemModel> lines;
  QString storeAddress;
  QString businessTaxNumber;
  QString transactionText;
  double subtotal = 0.0;
  double taxRate = 0.0;
  double total = 0.0;
  double tax = 0.0;
  double discount = 0.0;
  bool showTax = true;
  // Rows printed bold under the store's address: for a credit note its
  // title, number and the invoice it refunds; none on a sale.
  QStringList headingRows;
  // The date printed on the receipt; the clock's when not valid.
  QDateTime printedAt;
};

inline constexpr char kNoPrinterFound[] = "No printer found";

// The printer described by a stored default-printer record: USB when its
// connection type is "USB", Bluetooth LE for any other value.
PrinterDevice printerFromRecord(const DefaultPrinter& record);

// Reads the store name from `store`, builds the receipt, reads the default
// printer from `printers` and sends the receipt through `service`. `done` receives the outcome on this
// thread; with no default printer the failure text is "No printer found".
// Every failure (settings that cannot be read, a receipt that cannot be
// built, a printer that refuses) reaches `done` with its reason, always
// after this call has returned.
void printCheckoutReceipt(const CheckoutReceipt& receipt, const StoreConfigs& store, const PrintDB& printers,
                          PrinterService& service, PrintCallback done);
