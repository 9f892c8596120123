#include "services/checkout_print.h"

#include <QMetaObject>

#include <exception>

#include "configs/store_configs.h"
#include "controllers/receipt_controller.h"
#include "services/thermal_print.h"

PrinterDevice printerFromRecord(const DefaultPrinter& record) {
  PrinterDevice d;
  d.name = record.name;
  d.address = record.address;
  d.kind = record.connectionType == QLatin1String("USB") ? ConnectionKind::Usb : ConnectionKind::BluetoothLe;
  return d;
}

void printCheckoutReceipt(const CheckoutReceipt& receipt, const StoreConfigs& store, const PrintDB& printers,
                          PrinterService& service, PrintCallback done) {
  // Failures found here are reported from the event loop too, so the caller
  // sees every outcome the same way, after it has returned.
  auto fail = [&service, &done](const QString& why) {
    QMetaObject::invokeMethod(
        &service, [done, why] { if (done) done(PrintResult::failure(why)); }, Qt::QueuedConnection);
  };

  QString storeName;
  try {
    storeName = store.storeName();
  } catch (const std::exception& e) {
    return fail(QStringLiteral("Cannot read the store name: ") + QString::fromUtf8(e.what()));
  }

  const ReceiptResult built = ReceiptController().generateReceiptBytes(
      receipt.lines, receipt.storeAddress, storeName, receipt.businessTaxNumber, receipt.transactionText,
      receipt.subtotal, receipt.taxRate, receipt.total, receipt.tax, receipt.printedAt, receipt.discount,
      receipt.showTax, receipt.headingRows);
  if (!built.ok) return fail(built.error);

  std::optional<DefaultPrinter> record;
  try {
    record = printers.getDefaultPrinter();
  } catch (const std::exception& e) {
    return fail(QStringLiteral("Cannot read the default printer: ") + QString::fromUtf8(e.what()));
  }
  if (!record) return fail(QString::fromLatin1(kNoPrinterFound));

  service.printUSB(built.bytes, printerFromRecord(*record), std::move(done));
}
