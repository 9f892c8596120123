// The printer service's own logic over a spooler double: what a search
// publishes and when, how spooler failures are reported, and what a print
// job hands to the spooler.
#include <QtTest>

#include <QMutex>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

#include "services/bluetooth.h"
#include "services/printer_manager.h"
#include "services/spooler.h"
#include "services/thermal_print.h"

namespace {

// A spooler whose answers the test sets; called on the service's worker thread.
struct FakeSpoolerState {
  // Guards queues, listError, printResult and jobs, which the test and the worker thread both
  // touch. The atomics are used without it.
  QMutex mutex;
  QStringList queues;
  QString listError;
  PrintResult printResult;
  QList<QPair<QString, QByteArray>> jobs;
  // Counts every queues() call, including one still running after a search stops, so the test can
  // check that polling ends.
  std::atomic<int> listCalls{0};
  std::atomic<bool> calledOnUiThread{false};
  // Set in init to the test's thread. noteThread compares each spooler call against it, and
  // cleanup fails the test if any call ran there.
  QThread* uiThread = nullptr;
};

class FakeSpooler : public Spooler {
 public:
  // The state is shared with the test, so the test can change answers mid-search and inspect jobs
  // after the manager is gone.
  explicit FakeSpooler(std::shared_ptr<FakeSpoolerState> s) : s_(std::move(s)) {}
  QStringList queues(QString* error) override {
    noteThread();
    ++s_->listCalls;
    QMutexLocker lock(&s_->mutex);
    if (!s_->listError.isEmpty()) {
      if (error) *error = s_->listError;
      // On failure the error is written only if the caller passed somewhere to put it, and the
      // list comes back empty.
      return {};
    }
    return s_->queues;
  }
  PrintResult printRaw(const QString& queue, const QByteArray& bytes) override {
    noteThread();
    QMutexLocker lock(&s_->mutex);
    s_->jobs.append({queue, bytes});
    // Every job is recorded before the preset result is returned, so a refused job still counts in
    // jobs.
    return s_->printResult;
  }

 private:
  void noteThread() {
    if (QThread::currentThread() == s_->uiThread) s_->calledOnUiThread = true;
  }
  std::shared_ptr<FakeSpoolerState> s_;
};

QStringList names(const QList<PrinterDevice>& list) {
  QStringList out;
  for (const PrinterDevice& d : list) out.append(d.name.value_or(QStringLiteral("<none>")));
  return out;
}

int spoolerNotes = 0;
int searchFailures = 0;
int bluetoothNotes = 0;
QtMessageHandler previousHandler = nullptr;
void countingHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
  // Each counter matches one log text. Tests reset the counter they check, except bluetoothNotes,
  // which counts across the whole run.
  if (msg.contains(QStringLiteral("scheduler is asleep"))) ++spoolerNotes;
  if (msg.startsWith(QStringLiteral("Printer search failed:"))) ++searchFailures;
  if (msg.contains(
          QStringLiteral("Bluetooth LE printers cannot be searched: Bluetooth is not available in this build")))
    ++bluetoothNotes;
  if (previousHandler) previousHandler(type, ctx, msg);
}

}  // namespace

class PrinterManagerTest : public QObject {
  Q_OBJECT

  std::shared_ptr<FakeSpoolerState> state_;
  std::unique_ptr<PrinterManager> manager_;

 private Q_SLOTS:
  void initTestCase() { previousHandler = qInstallMessageHandler(countingHandler); }
  void cleanupTestCase() { qInstallMessageHandler(previousHandler); }
  void init() {
    state_ = std::make_shared<FakeSpoolerState>();
    state_->uiThread = QThread::currentThread();
    // The manager takes ownership of the fake spooler; the shared state outlives both.
    manager_ = std::make_unique<PrinterManager>(std::make_unique<FakeSpooler>(state_));
  }
  void cleanup() {
    manager_.reset();
    // Checked after the manager is destroyed, so spooler calls made while it shuts down are
    // covered too.
    QVERIFY(!state_->calledOnUiThread);
  }

