// A section button of the main page: a tile 90 logical pixels wide (10 of
// margin on each side) with rounded corners, the icon above the label.
// Selected, it is filled with the accent colour and drawn in white.
#pragma once

#include <QAbstractButton>

#include <functional>

#include "components/widgets/icons.h"

class LabelledIconButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kTileWidth = 90;
  static constexpr int kMargin = 10;
  static constexpr int kPadding = 10;
  static constexpr int kIconSize = 26;
  static constexpr int kTextSize = 12;

  LabelledIconButton(const QString& label, Icon icon, std::function<void()> onTap, bool selected,
                     QWidget* parent = nullptr);

  QString label() const { return text(); }
  Icon icon() const { return icon_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  // The painted tile, without the side margins.
  QRect tileRect() const;
  // The colour the icon and label are painted in now.
  QColor foreground() const;
  QColor background() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QFont labelFont() const;

  Icon icon_;
  std::function<void()> onTap_;
  bool selected_;
  // Tinted for focus only when it came from the keyboard: the window gives the
  // first button focus when it opens, which must not look like a selection.
  bool keyboardFocus_ = false;
};
