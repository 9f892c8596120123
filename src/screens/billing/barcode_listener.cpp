#include "screens/billing/barcode_listener.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <limits>

#include "screens/app_context.h"

namespace {
// Fields a person types text into.
bool isTextInput(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

const char* const kNoScanProperty = "tillvaneNoScan";

// How much later than asked the hold timer may fire before the listener
// takes it that the event loop was held up: keys typed meanwhile may still
// be queued behind the timer, so the decision waits for them.
constexpr qint64 kLateTimerMs = 50;

bool isModifier(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock: return true;
    default: return false;
  }
}

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Scanners end a code with Enter from the main keyboard or the keypad, or
// with Tab.
bool isTerminator(int key) { return isEnter(key) || key == Qt::Key_Tab; }

}  // namespace

void excludeFromScans(QWidget* field) {
  if (field != nullptr) field->setProperty(kNoScanProperty, true);
}

bool isExcludedFromScans(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (w->property(kNoScanProperty).toBool()) return true;
    if (w->isWindow()) break;
  }
  return false;
}

BarcodeListener::BarcodeListener(AppClock& clock, int bufferMs, std::function<void(const QString&)> onCode,
                                 QObject* parent)
    : QObject(parent), clock_(clock), bufferMs_(bufferMs), onCode_(std::move(onCode)) {
  holdTimer_ = new QTimer(this);
  holdTimer_->setSingleShot(true);
  holdTimer_->setInterval(bufferMs_);
  connect(holdTimer_, &QTimer::timeout, this, [this] { holdTimedOut(); });
}

BarcodeListener::~BarcodeListener() { stop(); }

void BarcodeListener::start() {
  if (running_ || qApp == nullptr) return;
  qApp->installEventFilter(this);
  running_ = true;
}

void BarcodeListener::stop() {
  if (!running_) return;
  if (qApp != nullptr) qApp->removeEventFilter(this);
  running_ = false;
  releaseHeld();
  pending_.clear();
  anyKey_ = false;
  justEndedScan_ = false;
}

QString BarcodeListener::characterOf(const QKeyEvent& event) {
#ifdef Q_OS_WIN
  const quint32 vk = event.nativeVirtualKey();
  if (vk != 0) {
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A)) return QString(QChar(char16_t(vk)));
    // VK_NUMPAD0 to VK_NUMPAD9: scanners set to send keypad digits.
    if (vk >= 0x60 && vk <= 0x69) return QString(QChar(char16_t('0' + (vk - 0x60))));
    return QString();
  }
#endif
  if (isTerminator(event.key())) return QString();
  const QString t = event.text();
  if (t.isEmpty()) return QString();
  for (const QChar c : t) {
    if (!c.isPrint()) return QString();
  }
  return t;
}

bool BarcodeListener::eventFilter(QObject* watched, QEvent* event) {
  // Held keys handed back to their field pass untouched.
  if (resending_ > 0 || !watched->isWidgetType()) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      // The filter sees a key event once for each widget it is offered to
      // (the focus widget, then its parents while they ignore it). Take it
      // only at its first receiver: the focus widget, or the window when
      // nothing has the focus.
      auto* w = static_cast<QWidget*>(watched);
      QWidget* focus = QApplication::focusWidget();
      if (w == focus || (focus == nullptr && w->isWindow())) {
        if (keyPressed(w, *static_cast<QKeyEvent*>(event))) return true;
      }
      break;
    }
    case QEvent::ShortcutOverride: {
      // A shortcut (F12 for checkout, say) may take its key before any key
      // press is delivered: whatever was typed before it goes first.
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (!held_.empty() && !isModifier(key) && !isTerminator(key) &&
          characterOf(*static_cast<QKeyEvent*>(event)).isEmpty()) {
        releaseHeld();
      }
      break;
    }
    case QEvent::FocusOut:
      // Before the field reacts to losing the focus (a line edit drops its
      // selection, which a held key would have replaced).
      if (watched == heldTarget_ && !held_.empty()) releaseHeld();
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // A click ("Update", say) acts on the field as typed so far.
      if (!held_.empty()) releaseHeld();
      break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

