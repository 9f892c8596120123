// The print step of "Save & Print" and of a reprint: the receipt of a stored
// bill with the store's details and settings as they are now, sent to the
// default printer.
#pragma once

#include <QString>
#include <QStringList>

#include "db/print.h"
#include "models/bill.h"
#include "receipt/receipt.h"
#include "services/printer_device.h"

class AppData;
class PrinterService;

inline constexpr char kNoPrinterFound[] = "No printer found";

// The printer described by a stored default-printer record: USB when its
// connection type is "USB", Bluetooth LE for any other value.
PrinterDevice printerFromRecord(const DefaultPrinter& record);

// The store's details and the invoice, tax and print settings that shape a
// receipt, as stored now. Throws what a settings read throws.
ReceiptStore receiptStoreOf(AppData& data);
ReceiptSettings receiptSettingsOf(AppData& data);

// The receipt of a stored bill: the bill as sold, the store and settings as
// they are now, and the TRN of the bill's customer when the customer is still
// on file. Throws what a read throws.
Receipt receiptOfBill(const BillModel& bill, AppData& data);

// Builds the receipt's bytes, reads the default printer from `printers` and
// sends them through `service`. `done` receives the outcome on this thread;
// with no default printer the failure text is "No printer found". Every
// failure (a receipt that cannot be built, a printer that refuses) reaches
// `done` with its reason, always after this call has returned.
void printReceipt(const Receipt& receipt, const PrintDB& printers, PrinterService& service, PrintCallback done);

// Sends raw bytes (a drawer pulse) to the default printer, reporting as
// printReceipt does.
void printOnDefault(const QByteArray& bytes, const PrintDB& printers, PrinterService& service, PrintCallback done);

// A receipt that tries the printer: the store as stored now, the settings
// that shape receipts, one line "Test print" and nothing to pay. It never
// opens the drawer.
Receipt testReceipt(AppData& data, const QDateTime& now);
