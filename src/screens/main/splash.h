// The first page: app icon, title, tagline and a spinner, shown for two
// seconds from the moment it first appears.
#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

class Splash : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDurationMs = 2000;
  explicit Splash(QWidget* parent = nullptr);

 Q_SIGNALS:
  // The two seconds are over: whoever shows the splash replaces it now.
  void finished();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* topGap_;
  QWidget* middleGap_;
  QTimer timer_;
  bool started_ = false;
};