qint64 BarcodeListener::gapTo(const QKeyEvent& event, qint64 clockNow) const {
  const quint64 stamp = event.timestamp();
  if (stamp == 0 || lastStamp_ == 0) return clockNow - lastClockMs_;
  constexpr quint64 k32 = std::numeric_limits<quint32>::max();
  if (stamp <= k32 && lastStamp_ <= k32) {
    // X11 and Windows stamp 32-bit milliseconds, which wrap every 49.7 days;
    // a stamp that went back otherwise comes out huge: no join.
    return qint64(quint32(quint32(stamp) - quint32(lastStamp_)));
  }
  return stamp >= lastStamp_ ? qint64(stamp - lastStamp_) : std::numeric_limits<qint64>::max();
}

bool BarcodeListener::scanInProgress() const {
  if (!running_) return false;
  if (justEndedScan_) return true;
  return pending_.size() >= kMinScanLength && clock_.monotonicMs() - lastClockMs_ <= bufferMs_;
}

void BarcodeListener::endCode() {
  const QString code = pending_;
  pending_.clear();
  if (onCode_) onCode_(code);
}

bool BarcodeListener::keyPressed(QWidget* receiver, const QKeyEvent& event) {
  const int key = event.key();
  if (isModifier(key)) return false;  // Shift before a capital letter belongs to the code
  justEndedScan_ = false;
  if (event.isAutoRepeat()) {
    // A key held down is a person's.
    releaseHeld();
    return false;
  }

  const qint64 now = clock_.monotonicMs();
  const bool joined = anyKey_ && gapTo(event, now) <= bufferMs_;
  if (!joined) {
    // Whatever was held belongs to a pause before this key: typed by hand.
    releaseHeld();
    pending_.clear();
  }
  anyKey_ = true;
  lastStamp_ = event.timestamp();
  lastClockMs_ = now;

  const bool excluded = isExcludedFromScans(receiver);
  if (isTerminator(key)) {
    const bool looksScanned = pending_.size() >= kMinScanLength;
    if (excluded || !held_.empty()) {
      if (looksScanned) {
        // A scan over a field that takes none: its characters and its end
        // stay out of the field.
        dropHeld();
        endCode();
        return true;
      }
      // A few quick keys and Enter or Tab: a person's entry, not a code.
      releaseHeld();
      pending_.clear();
      return false;
    }
    if (key == Qt::Key_Tab) {
      if (!looksScanned) {
        pending_.clear();
        return false;
      }
      // The scanner's Tab would move the focus (onto a section button,
      // where the next Space would change section).
      endCode();
      return true;
    }
    if (!looksScanned && isTextInput(receiver)) {
      // Enter after a few quick keys in a text field (a search typed fast):
      // the person's entry, not a code to look up.
      pending_.clear();
      return false;
    }
    justEndedScan_ = looksScanned;
    endCode();
    return false;
  }

  const QString c = characterOf(event);
  if (c.isEmpty()) {
    // Backspace, arrows, Escape, F-keys: no character, no code; keys held
    // for a field reach it before this one.
    releaseHeld();
    return false;
  }
  // Keys held for another field than this one's (the focus moved) go there
  // first.
  if (!excluded || heldTarget_ != receiver) releaseHeld();
  pending_ += c;
  if (!excluded) return false;
  heldTarget_ = receiver;
  held_.emplace_back(event.clone());
  holdArmedMs_ = now;
  holdTimer_->start();
  return true;
}

void BarcodeListener::holdTimedOut() {
  if (held_.empty()) return;
  const qint64 now = clock_.monotonicMs();
  if (now - holdArmedMs_ > bufferMs_ + kLateTimerMs) {
    // The timer comes late, so the event loop was held up: the rest of a
    // scan may be queued behind it. Decide once the queue has been seen.
    holdArmedMs_ = now;
    holdTimer_->start();
    return;
  }
  releaseHeld();
  pending_.clear();
}

void BarcodeListener::releaseHeld() {
  holdTimer_->stop();
  if (held_.empty()) return;
  auto keys = std::move(held_);
  held_.clear();
  // They were typed by hand, so they are no part of a code.
  pending_.clear();
  QPointer<QWidget> target = heldTarget_;
  ++resending_;
  for (const auto& key : keys) {
    if (!target) break;
    QCoreApplication::sendEvent(target, key.get());
  }
  --resending_;
}

void BarcodeListener::dropHeld() {
  holdTimer_->stop();
  held_.clear();
}
