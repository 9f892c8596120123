// The keyboard-wedge barcode scanner: a scanner types a code as fast key
// presses ended by Enter (main keyboard or keypad) or Tab. The listener
// watches every key press in the application (also inside dialogs) while it
// runs, joins characters that follow each other within the buffer time and
// hands the joined code to the callback when an Enter is pressed, or a Tab
// ends a code long enough to be a scan.
//
// Keys are joined by the times the window system stamped on them (X11 and
// Windows both do), not by when the listener gets to them, so a user
// interface that is busy in the middle of a code neither splits nor drops
// it. Events without a stamp (synthesized ones) are timed by the clock.
//
// Fields that must never take a scanned code (quantities, prices, money) are
// marked with excludeFromScans. A character typed into such a field is held
// back until it is clear whether a scan follows: the next key arrives later
// than the buffer time, a non-character key or a click comes, or the buffer
// time passes with no key. Then the held keys are handed to the field as
// they were typed. When instead a code of at least kMinScanLength characters
// ends while they are held, they are dropped and the code goes to the
// callback; the Enter or Tab that ended it is kept from the field too.
// A Tab that ends a scan anywhere is kept from the focus chain, so the focus
// stays where it was.
//
// Owner (UI) thread only. The clock must outlive the listener.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class AppClock;
class QKeyEvent;
class QTimer;
class QWidget;

// Marks a field that takes no scanner input: a scan made while it has the
// focus reaches the listener's callback and none of its characters land in
// the field. Marking a widget covers the widgets inside it (a spin box's
// line edit). The mark lives as long as the widget.
void excludeFromScans(QWidget* field);
// Whether `widget` or a widget it sits in (up to its window) is marked.
bool isExcludedFromScans(const QWidget* widget);

class BarcodeListener : public QObject {
  Q_OBJECT
 public:
  BarcodeListener(AppClock& clock, int bufferMs, std::function<void(const QString&)> onCode, QObject* parent = nullptr);
  ~BarcodeListener() override;

  // Installs / removes the application-wide event filter; stop() drops the
  // characters pending and hands any held keys to their field.
  void start();
  void stop();
  bool isRunning() const { return running_; }
  const QString& pending() const { return pending_; }
  // Whether the keys so far look like a scanner's: at least kMinScanLength
  // characters pending, the last within the buffer time, or the Enter being
  // delivered now ended such a code. A person typing a search is rarely that
  // quick for that long; barcodes are longer.
  static constexpr int kMinScanLength = 4;
  bool scanInProgress() const;
  // How many key presses are held back from an excluded field now.
  int heldKeys() const { return int(held_.size()); }
  // What the hold timer does when it fires: hands the held keys to their
  // field, unless it fires so late that the event loop must have been held
  // up, when it waits once more for keys queued meanwhile. Public so that
  // tests can fire it at a moment of their choosing.
  void holdTimedOut();

  // The character a pressed key gives: on Windows the character whose code
  // is the key's virtual-key code (digits, keypad digits and capital
  // letters), whatever text the keyboard layout gives the key; elsewhere
  // the key's text; empty for keys that give none (Enter, Tab).
  static QString characterOf(const QKeyEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Returns true when the press is kept from its receiver.
  bool keyPressed(QWidget* receiver, const QKeyEvent& event);
  // The time since the previous key, by the events' stamps when both have
  // one, else by the clock.
  qint64 gapTo(const QKeyEvent& event, qint64 clockNow) const;
  // Hands the held keys to their field, in order: they were typed by hand.
  void releaseHeld();
  void dropHeld();
  // Hands the pending characters to the callback as one code.
  void endCode();

  AppClock& clock_;
  int bufferMs_;
  std::function<void(const QString&)> onCode_;
  bool running_ = false;
  QString pending_;
  bool anyKey_ = false;
  quint64 lastStamp_ = 0;   // the previous key's window-system stamp, 0 for none
  qint64 lastClockMs_ = 0;  // when the previous key was handled
  bool justEndedScan_ = false;

  QPointer<QWidget> heldTarget_;
  std::vector<std::unique_ptr<QKeyEvent>> held_;
  QTimer* holdTimer_;
  qint64 holdArmedMs_ = 0;
  int resending_ = 0;  // > 0 while held keys are handed to their field
};
