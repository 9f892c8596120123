// A small spinning activity indicator. It only animates while visible.
#pragma once

#include <QTimer>
#include <QWidget>

class Spinner : public QWidget {
  Q_OBJECT
 public:
  explicit Spinner(int size = 36, QWidget* parent = nullptr);
  bool isSpinning() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer timer_;
  int angle_ = 0;
};
