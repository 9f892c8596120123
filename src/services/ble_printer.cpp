/*
 * Runs a print job as a chain of Qt signals. run() connects; connected starts service discovery;
 * discoveryFinished opens the first service and discovers its details; the RemoteServiceDiscovered
 * state starts a BleChunkWriter on the first writable characteristic. ServiceLink adapts that
 * characteristic to BleWriteLink, turning write acknowledgements and service errors into the
 * writer's callbacks. Every path, the timer included, ends in finish(), which acts once, detaches
 * the job from the controller and service, schedules its deletion and then calls done.
 */
#include "services/ble_printer.h"

#include <QBluetoothDeviceInfo>
#include <QLowEnergyCharacteristic>
#include <QPointer>

namespace {

// A writable characteristic of a connected printer.
class ServiceLink : public BleWriteLink {
 public:
  ServiceLink(QLowEnergyController* controller, QLowEnergyService* service, QLowEnergyCharacteristic c,
              bool withResponse)
      : controller_(controller), service_(service), c_(std::move(c)), withResponse_(withResponse) {
    // Only writes with response produce characteristicWritten; without response, the
    // acknowledgement comes from write() itself.
    if (withResponse_) {
      QObject::connect(service_, &QLowEnergyService::characteristicWritten, service_,
                       [this](const QLowEnergyCharacteristic&, const QByteArray&) {
                         if (written) written();
                       });
    }
    QObject::connect(service_, &QLowEnergyService::errorOccurred, service_, [this](QLowEnergyService::ServiceError e) {
      if (failed) failed(QStringLiteral("service error %1").arg(static_cast<int>(e)));
    });
  }
  int mtu() const override { return controller_->mtu(); }
  void write(const QByteArray& chunk) override {
    service_->writeCharacteristic(
        c_, chunk, withResponse_ ? QLowEnergyService::WriteWithResponse : QLowEnergyService::WriteWithoutResponse);
    if (withResponse_) return;  // acknowledged by characteristicWritten
    // No acknowledgement comes for this kind of write: go on from the event
    // loop, so the stack can send it before the next one is queued.
    QMetaObject::invokeMethod(
        service_,
        [this, s = QPointer<QLowEnergyService>(service_)] {
          // If the service is deleted before the queued call runs, neither callback is called.
          if (!s) return;
          // The service's error state takes the place of an acknowledgement here: any error
          // present after the write is reported as a failure of that chunk.
          if (s->error() != QLowEnergyService::NoError) {
            if (failed) failed(QStringLiteral("service error %1").arg(static_cast<int>(s->error())));
          } else if (written) {
            written();
          }
        },
        Qt::QueuedConnection);
  }

 private:
  QLowEnergyController* controller_;
  QLowEnergyService* service_;
  QLowEnergyCharacteristic c_;
  bool withResponse_;
};

}  // namespace

void BlePrintJob::start(const QString& address, const QByteArray& bytes, PrintCallback done, QObject* parent) {
  // The job is parented to `parent` and frees itself through deleteLater in finish().
  auto* job = new BlePrintJob(address, bytes, std::move(done), parent);
  // Start from the event loop so that `done` never runs inside the caller.
  QMetaObject::invokeMethod(
      job, [job] { job->run(); }, Qt::QueuedConnection);
}

BlePrintJob::BlePrintJob(const QString& address, const QByteArray& bytes, PrintCallback done, QObject* parent)
    : QObject(parent), address_(address), bytes_(bytes), done_(std::move(done)) {
  timeout_.setSingleShot(true);
  connect(&timeout_, &QTimer::timeout, this, [this] {
    finish(PrintResult::failure(QStringLiteral("Bluetooth printer %1 did not answer in time").arg(address_)));
  });
}

