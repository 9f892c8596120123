// The keyboard-wedge barcode scanner: a scanner types a code as fast key
// presses ended by Enter. The listener watches every key release in the
// application (also inside dialogs) while it runs, joins characters that
// follow each other within the buffer time and hands the joined code to the
// callback when the main Enter key is released.
//
// Owner (UI) thread only. The clock must outlive the listener.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class AppClock;
class QKeyEvent;

class BarcodeListener : public QObject {
  Q_OBJECT
 public:
  BarcodeListener(AppClock& clock, int bufferMs, std::function<void(const QString&)> onCode,
                  QObject* parent = nullptr);
  ~BarcodeListener() override;

  // Installs / removes the application-wide event filter; stop() drops the
  // characters pending.
  void start();
  void stop();
  bool isRunning() const { return running_; }
  const QString& pending() const { return pending_; }
  // Whether the keys so far look like a scanner's: at least kMinScanLength
  // characters pending, the last within the buffer time. A person typing a
  // search is rarely that quick for that long; barcodes are longer.
  static constexpr int kMinScanLength = 4;
  bool scanInProgress() const;

  // The character a released key gives: on Windows the character whose code
  // is the key's virtual-key code (digits and capital letters), elsewhere
  // the key's text; empty for keys that give none (the keypad's Enter too).
  static QString characterOf(const QKeyEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void keyReleased(const QKeyEvent& event);

  AppClock& clock_;
  int bufferMs_;
  std::function<void(const QString&)> onCode_;
  bool running_ = false;
  QString pending_;
  qint64 lastKeyMs_ = 0;
  bool anyKey_ = false;
};
