/*
 * Wraps form fields and switch-and-label rows in WindowFractionBox containers whose width tracks a
 * fraction of their top-level window. watchWindow moves an event filter from the old window to the
 * current one, and followWindow sets the fixed width whenever that window reports a resize.
 * formItem and formRow each build such a box with a bottom margin; formRow pairs the switch with a
 * label that forwards clicks to it.
 */
#include "components/common/form_item.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "components/common/text.h"

namespace {
// Share of the window's width each form box takes: a 1000-pixel window gives boxes 300 pixels
// wide.
constexpr qreal kFormWidth = 0.30;
constexpr int kSpaceBelow = 20;

// A label that passes clicks on to its switch, as a form row's label should.
class ToggleLabel : public QLabel {
 public:
  // The switch is held through a QPointer, so if it is deleted before the label the pointer turns
  // null and clicks on the label are dropped.
  ToggleLabel(const QString& s, QAbstractButton* toggle) : QLabel(s), toggle_(toggle) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acts only on a left-button release inside the label, so a press dragged off the label does
    // nothing; a disabled switch is left alone.
    if (toggle_ && toggle_->isEnabled() && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
      toggle_->click();
    QLabel::mouseReleaseEvent(e);
  }

 private:
  QPointer<QAbstractButton> toggle_;
};
}  // namespace

// The fixed horizontal policy makes layouts honour the width followWindow sets; watchWindow runs
// at once so a box built inside a window has its width before it is first shown.
WindowFractionBox::WindowFractionBox(qreal fraction, QWidget* parent) : QWidget(parent), fraction_(fraction) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  watchWindow();
}

bool WindowFractionBox::event(QEvent* event) {
  // The window can change when the box (or one of its ancestors) is moved
  // into another widget; look again whenever the box is shown or reparented.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) watchWindow();
  return QWidget::event(event);
}

bool WindowFractionBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Resize) followWindow();
  return QWidget::eventFilter(watched, event);
}

void WindowFractionBox::watchWindow() {
  QWidget* w = window();
  // The filter moves only when the window changed, so repeated Show events don't stack filters. A
  // box with no parent is its own window: no filter is installed and followWindow returns early.
  if (w != window_) {
    if (window_) window_->removeEventFilter(this);
    window_ = w;
    if (w && w != this) w->installEventFilter(this);
  }
  followWindow();
}

void WindowFractionBox::followWindow() {
  if (!window_ || window_ == this) return;
  // Rounded and never negative: a 1001-pixel window at 0.30 gives qRound(300.3) = 300.
  setFixedWidth(std::max(0, qRound(window_->width() * fraction_)));
}

QWidget* formItem(QWidget* field, QWidget* parent) {
  auto* box = new WindowFractionBox(kFormWidth, parent);
  // A field named "price" gives a box named "priceItem"; an unnamed field leaves the box unnamed.
  box->setObjectName(field->objectName().isEmpty() ? QString() : field->objectName() + "Item");
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, kSpaceBelow);
  layout->setSpacing(0);
  layout->addWidget(field);
  return box;
}

QWidget* formRow(QAbstractButton* toggle, const QString& label, QWidget* parent) {
  auto* box = new WindowFractionBox(kFormWidth, parent);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, kSpaceBelow);
  layout->setSpacing(10);
  layout->addWidget(toggle, 0, Qt::AlignVCenter);
  // The label gets stretch 1, so it takes the width left after the switch and wraps within it.
  auto* name = new ToggleLabel(label, toggle);
  name->setWordWrap(true);
  applyTextStyle(name, {.size = 16});
  layout->addWidget(name, 1, Qt::AlignVCenter);
  return box;
}
