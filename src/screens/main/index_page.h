// The main page: a light green band with the logo and the six section
// buttons, and below it the screen of the selected section. A section's
// screen is built when it is chosen and dropped when another is chosen, so
// each visit starts afresh.
#pragma once

#include <QString>
#include <QWidget>

#include <vector>

#include "components/common/screen_host.h"

class AppContext;
class LabelledIconButton;

class IndexPage : public QWidget {
  Q_OBJECT
 public:
  // `context` must outlive the page.
  explicit IndexPage(AppContext& context, QWidget* parent = nullptr);

  const std::vector<ScreenHost::Entry>& sections() const { return host_->entries(); }
  int selectedIndex() const { return host_->selectedIndex(); }
  // What tapping a section button does. Choosing the selected one again
  // changes nothing.
  void select(int index) { host_->select(index); }
  QWidget* currentScreen() const { return host_->currentScreen(); }
  LabelledIconButton* sectionButton(int index) const { return buttons_.at(index); }

 Q_SIGNALS:
  void selectionChanged(int index);

 private:
  ScreenHost* host_;
  std::vector<LabelledIconButton*> buttons_;
};