void BlePrintJob::run() {
  const QBluetoothAddress address(address_);
  if (address.isNull()) {
    finish(PrintResult::failure(QStringLiteral("Not a Bluetooth address: %1").arg(address_)));
    return;
  }
  QBluetoothDeviceInfo info(address, QString(), 0);
  info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
  controller_ = QLowEnergyController::createCentral(info, this);
  if (!controller_) {
    finish(PrintResult::failure(QStringLiteral("Bluetooth LE is not available")));
    return;
  }
  connect(controller_, &QLowEnergyController::errorOccurred, this, [this](QLowEnergyController::Error) {
    finish(PrintResult::failure(QStringLiteral("Bluetooth printer %1: %2").arg(address_, controller_->errorString())));
  });
  connect(controller_, &QLowEnergyController::connected, this, [this] { controller_->discoverServices(); });
  connect(controller_, &QLowEnergyController::disconnected, this,
          [this] { finish(PrintResult::failure(QStringLiteral("Bluetooth printer %1 disconnected").arg(address_))); });
  connect(controller_, &QLowEnergyController::discoveryFinished, this, &BlePrintJob::onServicesDiscovered);
  // The timer starts before connecting and stops only in finish(), so a device that never answers
  // still ends the job after kTimeoutMs.
  timeout_.start(kTimeoutMs);
  controller_->connectToDevice();
  // The controller may have failed at once (no adapter) without a signal.
  if (!finished_ && controller_->error() != QLowEnergyController::NoError) {
    finish(PrintResult::failure(QStringLiteral("Bluetooth printer %1: %2").arg(address_, controller_->errorString())));
  }
}

void BlePrintJob::onServicesDiscovered() {
  const QList<QBluetoothUuid> services = controller_->services();
  if (services.isEmpty()) {
    finish(PrintResult::failure(QStringLiteral("Bluetooth printer %1 offers no service").arg(address_)));
    return;
  }
  // Only the first service listed is tried; the others are never looked at.
  service_ = controller_->createServiceObject(services.first(), this);
  if (!service_) {
    finish(PrintResult::failure(QStringLiteral("Bluetooth printer %1: cannot open its service").arg(address_)));
    return;
  }
  connect(service_, &QLowEnergyService::stateChanged, this, &BlePrintJob::onServiceState);
  connect(service_, &QLowEnergyService::errorOccurred, this, [this](QLowEnergyService::ServiceError e) {
    // This handler is connected before ServiceLink's. Without this return it would finish first,
    // with a message that does not name the chunk.
    if (writer_) return;  // the writer reports it with the chunk it stopped at
    finish(PrintResult::failure(
        QStringLiteral("Bluetooth printer %1: service error %2").arg(address_).arg(static_cast<int>(e))));
  });
  service_->discoverDetails();
}

void BlePrintJob::onServiceState(QLowEnergyService::ServiceState state) {
  if (state != QLowEnergyService::RemoteServiceDiscovered) return;
  // A repeated discovered state must not start a second writer over the same bytes.
  if (writer_) return;
  for (const QLowEnergyCharacteristic& c : service_->characteristics()) {
    const auto props = c.properties();
    // A characteristic offering both kinds of write is written with response.
    const bool withResponse = props & QLowEnergyCharacteristic::Write;
    if (withResponse || (props & QLowEnergyCharacteristic::WriteNoResponse)) {
      link_ = std::make_unique<ServiceLink>(controller_, service_, c, withResponse);
      writer_ = new BleChunkWriter(
          *link_, bytes_,
          [this](const PrintResult& r) {
            // Successes pass through unchanged; failures get the printer's address in front of the
            // writer's chunk message.
            if (r.ok) {
              finish(r);
            } else {
              finish(PrintResult::failure(QStringLiteral("Bluetooth printer %1: %2").arg(address_, r.error)));
            }
          },
          this);
      writer_->start();
      return;
    }
  }
  // This is reached when no characteristic of the first service allows either kind of write.
  finish(PrintResult::failure(QStringLiteral("Bluetooth printer %1 has nothing to write to").arg(address_)));
}

void BlePrintJob::finish(const PrintResult& result) {
  if (finished_) return;
  finished_ = true;
  timeout_.stop();
  if (controller_) {
    // Detaching first keeps the disconnected signal that disconnectFromDevice may emit from
    // reaching this job's handlers.
    controller_->disconnect(this);
    if (controller_->state() != QLowEnergyController::UnconnectedState) controller_->disconnectFromDevice();
  }
  if (service_) service_->disconnect(this);
  PrintCallback done = std::move(done_);
  // deleteLater defers deletion to the event loop, so the job is still alive while done runs just
  // after. done was moved out first, so it is called at most once.
  deleteLater();
  if (done) done(result);
}
