// A single-line text field with an outline and its label inside: the label
// sits where the text goes while the field is empty and unfocused, and rises
// into a gap in the top edge of the outline otherwise.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include "components/widgets/icons.h"

class OutlinedTextField : public QWidget {
  Q_OBJECT
 public:
  explicit OutlinedTextField(const QString& label, const QString& text = QString(), QWidget* parent = nullptr);

  QLineEdit* lineEdit() const { return edit_; }
  QString text() const { return edit_->text(); }
  void setText(const QString& text) { edit_->setText(text); }
  QString label() const { return label_; }
  // An icon drawn at the end of the field (none by default).
  void setTrailingIcon(Icon icon);
  // Whether the label is shown small in the top edge (focus or text present).
  bool isLabelFloating() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // Where the outline runs: from this far below the field's top (the room
  // kept for the risen label) to one pixel above its bottom. A control set
  // beside the field lines up with these.
  static constexpr int kOutlineTop = 8;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QRectF outlineRect() const;
  QFont labelFont(bool floating) const;
  void layoutEdit();

  QString label_;
  QLineEdit* edit_;
  Icon trailing_ = Icon::None;
};
