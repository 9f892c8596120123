// Bluetooth LE printers over Qt Bluetooth.
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QUuid>

#include "services/ble_printer.h"
#include "services/bluetooth.h"

namespace {

class QtBluetoothSearch final : public BluetoothSearch {
 public:
  using BluetoothSearch::BluetoothSearch;

  void start() override {
    // The adapter is checked on every start, so one plugged in later is picked up by the next
    // call.
    if (!adapterPresent()) {
      Q_EMIT unavailable(QStringLiteral("no Bluetooth adapter found"));
      return;
    }
    // The agent and its connections are made once and reused by later starts, so each signal is
    // connected only once.
    if (!agent_) {
      agent_ = new QBluetoothDeviceDiscoveryAgent(this);
      agent_->setLowEnergyDiscoveryTimeout(0);  // run until stopped
      connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &QtBluetoothSearch::onDevice);
      // Updated devices go through onDevice too, so the same printer may be reported through
      // found() more than once.
      connect(agent_, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
              [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields) { onDevice(info); });
      connect(agent_, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
              [this](QBluetoothDeviceDiscoveryAgent::Error) { Q_EMIT unavailable(agent_->errorString()); });
    }
    agent_->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
  }

  void stop() override {
    if (agent_) agent_->stop();
  }

 private:
  void onDevice(const QBluetoothDeviceInfo& info) {
    // Devices without a low-energy configuration are dropped.
    if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) return;
    PrinterDevice d;
    d.kind = ConnectionKind::BluetoothLe;
    // An empty name or address leaves that PrinterDevice field at its default.
    if (!info.name().isEmpty()) d.name = info.name();
    // macOS hides addresses and gives a per-device identifier instead.
    const QString address =
        info.address().isNull() ? info.deviceUuid().toString(QUuid::WithoutBraces) : info.address().toString();
    if (!address.isEmpty()) d.address = address;
    Q_EMIT found(d);
  }

  QBluetoothDeviceDiscoveryAgent* agent_ = nullptr;
};

}  // namespace

bool BluetoothSearch::inBuild() { return true; }

// This is true when Qt lists at least one local Bluetooth device.
bool BluetoothSearch::adapterPresent() { return !QBluetoothLocalDevice::allDevices().isEmpty(); }

BluetoothSearch* BluetoothSearch::create(QObject* parent) { return new QtBluetoothSearch(parent); }

// BlePrintJob posts its own start, so done never runs inside this call.
void printOverBluetooth(const QString& address, const QByteArray& bytes, PrintCallback done, QObject* parent) {
  BlePrintJob::start(address, bytes, std::move(done), parent);
}
