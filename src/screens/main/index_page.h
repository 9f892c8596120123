// The main page: a light green band with the logo and the six section
// buttons, and below it the screen of the selected section. A section's
// screen is built when it is chosen and dropped when another is chosen, so
// each visit starts afresh.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "components/widgets/icons.h"

class LabelledIconButton;
class QVBoxLayout;

class IndexPage : public QWidget {
  Q_OBJECT
 public:
  struct Section {
    QString label;
    Icon icon;
  };
  using ScreenFactory = std::function<QWidget*()>;

  explicit IndexPage(QWidget* parent = nullptr);

  const std::vector<Section>& sections() const { return sections_; }
  int selectedIndex() const { return selected_; }
  // What tapping a section button does. Choosing the selected one again
  // changes nothing.
  void select(int index);
  QWidget* currentScreen() const { return screen_; }
  LabelledIconButton* sectionButton(int index) const { return buttons_.at(index); }

 Q_SIGNALS:
  void selectionChanged(int index);

 private:
  void showScreen();

  std::vector<Section> sections_;
  std::vector<ScreenFactory> screens_;
  std::vector<LabelledIconButton*> buttons_;
  int selected_ = 0;
  QVBoxLayout* body_;
  QPointer<QWidget> screen_;
};
