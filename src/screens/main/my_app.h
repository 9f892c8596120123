// The root window: sets up the application (title, light theme, English),
// shows the splash first and, when the splash is over, the main page for good.
// Closing it while the till holds an open bill asks first.
#pragma once

#include <QPointer>
#include <QWidget>

class AppContext;
class IndexPage;
class Splash;
class QVBoxLayout;

class MyApp : public QWidget {
  Q_OBJECT
 public:
  // `context` must outlive the window.
  explicit MyApp(AppContext& context, QWidget* parent = nullptr);

  // The page shown now: the splash, then the main page.
  QWidget* currentPage() const { return page_; }
  IndexPage* indexPage() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void showIndexPage();

  AppContext& context_;
  QVBoxLayout* layout_;
  QPointer<QWidget> page_;
};
