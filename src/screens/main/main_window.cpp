/*
 * Hosts the splash and then the main page in one column, below a backup warning line that starts
 * hidden. Swapping in the main page needs two things: the splash's finished signal and a context.
 * splashFinished and setContext each supply one, and each calls showIndexPage once the other is
 * already in place. When the context has a backup service, watchBackups refreshes the warning
 * after each finished backup and once a minute.
 */
#include "screens/main/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

#include "components/common/assets.h"
#include "components/common/colors.h"
#include "components/common/dialogs.h"
#include "components/common/text.h"
#include "db/app_data.h"
#include "db/backup_service.h"
#include "screens/app_context.h"
#include "screens/main/index_page.h"
#include "screens/main/splash.h"
#include "screens/main/theme.h"

// Delegates the whole setup, then attaches the context; the main page still waits for the splash
// to finish.
MainWindow::MainWindow(AppContext& context, QWidget* parent) : MainWindow(parent) {
  context_ = &context;
  watchBackups();
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("mainWindow"));
  loadAssets();
  setWindowTitle(QStringLiteral("Tillvane"));
  setWindowIcon(QIcon(QStringLiteral(":/assets/images/app-icon.png")));
  // Only a QApplication can take the theme; under a bare QCoreApplication this step is skipped.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) applyLightTheme(*app);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  setAutoFillBackground(true);

  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  backupWarning_ = new QLabel(QStringLiteral("No backup has succeeded for more than 2 days"), this);
  backupWarning_->setObjectName(QStringLiteral("backupWarning"));
  backupWarning_->setAlignment(Qt::AlignCenter);
  backupWarning_->setAutoFillBackground(true);
  QPalette warningColours = backupWarning_->palette();
  warningColours.setColor(QPalette::Window, errorColor);
  backupWarning_->setPalette(warningColours);
  applyTextStyle(backupWarning_, {.colour = QColor(Qt::white), .weight = 600, .size = 14});
  backupWarning_->setContentsMargins(0, 6, 0, 6);
  backupWarning_->hide();
  layout_->addWidget(backupWarning_);
  auto* splash = new Splash(this);
  connect(splash, &Splash::finished, this, &MainWindow::splashFinished);
  page_ = splash;
  layout_->addWidget(splash);
}

void MainWindow::setContext(AppContext& context) {
  context_ = &context;
  watchBackups();
  // If the splash ended first, splashFinished skipped the page swap, so it is done here.
  if (splashOver_) showIndexPage();
}

void MainWindow::watchBackups() {
  BackupService* backups = context_->backups();
  if (!backups) return;
  // Looked at again after every backup, and each minute (time alone makes
  // the last one too old).
  QPointer<MainWindow> self(this);
  // The QPointer turns a listener call that arrives after the window is gone into a no-op.
  backups->addFinishedListener([self] {
    if (self) self->showBackupState();
  });
  // The timer is parented to the window, so it stops and is deleted along with it.
  auto* minute = new QTimer(this);
  minute->setInterval(60 * 1000);
  connect(minute, &QTimer::timeout, this, &MainWindow::showBackupState);
  minute->start();
  showBackupState();
}

void MainWindow::showBackupState() {
  BackupService* backups = context_ ? context_->backups() : nullptr;
  // With no backup service the line stays hidden; with one, it shows only while overdue() holds at
  // the clock's current time.
  backupWarning_->setVisible(backups && backups->overdue(context_->clock().now()));
}

void MainWindow::splashFinished() {
  splashOver_ = true;
  if (context_) showIndexPage();
}

IndexPage* MainWindow::indexPage() const { return qobject_cast<IndexPage*>(page_.data()); }

void MainWindow::showIndexPage() {
  // The splash goes for good: nothing can lead back to it.
  QWidget* old = page_;
  page_ = new IndexPage(*context_, this);
  layout_->addWidget(page_);
  if (old) {
    old->hide();
    layout_->removeWidget(old);
    // This can run from the splash's finished signal, and deleting the splash at once would
    // destroy the sender while its signal is still being delivered.
    old->deleteLater();
  }
  page_->show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  bool open = false;
  try {
    // A failure to read the bill is logged and counted as no open bill, so the window closes
    // without asking.
    open = context_ && context_->data().openBill().hasOpenBill();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error reading the open bill: " << e.what();
  }
  if (open) {
    // The bill is kept for the next start either way; the question is
    // whether the cashier meant to leave it there.
    const auto answer = context_->dialogs().message(
        this, QMessageBox::Question, QStringLiteral("Quit"), QStringLiteral("A bill is still open. Quit anyway?"),
        QMessageBox::Yes | QMessageBox::No, QStringLiteral("The bill will be shown again when the program starts."));
    // Any answer other than Yes, including dismissing the dialog, keeps the window open.
    if (answer != QMessageBox::Yes) {
      event->ignore();
      return;
    }
  }
  QWidget::closeEvent(event);
}
