// The form's main button: a filled 150 x 50 face with its label centred,
// 10 logical pixels below what precedes it. Without an action it is disabled.
#pragma once

#include <QPushButton>

#include <functional>

class SubmitButton : public QPushButton {
  Q_OBJECT
 public:
  static constexpr int kFaceWidth = 150;
  static constexpr int kFaceHeight = 50;
  static constexpr int kTopGap = 10;

  SubmitButton(std::function<void()> onPressed, const QString& label, QWidget* parent = nullptr);

  // The face, in this widget's coordinates (the gap above is not part of it).
  QRect faceRect() const { return QRect(0, kTopGap, kFaceWidth, kFaceHeight); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  std::function<void()> onPressed_;
};
