// Printing and printer search against a private CUPS daemon (started by the
// CTest fixture; CUPS_SERVER points at it). Its queue "tillvane-test" has a
// capture backend that copies every job to capture/job-<id>.bin.
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>
#include <optional>

#include "configs/store_configs.h"
#include "receipt/receipt.h"
#include "services/bluetooth.h"
#include "db/print.h"
#include "services/checkout_print.h"
#include "services/printer_manager.h"
#include "services/thermal_print.h"
#include "support/test_store.h"

namespace {

// The queue the CTest fixture sets up in its private CUPS daemon.
const QString kQueue = QStringLiteral("tillvane-test");

// The daemon's run directory, which holds the capture folder the backend writes into.
QString runDir() { return qEnvironmentVariable("TILLVANE_TEST_CUPS_DIR"); }
QString server() { return qEnvironmentVariable("CUPS_SERVER"); }

QStringList capturedJobs() {
  // Taken as a snapshot before a job so that the file the job creates can be picked out
  // afterwards.
  return QDir(runDir() + QStringLiteral("/capture")).entryList({QStringLiteral("job-*.bin")}, QDir::Files, QDir::Name);
}

// The job file that appeared beside the ones in `before` (".bin" holds the
// bytes, ".meta" the job title and document format).
std::optional<QByteArray> newJob(const QStringList& before, const QString& part = QStringLiteral(".bin")) {
  // f is a copy so its ".bin" suffix can be swapped for part while the check against before still
  // uses the original name. The first new file that opens is returned, so callers expect a single
  // new job per snapshot.
  for (QString f : capturedJobs()) {
    if (before.contains(f)) continue;
    f.replace(QStringLiteral(".bin"), part);
    QFile file(runDir() + QStringLiteral("/capture/") + f);
    // A file that cannot be opened yet is skipped. A caller polling with QTRY therefore sees
    // nullopt until the backend has written the file.
    if (file.open(QIODevice::ReadOnly)) return file.readAll();
  }
  return std::nullopt;
}

bool lpadmin(const QStringList& args) {
  QString program = qEnvironmentVariable("LPADMIN");
  if (program.isEmpty()) program = QStringLiteral("lpadmin");
  QProcess p;
  // -h points lpadmin at the private daemon, not the system's. The LPADMIN variable can replace
  // the program path.
  p.start(program, QStringList{QStringLiteral("-h"), server()} + args);
  // True only if the process finished within 30 seconds, did not crash and exited with 0.
  return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool hasQueue(const QList<PrinterDevice>& list, const QString& queue) {
  for (const PrinterDevice& d : list) {
    // A spooler queue is published as a USB device whose name and address are both the queue name.
    if (d.kind == ConnectionKind::Usb && d.name == queue && d.address == queue) return true;
  }
  return false;
}

int bluetoothNotes = 0;
QtMessageHandler previousHandler = nullptr;
// Counts the log line about Bluetooth LE search, then passes the message on so the output still
// appears.
void countingHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
  if (msg.contains(QStringLiteral("Bluetooth LE printers cannot be searched"))) ++bluetoothNotes;
  if (previousHandler) previousHandler(type, ctx, msg);
}

}  // namespace

class PrintSpoolerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PrinterManager> manager_;

  PrintResult printAndWait(PrinterService& service, const QByteArray& bytes, const PrinterDevice& printer) {
    std::optional<PrintResult> outcome;
    service.printUSB(bytes, printer, [&](const PrintResult& r) { outcome = r; });
    // Wrapped in a lambda because QTRY returns from its enclosing function on failure. The
    // value_or below then supplies a placeholder result.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60000); }();
    return outcome.value_or(PrintResult::failure(QStringLiteral("no outcome")));
  }

 private Q_SLOTS:
  void initTestCase() {
    // Fails early with a hint when the test is run outside ctest. The run directory must be set
    // and CUPS_SERVER must name a path that exists.
    QVERIFY2(!runDir().isEmpty() && QFileInfo(server()).exists(),
             "the private CUPS daemon is not running (run through ctest)");
    // Installed for the whole test case, so bluetoothNotes counts across every search in the run.
    previousHandler = qInstallMessageHandler(countingHandler);
  }
  void cleanupTestCase() { qInstallMessageHandler(previousHandler); }
  void init() { manager_ = std::make_unique<PrinterManager>(); }
  void cleanup() { manager_.reset(); }

  void receiptReachesTheQueueUnchanged() {
    Receipt sale;
    sale.store = {QStringLiteral("Corner Grocery"), QStringLiteral("Al Quoz"), QStringLiteral("100234567800003")};
    sale.invoiceNo = QStringLiteral("INV-1000");
    sale.issuedAt = QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9));
    sale.lines = {BillItemModel::fromProduct(QStringLiteral("1"), QStringLiteral("Milk"), QStringLiteral("p1"),
                                             QStringLiteral("pc"), 10, 2, 0.5),
                  BillItemModel::fromProduct(QStringLiteral("2"), QString::fromUtf8("\u062e\u0628\u0632 Bread"),
                                             QStringLiteral("p2"), QStringLiteral("pc"), 3.25, 1.5, 0.16)};
    sale.figures = {24.88, 0, 1.24, 26.12};
    sale.taxRate = 5;
    sale.settings.showQrCode = true;
    const ReceiptResult receipt = receiptBytes(sale);
    QVERIFY(receipt.ok);
    // Every byte value must pass the spooler untouched.
    QByteArray bytes = receipt.bytes;
    // All 256 byte values are appended after the rendered receipt, so any translation or filtering
    // by the spooler shows up in the comparison.
    for (int b = 0; b < 256; ++b) bytes.append(static_cast<char>(b));

    const QStringList before = capturedJobs();
    PrinterService service(manager_.get());
    const PrintResult r = printAndWait(service, bytes, PrinterDevice{kQueue, kQueue, ConnectionKind::Usb});
    QVERIFY2(r.ok, qPrintable(r.error));
    // The job reaches the capture folder some time after the print call reports success, so the
    // test polls for it.
    QTRY_VERIFY_WITH_TIMEOUT(newJob(before).has_value(), 30000);
    // Compared as spaced hex so that a mismatch prints readable byte positions.
    QCOMPARE(newJob(before)->toHex(' '), bytes.toHex(' '));
    // One raw document under the job name the spooler shows.
    QCOMPARE(newJob(before, QStringLiteral(".meta")).value_or(QByteArray()),
             QByteArray("ESC/POS Print Job\napplication/vnd.cups-raw\n"));
  }

  void checkoutPrintsOnTheStoredUsbPrinter() {
    testsupport::TestStore store;
    QVERIFY(testsupport::data().storeConfigs().storeName(QStringLiteral("Baqala Al Noor")));
    // A USB record whose address is the queue name, so printReceipt sends the job to the test
    // queue.
    store.await(testsupport::data().print().saveDefaultPrinter(kQueue, QStringLiteral("USB"), kQueue));

    Receipt receipt;
    receipt.lines = {BillItemModel::fromProduct(QStringLiteral("1"), QStringLiteral("Tea"), QStringLiteral("p1"),
                                                QStringLiteral("pc"), 99.75, 1, 5.25)};
    receipt.store = {QStringLiteral("Baqala Al Noor"), QStringLiteral("Deira"), QStringLiteral("TRN-1")};
    receipt.invoiceNo = QStringLiteral("INV-1000");
    receipt.issuedAt = QDateTime(QDate(2025, 3, 12), QTime(10, 30));
    receipt.figures = {99.75, 0, 5.25, 105};
    receipt.taxRate = 5;
    // The expected bytes are rendered separately from the same receipt, so the captured job must
    // equal exactly what receiptBytes produces.
    const ReceiptResult expected = receiptBytes(receipt);
    QVERIFY(expected.ok);

    const QStringList before = capturedJobs();
    PrinterService service(manager_.get());
    std::optional<PrintResult> outcome;
    printReceipt(receipt, testsupport::data().print(), service, [&](const PrintResult& r) { outcome = r; });
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60000);
    QVERIFY2(outcome->ok, qPrintable(outcome->error));
    QTRY_VERIFY_WITH_TIMEOUT(newJob(before).has_value(), 30000);
    QCOMPARE(newJob(before)->toHex(' '), expected.bytes.toHex(' '));
  }

  void missingQueueIsReported() {
    PrinterService service(manager_.get());
    const PrintResult r = printAndWait(
        service, "x",
        PrinterDevice{QStringLiteral("no-such-queue"), QStringLiteral("no-such-queue"), ConnectionKind::Usb});
    QVERIFY(!r.ok);
    QVERIFY2(r.error.contains(QStringLiteral("no-such-queue")), qPrintable(r.error));
  }

  void scanListsQueuesAndFollowsTheSpooler() {
    PrinterService service(manager_.get());
    QList<PrinterDevice> latest;
    int updates = 0;
    service.startScan(
        [&](const QList<PrinterDevice>& list) {
          latest = list;
          ++updates;
        },
        ConnectionKinds::of({ConnectionKind::Usb, ConnectionKind::BluetoothLe}));
    // Without a Bluetooth adapter the spooler's printers still come.
    QTRY_VERIFY_WITH_TIMEOUT(hasQueue(latest, kQueue), 10000);
    // Without an adapter only spooler queues can appear, so every listed device must be USB.
    const bool noAdapter = !BluetoothSearch::adapterPresent();
    if (noAdapter) {
      for (const PrinterDevice& d : latest) QCOMPARE(d.kind, ConnectionKind::Usb);
    }

    // A queue installed while the search runs shows up in a later update.
    const QString added = QStringLiteral("tillvane-added");
    // -E enables the queue and lets it accept jobs. -v sets its device URI to the capture backend
    // under the run directory.
    QVERIFY(lpadmin({QStringLiteral("-p"), added, QStringLiteral("-E"), QStringLiteral("-v"),
                     QStringLiteral("capture:") + runDir() + QStringLiteral("/capture/added")}));
    QTRY_VERIFY_WITH_TIMEOUT(hasQueue(latest, added), 15000);
    // At least one update came before the queue was added and one after it.
    QVERIFY(updates >= 2);

    // After stopScan the listener hears nothing more, whatever the spooler does.
    service.stopScan();
    QVERIFY(!manager_->isDiscovering());
    const int seen = updates;
    QVERIFY(lpadmin({QStringLiteral("-x"), added}));
    // Two refresh intervals plus a margin give time for any refresh that could still have reached
    // the listener.
    QTest::qWait(2 * PrinterManager::kRefreshIntervalMs + 500);
    QCOMPARE(updates, seen);
    // latest still holds the last list delivered, which shows the removed queue because nothing
    // came after stopScan.
    QVERIFY(hasQueue(latest, added));

    // Searching again starts afresh and sees the queue gone.
    service.startScan([&](const QList<PrinterDevice>& list) { latest = list; },
                      ConnectionKinds::of({ConnectionKind::Usb, ConnectionKind::BluetoothLe}));
    QTRY_VERIFY_WITH_TIMEOUT(hasQueue(latest, kQueue) && !hasQueue(latest, added), 10000);
    service.stopScan();

    // The missing adapter was explained once, not on every search.
    if (noAdapter) QCOMPARE(bluetoothNotes, 1);
  }

  void destroyedServiceEndsItsSubscription() {
    int updates = 0;
    {
      // The service lives only in this inner scope; destroying it at the closing brace must stop
      // its updates.
      PrinterService service(manager_.get());
      service.startScan([&](const QList<PrinterDevice>&) { ++updates; }, ConnectionKinds::of({ConnectionKind::Usb}));
      QTRY_VERIFY_WITH_TIMEOUT(updates > 0, 10000);
    }
    const int seen = updates;
    QVERIFY(manager_->isDiscovering());  // another page may still be searching
    QTest::qWait(2 * PrinterManager::kRefreshIntervalMs + 500);
    // No update arrives after the service is gone, even though the manager is still discovering.
    QCOMPARE(updates, seen);
  }
};

QTEST_GUILESS_MAIN(PrintSpoolerTest)
#include "print_spooler_qtest.moc"
