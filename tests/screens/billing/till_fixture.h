// A till on the offscreen platform over the application context of a test
// store, and the small steps the window tests take with it: products and
// customers in the store, scans typed as key events on the clock the test
// moves, banners shown in the window.
#pragma once

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "components/common/snack.h"
#include "db/app_data.h"
#include "screens/billing/billing.h"
#include "support/gui_context.h"

namespace tilltest {

inline Product product(const QString& name, const QString& barcode, double price, const QString& unit = "pc",
                       const QString& imageUrl = QString()) {
  Product p(name, barcode, price, 0.0, QString(), 10, imageUrl, std::nullopt);
  p.weightUnit = unit;
  return p;
}

struct Till {
  explicit Till(testsupport::GuiContextOptions options = {}) : g(std::move(options)) {}

  testsupport::GuiContext g;
  std::unique_ptr<QWidget> window;
  Billing* billing = nullptr;

  Product add(const Product& p) {
    g.await(g.data().products().saveProduct(p));
    return p;
  }
  CustomerModel addCustomer(const QString& name, const QString& phone, const QString& email,
                            const QString& address = QStringLiteral("Shop 4, Al Nahda")) {
    CustomerModel c(name, phone, email, address, QString(), CustomerType::individual, CustomerStatus::active);
    g.await(g.data().customers().saveCustomer(c));
    return c;
  }

  // Builds the till in a window of the program's minimum size and shows it.
  Billing* open() {
    window = std::make_unique<QWidget>();
    window->resize(1200, 700);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    billing = new Billing(g.context(), window.get());
    layout->addWidget(billing);
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) qWarning("till window not active");
    return billing;
  }

  // Where the keyboard sends keys now: the focus widget, else the active
  // window, else the till's window.
  QWidget* keyTarget() const {
    if (QWidget* f = QApplication::focusWidget()) return f;
    if (QWidget* a = QApplication::activeWindow()) return a;
    return window.get();
  }

  // Types a code as a scanner does: characters `gapMs` apart, then Enter.
  void scan(const QString& code, int gapMs = 5) {
    for (const QChar c : code) {
      g.clock().advance(gapMs);
      QTest::keyClick(keyTarget(), c.toLatin1());
    }
    g.clock().advance(gapMs);
    QTest::keyClick(keyTarget(), Qt::Key_Return);
  }

  // Types text as a person does: keys `gapMs` apart on the test clock.
  void type(QWidget* target, const QString& text, int gapMs = 150) {
    for (const QChar c : text) {
      g.clock().advance(gapMs);
      QTest::keyClick(target, c.toLatin1());
    }
  }
  void press(QWidget* target, Qt::Key key, int gapMs = 150) {
    g.clock().advance(gapMs);
    QTest::keyClick(target, key);
  }

  // The messages of the banners shown in the window now.
  QStringList banners() const {
    QStringList out;
    if (!window) return out;
    for (SnackBanner* b : window->findChildren<SnackBanner*>()) out << b->message();
    return out;
  }
};

}  // namespace tilltest
