// Shows one screen out of a menu of entries: each entry has a name, an icon
// and a factory; choosing an entry builds its screen afresh and deletes the
// one shown before, so every visit starts with a new screen. The menu's
// buttons are the page's own (the main page's section tiles, the settings
// menu); they follow selectionChanged.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "components/widgets/icons.h"

class QVBoxLayout;

class ScreenHost : public QWidget {
  Q_OBJECT
 public:
  struct Entry {
    QString name;
    Icon icon;
    std::function<QWidget*()> screen;  // a new screen, parented by the host
  };

  explicit ScreenHost(std::vector<Entry> entries, QWidget* parent = nullptr);

  const std::vector<Entry>& entries() const { return entries_; }
  // The index of the entry with this name, or -1.
  int indexOf(const QString& name) const;
  int selectedIndex() const { return selected_; }
  QWidget* currentScreen() const { return screen_; }

  // Shows the entry's screen. Choosing the selected entry again, or an index
  // out of range, changes nothing. The first call shows entry 0.
  void select(int index);
  // Shows entry 0 unless a screen is shown already.
  void start();

 Q_SIGNALS:
  void selectionChanged(int index);

 private:
  void showScreen();

  std::vector<Entry> entries_;
  int selected_ = 0;
  QVBoxLayout* layout_;
  QPointer<QWidget> screen_;
};
