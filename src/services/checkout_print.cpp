/*
 * Turns stored bills and settings into receipts and sends bytes to the stored default printer. The
 * receipt builders read AppData each time they are called, so a receipt reflects the settings as
 * stored at that moment. printReceipt and printOnDefault never report from inside the call: each
 * early failure is posted to `service`'s event loop with a copy of done, and the rest is left to
 * PrinterService.
 */
#include "services/checkout_print.h"

#include <QMetaObject>

#include <exception>
#include <optional>

#include "configs/invoice_configs.h"
#include "configs/print_configs.h"
#include "configs/store_configs.h"
#include "configs/tax_configs.h"
#include "db/app_data.h"
#include "db/customer.h"
#include "services/thermal_print.h"

PrinterDevice printerFromRecord(const DefaultPrinter& record) {
  PrinterDevice d;
  d.name = record.name;
  d.address = record.address;
  // The comparison is exact, so "usb" or "Usb" is read as Bluetooth LE.
  d.kind = record.connectionType == QLatin1String("USB") ? ConnectionKind::Usb : ConnectionKind::BluetoothLe;
  return d;
}

ReceiptStore receiptStoreOf(AppData& data) {
  ReceiptStore store;
  store.name = data.storeConfigs().storeName();
  store.address = data.storeConfigs().storeAddress();
  // The store's tax number comes from the tax settings, not the store settings.
  store.taxNumber = data.taxConfigs().businessTaxNumber();
  return store;
}

ReceiptSettings receiptSettingsOf(AppData& data) {
  ReceiptSettings s;
  const InvoiceConfigs& invoice = data.invoiceConfigs();
  s.title = invoice.invoiceTitle();
  s.footer = invoice.invoiceFooterText();
  s.showDate = invoice.showInvoiceDate();
  s.showItemCode = invoice.showItemCode();
  s.showPaymentMethod = invoice.showPaymentMethod();
  s.showQrCode = invoice.showQrCode();
  s.taxLabel = data.taxConfigs().taxLabel();
  s.taxNumberLabel = data.taxConfigs().taxNumberLabel();
  s.paper = ReceiptSettings::paperFromName(data.printConfigs().paperSize());
  s.openDrawer = data.printConfigs().openCashDrawer();
  return s;
}

Receipt receiptOfBill(const BillModel& bill, AppData& data) {
  QString customerTaxNumber;
  // No customer id, an empty id, or a customer no longer found each leave the tax number empty.
  if (bill.customerId && !bill.customerId->isEmpty()) {
    if (const std::optional<CustomerModel> c = data.customers().getCustomer(*bill.customerId)) {
      customerTaxNumber = c->taxNumber;
    }
  }
  return Receipt::fromBill(bill, receiptStoreOf(data), receiptSettingsOf(data), customerTaxNumber);
}

void printReceipt(const Receipt& receipt, const PrintDB& printers, PrinterService& service, PrintCallback done) {
  // Failures found here are reported from the event loop too, so the caller
  // sees every outcome the same way, after it has returned.
  auto fail = [&service, &done](const QString& why) {
    QMetaObject::invokeMethod(
        &service,
        [done, why] {
          if (done) done(PrintResult::failure(why));
        },
        Qt::QueuedConnection);
  };

  const ReceiptResult built = receiptBytes(receipt);
  // A receipt whose bytes cannot be built never reaches the printer lookup.
  if (!built.ok) return fail(built.error);
  printOnDefault(built.bytes, printers, service, std::move(done));
}

void printOnDefault(const QByteArray& bytes, const PrintDB& printers, PrinterService& service, PrintCallback done) {
  auto fail = [&service, &done](const QString& why) {
    QMetaObject::invokeMethod(
        &service,
        [done, why] {
          if (done) done(PrintResult::failure(why));
        },
        Qt::QueuedConnection);
  };
  std::optional<DefaultPrinter> record;
  try {
    record = printers.getDefaultPrinter();
  } catch (const std::exception& e) {
    // A failing read of the printer table becomes a failure text instead of an exception reaching
    // the caller.
    return fail(QStringLiteral("Cannot read the default printer: ") + QString::fromUtf8(e.what()));
  }
  if (!record) return fail(QString::fromLatin1(kNoPrinterFound));

  service.printUSB(bytes, printerFromRecord(*record), std::move(done));
}

Receipt testReceipt(AppData& data, const QDateTime& now) {
  Receipt r;
  r.store = receiptStoreOf(data);
  r.settings = receiptSettingsOf(data);
  // Title, drawer and QR code override the stored settings; every other setting, such as the paper
  // size and footer, stays as stored.
  r.settings.title = QStringLiteral("TEST PRINT");
  r.settings.openDrawer = false;
  r.settings.showQrCode = false;
  r.invoiceNo = QStringLiteral("TEST");
  r.issuedAt = now;
  r.lines = {
      BillItemModel::fromProduct(QString(), QStringLiteral("Test print"), QString(), QStringLiteral("pc"), 0, 1, 0)};
  return r;
}
