// An on/off switch: a rounded track with a round thumb, filled with the accent
// colour when on.
#pragma once

#include <QAbstractButton>

class Switch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit Switch(bool on = false, QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(52, 32); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};
