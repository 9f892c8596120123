#include "screens/main/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QIcon>
#include <QLocale>
#include <QVBoxLayout>

#include "components/common/assets.h"
#include "components/common/dialogs.h"
#include "db/app_data.h"
#include "screens/app_context.h"
#include "screens/main/index_page.h"
#include "screens/main/splash.h"
#include "screens/main/theme.h"

MainWindow::MainWindow(AppContext& context, QWidget* parent) : MainWindow(parent) { context_ = &context; }

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("mainWindow"));
  loadAssets();
  setWindowTitle(QStringLiteral("Tillvane"));
  setWindowIcon(QIcon(QStringLiteral(":/assets/images/app-icon.png")));
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) applyLightTheme(*app);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  setAutoFillBackground(true);

  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  auto* splash = new Splash(this);
  connect(splash, &Splash::finished, this, &MainWindow::splashFinished);
  page_ = splash;
  layout_->addWidget(splash);
}

void MainWindow::setContext(AppContext& context) {
  context_ = &context;
  if (splashOver_) showIndexPage();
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
    old->deleteLater();
  }
  page_->show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  bool open = false;
  try {
    open = context_ && context_->data().openBill().hasOpenBill();
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error reading the open bill: " << e.what();
  }
  if (open) {
    // The bill is kept for the next start either way; the question is
    // whether the cashier meant to leave it there.
    const auto answer = context_->dialogs().message(
        this, QMessageBox::Question, QStringLiteral("Quit"),
        QStringLiteral("A bill is still open. Quit anyway?"), QMessageBox::Yes | QMessageBox::No,
        QStringLiteral("The bill will be shown again when the program starts."));
    if (answer != QMessageBox::Yes) {
      event->ignore();
      return;
    }
  }
  QWidget::closeEvent(event);
}
