// Form rows: a field, or a switch with its label, in a box 30 % of the
// window's width wide with 20 logical pixels of space below.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;

// A box that keeps its width at a fraction of its window's width, following
// the window as it is resized.
class WindowFractionBox : public QWidget {
  Q_OBJECT
 public:
  explicit WindowFractionBox(qreal fraction, QWidget* parent = nullptr);
  qreal fraction() const { return fraction_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchWindow();
  void followWindow();

  qreal fraction_;
  QPointer<QWidget> window_;
};

// The field in a 30 %-of-window box with 20 logical pixels below it.
QWidget* formItem(QWidget* field, QWidget* parent = nullptr);

// The switch, a gap of 10 and the label (text size 16) in one row, in a
// 30 %-of-window box with 20 logical pixels below it. Clicking the label
// flips the switch as well.
QWidget* formRow(QAbstractButton* toggle, const QString& label, QWidget* parent = nullptr);
