/*
 * Does the same root setup as the main window, but the context is fixed at construction. Because
 * of that, the splash's finished signal alone swaps in the main page, and there is no backup
 * warning line.
 */
#include "screens/main/my_app.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QVBoxLayout>

#include "components/common/assets.h"
#include "screens/main/index_page.h"
#include "screens/main/splash.h"
#include "screens/main/theme.h"

MyApp::MyApp(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("myApp"));
  loadAssets();
  setWindowTitle(QStringLiteral("Tillvane"));
  setWindowIcon(QIcon(QStringLiteral(":/assets/images/app-icon.png")));
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) applyLightTheme(*app);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  setAutoFillBackground(true);

  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  auto* splash = new Splash(this);
  connect(splash, &Splash::finished, this, &MyApp::showIndexPage);
  page_ = splash;
  layout_->addWidget(splash);
}

IndexPage* MyApp::indexPage() const { return qobject_cast<IndexPage*>(page_.data()); }

void MyApp::showIndexPage() {
  // The splash goes for good: nothing can lead back to it.
  QWidget* old = page_;
  // The new page is added before the splash is removed, so the column is never left empty.
  page_ = new IndexPage(context_, this);
  layout_->addWidget(page_);
  if (old) {
    old->hide();
    layout_->removeWidget(old);
    // Deferred because the swap runs inside the splash's own finished signal.
    old->deleteLater();
  }
  page_->show();
}
