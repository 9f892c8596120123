// The root window: sets up the application (title, light theme, English),
// shows the splash first and, when the splash is over and the data is there,
// the main page for good.
// Closing it while the till holds an open bill asks first. While a backup
// folder is chosen and no backup succeeded for more than 2 days, a red line
// across the top says so, until a backup succeeds.
#pragma once

#include <QPointer>
#include <QWidget>

class AppContext;
class IndexPage;
class QLabel;
class QVBoxLayout;
class Splash;

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // `context` must outlive the window.
  explicit MainWindow(AppContext& context, QWidget* parent = nullptr);
  // Shows the splash while the data is still being opened; the main page
  // follows once setContext has been called and the splash is over.
  explicit MainWindow(QWidget* parent = nullptr);

  // The data, once open. `context` must outlive the window. Once only.
  void setContext(AppContext& context);
  bool hasContext() const { return context_ != nullptr; }

  // The page shown now: the splash, then the main page.
  QWidget* currentPage() const { return page_; }
  IndexPage* indexPage() const;
  // The line warning that backups are overdue (hidden while they are not).
  QLabel* backupWarning() const { return backupWarning_; }
  // Shows or hides that line as the backup service now says.
  void showBackupState();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void splashFinished();
  void showIndexPage();
  void watchBackups();

  AppContext* context_ = nullptr;
  bool splashOver_ = false;
  QVBoxLayout* layout_;
  QPointer<QWidget> page_;
  QLabel* backupWarning_ = nullptr;
};
