// The print step of checkout where no spooler is reachable: the missing
// printer, unreadable records, receipts that cannot be built and printers
// that cannot be reached all come back to the caller with their reason.
#include <QtTest>

#include <memory>
#include <optional>

#include "configs/store_configs.h"
#include "db/dbs.h"
#include "db/print.h"
#include "services/checkout_print.h"
#include "services/printer_manager.h"
#include "services/thermal_print.h"
#include "support/test_store.h"

namespace {

// A one-line receipt that can be rendered, so each test's failure comes from the printer or record
// it sets up, unless the test changes the receipt itself.
Receipt sampleReceipt() {
  Receipt r;
  r.lines = {BillItemModel::fromProduct(QStringLiteral("1"), QStringLiteral("Bread"), QStringLiteral("p1"),
                                        QStringLiteral("pc"), 4, 1, 0.2)};
  r.invoiceNo = QStringLiteral("INV-1000");
  r.issuedAt = QDateTime(QDate(2025, 3, 12), QTime(10, 30));
  // The figures agree with the single line: amount 4 and tax 0.2 at a rate of 5, for a total of
  // 4.2.
  r.figures = {4, 0, 0.2, 4.2};
  r.taxRate = 5;
  return r;
}

}  // namespace

class CheckoutPrintTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<testsupport::TestStore> store_;
  std::unique_ptr<PrinterManager> manager_;
  std::unique_ptr<PrinterService> service_;

  int calls_ = 0;
  bool reportedInside_ = false;

  // Runs the print step and waits for its outcome; calls_ counts how often
  // it came, reportedInside_ whether it came before the call returned.
  PrintResult run(const Receipt& receipt) {
    std::optional<PrintResult> outcome;
    calls_ = 0;
    // printReceipt looks up the default printer in the test store's print records, then prints
    // through the service.
    printReceipt(receipt, testsupport::data().print(), *service_, [&](const PrintResult& r) {
      outcome = r;
      ++calls_;
    });
    // Taken right after the call returns. A callback already counted here means the outcome was
    // reported synchronously, and every test here expects that not to happen.
    reportedInside_ = calls_ != 0;
    // QTRY_VERIFY returns from the function it sits in when it fails, so it is wrapped in a lambda
    // that lets run() still return a value. On timeout the test is already marked failed, and
    // value_or supplies a placeholder result.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60000); }();
    // The extra wait lets a second, unwanted callback arrive before calls_ is compared with 1.
    QTest::qWait(50);
    return outcome.value_or(PrintResult::failure(QStringLiteral("no outcome")));
  }

 private Q_SLOTS:
  // Each test gets a fresh store, manager and service, so a printer saved by one test is never
  // seen by the next.
  void init() {
    store_ = std::make_unique<testsupport::TestStore>();
    manager_ = std::make_unique<PrinterManager>();
    service_ = std::make_unique<PrinterService>(manager_.get());
  }
  void cleanup() {
    // Torn down in reverse order of creation. The service was given the manager's raw pointer, so
    // the service goes first.
    service_.reset();
    manager_.reset();
    store_.reset();
  }

  void withoutDefaultPrinterSaysNoPrinterFound() {
    // Precondition: a fresh store holds no default printer.
    QVERIFY(!testsupport::data().print().getDefaultPrinter().has_value());
    const PrintResult r = run(sampleReceipt());
    QVERIFY(!r.ok);
    QCOMPARE(calls_, 1);
    QVERIFY(!reportedInside_);
    QCOMPARE(r.error, QStringLiteral("No printer found"));
  }

  void unreadableRecordIsReported() {
    // Puts an integer under the key the default printer is read from, so a record exists but
    // cannot be read as a printer.
    store_->await(testsupport::data().boxes().main->put("defaultPrinter", norv::Value(7)));
    const PrintResult r = run(sampleReceipt());
    QVERIFY(!r.ok);
    QCOMPARE(calls_, 1);
    QVERIFY(!reportedInside_);
    QVERIFY2(r.error.startsWith(QStringLiteral("Cannot read the default printer: ")), qPrintable(r.error));
  }

  void receiptThatCannotBeBuiltIsReportedBeforeAnyPrinterIsUsed() {
    Receipt receipt = sampleReceipt();
    receipt.settings.showQrCode = true;
    // A 4000-character invoice number with the QR code switched on makes the QR code impossible to
    // build, so rendering the receipt fails.
    receipt.invoiceNo = QString(4000, QLatin1Char('9'));
    // Even without a printer the receipt's own failure is what is reported.
    const PrintResult r = run(receipt);
    QVERIFY(!r.ok);
    QCOMPARE(calls_, 1);
    QVERIFY(!reportedInside_);
    QVERIFY2(r.error.contains(QStringLiteral("QR code")), qPrintable(r.error));
  }

  void unreachableSpoolerIsReported() {
    // A USB record sends the job to the spooler, which the test expects to be unreachable or
    // missing the queue.
    store_->await(testsupport::data().print().saveDefaultPrinter(QStringLiteral("Kitchen"), QStringLiteral("USB"),
                                                                 QStringLiteral("Kitchen")));
    const PrintResult r = run(sampleReceipt());
    QVERIFY(!r.ok);
    QCOMPARE(calls_, 1);
    QVERIFY(!reportedInside_);
#ifdef _WIN32
    // Windows' spooler always answers; the printer is not installed in it.
    QVERIFY2(r.error.startsWith(QStringLiteral("Cannot open printer Kitchen: ")), qPrintable(r.error));
#else
    QVERIFY2(r.error.contains(QStringLiteral("print spooler")), qPrintable(r.error));
#endif
  }

  void bluetoothAndOtherRecordsFailWithAReasonWithoutAnAdapter_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("address");
    // Only "USB" goes to the spooler, so BLE, NETWORK and an unknown type are all tried over
    // Bluetooth. The failure must still name the stored address, even when that address is not a
    // Bluetooth one.
    QTest::newRow("BLE") << QStringLiteral("BLE") << QStringLiteral("66:22:B3:0A:11:F0");
    QTest::newRow("NETWORK tried over Bluetooth") << QStringLiteral("NETWORK") << QStringLiteral("66:22:B3:0A:11:F1");
    QTest::newRow("not an address") << QStringLiteral("UNKNOWN") << QStringLiteral("192.168.1.50");
  }
  void bluetoothAndOtherRecordsFailWithAReasonWithoutAnAdapter() {
    QFETCH(QString, type);
    QFETCH(QString, address);
    store_->await(testsupport::data().print().saveDefaultPrinter(QStringLiteral("Mobile printer"), type, address));
    const PrintResult r = run(sampleReceipt());
    QVERIFY(!r.ok);
    QCOMPARE(calls_, 1);
    QVERIFY(!reportedInside_);
    QVERIFY(!r.error.isEmpty());
    QVERIFY2(r.error.contains(address), qPrintable(r.error));
  }
};

QTEST_GUILESS_MAIN(CheckoutPrintTest)
#include "checkout_print_qtest.moc"