  void searchPublishesQueuesAndFollowsChanges() {
    state_->queues = {QStringLiteral("Front"), QStringLiteral("Back")};
    PrinterService service(manager_.get());
    QList<QStringList> seen;
    QList<PrinterDevice> latest;
    service.startScan(
        [&](const QList<PrinterDevice>& list) {
          latest = list;
          seen.append(names(list));
        },
        ConnectionKinds::of({ConnectionKind::Usb}));
    QVERIFY(seen.isEmpty());  // the first list comes from the event loop
    QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 10000);
    QCOMPARE(seen.first(), (QStringList{QStringLiteral("Front"), QStringLiteral("Back")}));
    // A spooler queue becomes a USB device named and addressed by the queue, with its fourth field
    // set to true.
    QCOMPARE(latest.first(),
             (PrinterDevice{QStringLiteral("Front"), QStringLiteral("Front"), ConnectionKind::Usb, true}));

    {
      // Locked because the worker thread may be reading the queues at the same moment.
      QMutexLocker lock(&state_->mutex);
      state_->queues = {QStringLiteral("Back")};
    }
    QTRY_VERIFY_WITH_TIMEOUT(seen.last() == QStringList{QStringLiteral("Back")}, 10000);

    // The whole list keeps coming while the search runs, changed or not.
    const int count = seen.size();
    // Two more updates with the list unchanged show it is republished on each refresh, not only
    // when it changes.
    QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= count + 2, 15000);

    service.stopScan();
    const int calls = state_->listCalls;
    const int updates = seen.size();
    QTest::qWait(PrinterManager::kRefreshIntervalMs * 2 + 500);
    QCOMPARE(seen.size(), updates);
    // A call already in progress when stopScan ran may still finish, so one extra call is allowed.
    QVERIFY(state_->listCalls <= calls + 1);  // at most the one already asked
  }

  void spoolerFailureGivesEmptyListsAndOneLogLine() {
    spoolerNotes = 0;
    state_->listError = QStringLiteral("the scheduler is asleep");
    PrinterService service(manager_.get());
    int updates = 0;
    // Starts non-empty, so isEmpty() below shows that an empty list was actually published.
    QList<PrinterDevice> latest{PrinterDevice{}};
    service.startScan(
        [&](const QList<PrinterDevice>& list) {
          latest = list;
          ++updates;
        },
        ConnectionKinds::of({ConnectionKind::Usb, ConnectionKind::BluetoothLe}));
    // Three updates arrive during the failure, yet spoolerNotes is 1, so the failure is logged
    // once and not on every refresh.
    QTRY_VERIFY_WITH_TIMEOUT(updates >= 3, 15000);
    QVERIFY(latest.isEmpty());
    QCOMPARE(spoolerNotes, 1);

    // Once the spooler answers again its queues come back.
    {
      QMutexLocker lock(&state_->mutex);
      state_->listError.clear();
      state_->queues = {QStringLiteral("Front")};
    }
    QTRY_COMPARE_WITH_TIMEOUT(names(latest), QStringList{QStringLiteral("Front")}, 10000);
    service.stopScan();
  }

  void searchForNothingIsLoggedAndPublishesNothing() {
    searchFailures = 0;
    PrinterService service(manager_.get());
    int updates = 0;
    // An empty set of kinds is rejected at once: one failure log, no discovery started and no
    // updates.
    service.startScan([&](const QList<PrinterDevice>&) { ++updates; }, ConnectionKinds{});
    QCOMPARE(searchFailures, 1);
    QVERIFY(!manager_->isDiscovering());
    QTest::qWait(PrinterManager::kRefreshIntervalMs + 500);
    QCOMPARE(updates, 0);
  }

  void printHandsTheBytesToTheNamedQueue() {
    PrinterService service(manager_.get());
    // The explicit length 11 keeps the embedded NUL and the byte after it, which the literal's
    // implicit length would cut off.
    const QByteArray bytes("\x1b\x40receipt\x00\xff", 11);
    std::optional<PrintResult> outcome;
    // For USB the queue comes from the name. The address "ignored" shows that it plays no part.
    service.printUSB(bytes, PrinterDevice{QStringLiteral("Front"), QStringLiteral("ignored"), ConnectionKind::Usb},
                     [&](const PrintResult& r) { outcome = r; });
    // The outcome comes later from the event loop, never from inside printUSB.
    QVERIFY(!outcome.has_value());
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000);
    QVERIFY(outcome->ok);
    QMutexLocker lock(&state_->mutex);
    QCOMPARE(state_->jobs.size(), 1);
    QCOMPARE(state_->jobs.first().first, QStringLiteral("Front"));
    QCOMPARE(state_->jobs.first().second, bytes);
  }

  void printFailuresCarryTheReason_data() {
    QTest::addColumn<PrinterDevice>("printer");
    QTest::addColumn<QString>("spoolerError");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("jobs");
    // A spooler refusal passes its text through and counts one job handed over. A USB device
    // without a name, a Bluetooth one without an address and a network device each fail before the
    // spooler is called, so they count 0 jobs.
    QTest::newRow("spooler refuses") << PrinterDevice{QStringLiteral("Front"), QStringLiteral("Front"),
                                                      ConnectionKind::Usb}
                                     << QStringLiteral("Printer Front is out of paper")
                                     << QStringLiteral("Printer Front is out of paper") << 1;
    QTest::newRow("usb without a name") << PrinterDevice{std::nullopt, QStringLiteral("Front"), ConnectionKind::Usb}
                                        << QString() << QStringLiteral("The printer has no queue name") << 0;
    QTest::newRow("bluetooth without an address")
        << PrinterDevice{QStringLiteral("Mobile"), std::nullopt, ConnectionKind::BluetoothLe} << QString()
        << QStringLiteral("The Bluetooth printer has no address") << 0;
    QTest::newRow("network") << PrinterDevice{QStringLiteral("Net"), QStringLiteral("10.0.0.9"),
                                              ConnectionKind::Network}
                             << QString() << QStringLiteral("Network printers") << 0;
  }
  void printFailuresCarryTheReason() {
    QFETCH(PrinterDevice, printer);
    QFETCH(QString, spoolerError);
    QFETCH(QString, reason);
    QFETCH(int, jobs);
    // Only the refusal row sets a spooler result; the other rows never reach the spooler.
    if (!spoolerError.isEmpty()) state_->printResult = PrintResult::failure(spoolerError);
    PrinterService service(manager_.get());
    std::optional<PrintResult> outcome;
    int calls = 0;
    service.printUSB("bytes", printer, [&](const PrintResult& r) {
      outcome = r;
      ++calls;
    });
    QCOMPARE(calls, 0);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000);
    QVERIFY(!outcome->ok);
    // startsWith, so more detail may follow the reason.
    QVERIFY2(outcome->error.startsWith(reason), qPrintable(outcome->error));
    QTest::qWait(50);
    QCOMPARE(calls, 1);
    QMutexLocker lock(&state_->mutex);
    QCOMPARE(state_->jobs.size(), jobs);
  }

  // A build without Bluetooth searches the spooler alone, says why once per
  // process, and refuses a Bluetooth job with the printer and the reason.
  void withoutBluetoothTheSpoolerAloneIsSearched() {
    // The test only applies where Bluetooth is compiled out.
    if (BluetoothSearch::inBuild()) QSKIP("this build has Bluetooth");
    state_->queues = {QStringLiteral("Front")};
    PrinterService service(manager_.get());
    const auto bothKinds = ConnectionKinds::of({ConnectionKind::Usb, ConnectionKind::BluetoothLe});
    // Two searches in a row check that the explanation is not repeated for each search.
    for (int search = 0; search < 2; ++search) {
      QList<PrinterDevice> latest;
      int updates = 0;
      QVERIFY(service
                  .startScan(
                      [&](const QList<PrinterDevice>& list) {
                        latest = list;
                        ++updates;
                      },
                      bothKinds)
                  .isEmpty());
      QTRY_VERIFY_WITH_TIMEOUT(updates >= 1, 10000);
      QCOMPARE(names(latest), QStringList{QStringLiteral("Front")});
      service.stopScan();
    }
    QCOMPARE(bluetoothNotes, 1);  // in the whole run, whatever searched before

    const QString address = QStringLiteral("66:22:B3:0A:11:F0");
    std::optional<PrintResult> outcome;
    service.printUSB("bytes", PrinterDevice{QStringLiteral("Mobile"), address, ConnectionKind::BluetoothLe},
                     [&](const PrintResult& r) { outcome = r; });
    QVERIFY(!outcome.has_value());  // never from inside the call
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000);
    QVERIFY(!outcome->ok);
    // The message names the printer's address and then the reason.
    QCOMPARE(outcome->error, QStringLiteral("Cannot print to the Bluetooth printer 66:22:B3:0A:11:F0: "
                                            "Bluetooth is not available in this build"));
    QMutexLocker lock(&state_->mutex);
    QVERIFY(state_->jobs.isEmpty());
  }
};

QTEST_GUILESS_MAIN(PrinterManagerTest)
#include "printer_manager_qtest.moc"
