#include "components/common/screen_host.h"

#include <QVBoxLayout>

ScreenHost::ScreenHost(std::vector<Entry> entries, QWidget* parent) : QWidget(parent), entries_(std::move(entries)) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
}

int ScreenHost::indexOf(const QString& name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].name == name) return int(i);
  return -1;
}

void ScreenHost::start() {
  if (!screen_ && !entries_.empty()) showScreen();
}

void ScreenHost::select(int index) {
  if (index < 0 || index >= int(entries_.size())) return;
  if (index == selected_ && screen_) return;
  selected_ = index;
  showScreen();
  Q_EMIT selectionChanged(index);
}

void ScreenHost::showScreen() {
  if (screen_) {
    // Deleted now rather than later: its callbacks are bound to it and are
    // dropped with it, and nothing of the old screen lingers behind the new.
    QWidget* old = screen_;
    old->hide();
    layout_->removeWidget(old);
    old->deleteLater();
  }
  screen_ = entries_[selected_].screen();
  screen_->setParent(this);
  layout_->addWidget(screen_);
  screen_->show();
}
