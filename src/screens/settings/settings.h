// The settings page: a menu of seven entries on the left and, in a white
// rounded panel on the right, the screen of the selected entry. Each time the
// page is built its selection starts at "Store"; an entry's screen is built
// when chosen and dropped when another is chosen.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "components/common/screen_host.h"
#include "components/widgets/icons.h"

class AppContext;
class QFrame;
class QVBoxLayout;

// One entry of the settings menu: icon, gap of 10 and name, with 15 of inner
// margin and rounded corners.
class SettingsMenuEntry : public QAbstractButton {
  Q_OBJECT
 public:
  SettingsMenuEntry(const QString& name, Icon icon, QWidget* parent = nullptr);
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  QColor foreground() const;
  QColor background() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont nameFont() const;
  Icon icon_;
  bool selected_ = false;
};

class SettingsPage : public QWidget {
  Q_OBJECT
 public:
  // `context` must outlive the page.
  explicit SettingsPage(AppContext& context, QWidget* parent = nullptr);

  const std::vector<ScreenHost::Entry>& entries() const { return host_->entries(); }
  int selectedIndex() const { return host_->selectedIndex(); }
  // What tapping an entry does. Choosing the selected one again changes
  // nothing.
  void select(int index) { host_->select(index); }
  QWidget* currentScreen() const { return host_->currentScreen(); }
  SettingsMenuEntry* entryButton(int index) const { return buttons_.at(index); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<SettingsMenuEntry*> buttons_;
  QFrame* panel_;
  ScreenHost* host_;
};
