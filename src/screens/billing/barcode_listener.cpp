#include "screens/billing/barcode_listener.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "screens/app_context.h"

BarcodeListener::BarcodeListener(AppClock& clock, int bufferMs, std::function<void(const QString&)> onCode,
                                 QObject* parent)
    : QObject(parent), clock_(clock), bufferMs_(bufferMs), onCode_(std::move(onCode)) {}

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
  pending_.clear();
  anyKey_ = false;
}

QString BarcodeListener::characterOf(const QKeyEvent& event) {
#ifdef Q_OS_WIN
  const quint32 vk = event.nativeVirtualKey();
  if (vk != 0) {
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A)) return QString(QChar(char16_t(vk)));
    return QString();
  }
#endif
  if (event.key() == Qt::Key_Enter || event.key() == Qt::Key_Return) return QString();
  const QString t = event.text();
  if (t.isEmpty()) return QString();
  for (const QChar c : t) {
    if (!c.isPrint()) return QString();
  }
  return t;
}

bool BarcodeListener::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease && watched->isWidgetType()) {
    // The filter sees a key event once for each widget it is offered to (the
    // focus widget, then its parents while they ignore it). Take it only at
    // its first receiver: the focus widget, or the window when nothing has
    // the focus.
    auto* w = static_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    if (w == focus || (focus == nullptr && w->isWindow())) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (!key->isAutoRepeat()) keyReleased(*key);
    }
  }
  return QObject::eventFilter(watched, event);
}

bool BarcodeListener::scanInProgress() const {
  return running_ && pending_.size() >= kMinScanLength && clock_.monotonicMs() - lastKeyMs_ <= bufferMs_;
}

void BarcodeListener::keyReleased(const QKeyEvent& event) {
  const qint64 now = clock_.monotonicMs();
  if (anyKey_ && now - lastKeyMs_ > bufferMs_) pending_.clear();
  anyKey_ = true;
  lastKeyMs_ = now;

  if (event.key() == Qt::Key_Return) {
    const QString code = pending_;
    pending_.clear();
    if (onCode_) onCode_(code);
    return;
  }
  pending_ += characterOf(event);
}
