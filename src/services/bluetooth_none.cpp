// Bluetooth LE printers in a build without Bluetooth: nothing is found and
// every job is refused, saying why.
#include "services/bluetooth.h"

namespace {

class NoBluetoothSearch final : public BluetoothSearch {
 public:
  using BluetoothSearch::BluetoothSearch;
  // The refusal is emitted synchronously, before start() returns, as the base class allows.
  void start() override { Q_EMIT unavailable(QString::fromLatin1(kBluetoothNotInBuild)); }
  // No search ever runs, so stopping has nothing to do.
  void stop() override {}
};

}  // namespace

bool BluetoothSearch::inBuild() { return false; }

bool BluetoothSearch::adapterPresent() { return false; }

BluetoothSearch* BluetoothSearch::create(QObject* parent) { return new NoBluetoothSearch(parent); }

// The bytes are ignored. The refusal names the address and is posted to `parent`'s event loop, so
// done never runs inside this call.
void printOverBluetooth(const QString& address, const QByteArray&, PrintCallback done, QObject* parent) {
  const PrintResult refused = PrintResult::failure(QStringLiteral("Cannot print to the Bluetooth printer %1: %2")
                                                       .arg(address, QString::fromLatin1(kBluetoothNotInBuild)));
  QMetaObject::invokeMethod(
      parent,
      [done = std::move(done), refused] {
        if (done) done(refused);
      },
      Qt::QueuedConnection);
}
