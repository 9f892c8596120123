/*
 * Runs printer discovery and printing for the user-interface thread. startDiscovery clears the
 * lists, bumps generation_, starts the Bluetooth search when asked, and starts a timer whose
 * refresh asks the spooler for its queues on the worker thread. onQueues posts the answer back,
 * drops it when it belongs to an older generation, and rebuilds usb_; Bluetooth devices add to
 * ble_ as they are found. publish emits both lists together. print sends USB jobs to the spooler
 * on the same worker thread, passes Bluetooth jobs on, and refuses network printers.
 */
#include "services/printer_manager.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

#include "services/bluetooth.h"
#include "services/spooler.h"

Q_LOGGING_CATEGORY(lcPrinter, "tillvane.printer")

namespace {
// This flag belongs to the process, not to one manager, so a second manager logs nothing more.
bool bluetoothWarned = false;  // the missing-adapter reason is logged once per process
}

PrinterManager::PrinterManager(std::unique_ptr<Spooler> spooler, QObject* parent)
    : QObject(parent), spooler_(spooler ? std::move(spooler) : Spooler::create()) {
  // The queued signals carry these types, so the types must be registered before any is emitted.
  qRegisterMetaType<PrinterDevice>();
  qRegisterMetaType<QList<PrinterDevice>>();
  worker_.setObjectName(QStringLiteral("printer spooler"));
  // The context has no parent so that it can move to the worker thread. It is deleted on that
  // thread when the thread finishes.
  workerContext_ = new QObject;
  workerContext_->moveToThread(&worker_);
  connect(&worker_, &QThread::finished, workerContext_, &QObject::deleteLater);
  worker_.start();

  timer_.setInterval(kRefreshIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &PrinterManager::refresh);
}

PrinterManager::~PrinterManager() {
  stopDiscovery();
  // Lets a running spooler call end; jobs still queued behind it are dropped.
  worker_.quit();
  // The worker's lambdas hold `this` and the raw spooler pointer, so the thread must have stopped
  // before the members are destroyed.
  worker_.wait();
}

template <typename Fn>
void PrinterManager::onWorker(Fn&& fn) {
  // All worker jobs run on the one worker thread, so spooler calls run one at a time, in the order
  // they were posted.
  QMetaObject::invokeMethod(workerContext_, std::forward<Fn>(fn), Qt::QueuedConnection);
}

QString PrinterManager::startDiscovery(ConnectionKinds kinds) {
  if (!kinds.any()) return QStringLiteral("No kind of printer to look for");
  stopDiscovery();
  discovering_ = true;
  kinds_ = kinds;
  // Answers still in flight from an earlier discovery carry the old number and are dropped.
  ++generation_;
  usb_.clear();
  ble_.clear();
  if (kinds.bluetoothLe) startBluetooth();
  // Network printers are found through the spooler where it knows them.
  // The first list goes out from the event loop, after the caller has
  // subscribed, like every later one.
  QMetaObject::invokeMethod(
      this,
      [this, generation = generation_] {
        // Skipped when discovery was stopped or restarted before the event loop got here.
        if (generation == generation_) refresh();
      },
      Qt::QueuedConnection);
  timer_.start();
  return {};
}

void PrinterManager::stopDiscovery() {
  if (!discovering_) return;
  discovering_ = false;
  ++generation_;
  timer_.stop();
  if (bluetooth_) bluetooth_->stop();
}

QList<PrinterDevice> PrinterManager::devices() const { return usb_ + ble_; }

void PrinterManager::refresh() {
  if (!discovering_) return;
  // Without USB, no spooler call is made and only the Bluetooth list is published.
  if (!kinds_.usb) {
    publish();
    return;
  }
  // A slow spooler is not asked again until it has answered.
  if (queuesPending_) return;
  queuesPending_ = true;
  const quint64 generation = generation_;
  // The raw pointer stays valid because the destructor waits for the worker thread before spooler_
  // is destroyed.
  Spooler* spooler = spooler_.get();
  onWorker([this, spooler, generation] {
    QString error;
    const QStringList queues = spooler->queues(&error);
    QMetaObject::invokeMethod(
        this, [this, generation, queues, error] { onQueues(generation, queues, error); }, Qt::QueuedConnection);
  });
}

void PrinterManager::onQueues(quint64 generation, const QStringList& queues, const QString& error) {
  // The flag is cleared before the generation check, so a stale answer also lets the next refresh
  // ask again.
  queuesPending_ = false;
  // A lasting failure is logged once, not every 2 seconds. A later success clears the stored text
  // without logging anything.
  if (error != lastSpoolerError_) {
    if (!error.isEmpty()) qCWarning(lcPrinter).noquote() << error;
    lastSpoolerError_ = error;
  }
  if (generation != generation_ || !discovering_) return;
  usb_.clear();
  // Name and address are both the queue name; print() uses the name as the queue.
  for (const QString& q : queues) usb_.append(PrinterDevice{q, q, ConnectionKind::Usb, true});
  publish();
}

void PrinterManager::publish() { Q_EMIT devicesChanged(devices()); }

void PrinterManager::bluetoothUnavailable(const QString& why) {
  if (bluetoothWarned) return;
  bluetoothWarned = true;
  qCInfo(lcPrinter).noquote() << "Bluetooth LE printers cannot be searched:" << why;
}

void PrinterManager::startBluetooth() {
  if (!bluetooth_) {
    bluetooth_ = BluetoothSearch::create(this);
    connect(bluetooth_, &BluetoothSearch::found, this, &PrinterManager::onBluetoothDevice);
    connect(bluetooth_, &BluetoothSearch::unavailable, this, &PrinterManager::bluetoothUnavailable);
  }
  bluetooth_->start();
}

void PrinterManager::onBluetoothDevice(const PrinterDevice& d) {
  if (!discovering_) return;
  // Devices are matched by address. A repeat report only fills in the name when it carries one,
  // and ble_ keeps growing until the next startDiscovery.
  for (PrinterDevice& known : ble_) {
    if (known.address == d.address) {
      if (d.name) known.name = d.name;
      return;
    }
  }
  ble_.append(d);
}

void PrinterManager::print(const QByteArray& bytes, const PrinterDevice& printer, PrintCallback done) {
  // The posted lambda copies `done`. The reference capture is only used while print() is running.
  auto fail = [this, &done](const QString& why) {
    QMetaObject::invokeMethod(
        this,
        [done, why] {
          if (done) done(PrintResult::failure(why));
        },
        Qt::QueuedConnection);
  };
  switch (printer.kind) {
    case ConnectionKind::Usb: {
      if (!printer.name || printer.name->isEmpty()) return fail(QStringLiteral("The printer has no queue name"));
      const QString queue = *printer.name;
      Spooler* spooler = spooler_.get();
      // The bytes are copied into the job, so the caller's buffer may change once print() returns.
      onWorker([this, spooler, queue, bytes, done] {
        const PrintResult result = spooler->printRaw(queue, bytes);
        QMetaObject::invokeMethod(
            this,
            [done, result] {
              if (done) done(result);
            },
            Qt::QueuedConnection);
      });
      return;
    }
    case ConnectionKind::BluetoothLe:
      if (!printer.address || printer.address->isEmpty()) {
        return fail(QStringLiteral("The Bluetooth printer has no address"));
      }
      printOverBluetooth(*printer.address, bytes, std::move(done), this);
      return;
    case ConnectionKind::Network:
      // A network device always fails here; only spooler queues (the USB kind) and Bluetooth
      // devices are printed to.
      return fail(QStringLiteral("Network printers are reached through the print spooler; add it there"));
  }
}
