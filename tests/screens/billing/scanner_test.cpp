// The scanner at the till on the offscreen platform: the quantity dialog's
// steps and limit, scans made while the quantity field has the focus, the
// keys that end a code, and codes whose keys are stamped by the window
// system but handled late.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <cctype>
#include <functional>

#include "components/common/submit_button.h"
#include "screens/billing/barcode_listener.h"
#include "screens/billing/bill_items.h"
#include "screens/billing/products.h"
#include "screens/billing/dialogs/update_quantity.h"
#include "till_fixture.h"

using tilltest::product;
using tilltest::Till;

namespace {

const QString kMilk = QStringLiteral("6291041500213");

QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) { g_log << message; }

void tapCell(Billing* billing, int row, int column) {
  QTest::mouseClick(billing->billItems()->view()->viewport(), Qt::LeftButton, {},
                    billing->billItems()->cellRect(row, column).center());
}

// Types a code at scanner speed (5 ms a key on the test clock) into whatever
// has the focus, ended by `end`.
void scanEndedBy(Till& t, const QString& code, Qt::Key end, Qt::KeyboardModifiers modifiers = {}) {
  for (const QChar c : code) {
    t.g.clock().advance(5);
    QTest::keyClick(t.keyTarget(), c.toLatin1());
  }
  t.g.clock().advance(5);
  QTest::keyClick(t.keyTarget(), end, modifiers);
}

// Opens the quantity dialog of the bill's first line, makes it the active
// window and runs `body` with the quantity field focused; the dialog then
// ends with whatever result it has (Rejected while it is still open).
// Returns false when the field never got the focus.
bool withQuantityDialog(Till& t, const std::function<void(QDialog&, UpdateQuantityDialogWidget&)>& body) {
  bool focused = false;
  t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
    auto* w = d.findChild<UpdateQuantityDialogWidget*>();
    d.activateWindow();
    if (!w || !QTest::qWaitForWindowActive(&d)) return int(QDialog::Rejected);
    focused = QApplication::focusWidget() == w->field();
    if (focused) body(d, *w);
    return d.isVisible() ? int(QDialog::Rejected) : d.result();
  });
  tapCell(t.billing, 0, BillLinesTableModel::Qty);
  return focused;
}

// A key as the window system delivers it: a press stamped `stamp` and its
// release, posted to `to` to be handled when the event loop gets to them.
void postKey(QWidget* to, int key, const QString& text, quint64 stamp) {
  auto* press = new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text);
  press->setTimestamp(stamp);
  auto* release = new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text);
  release->setTimestamp(stamp + 2);
  QCoreApplication::postEvent(to, press);
  QCoreApplication::postEvent(to, release);
}
void postDigit(QWidget* to, QChar digit, quint64 stamp) {
  postKey(to, Qt::Key_0 + digit.digitValue(), QString(digit), stamp);
}

}  // namespace

class ScannerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { g_log.clear(); }

  void quantityStepsAreDecimalAndEnterUpdates_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("steps");  // presses of plus, or of minus when below zero
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("enter");
    QTest::newRow("2.3 minus") << "2.3" << -1 << "1.3" << int(Qt::Key_Return);
    QTest::newRow("2.3 minus twice") << "2.3" << -2 << "0.3" << int(Qt::Key_Return);
    QTest::newRow("2.3 plus") << "2.3" << 1 << "3.3" << int(Qt::Key_Return);
    QTest::newRow("0.07 minus twice, below zero") << "0.07" << -2 << "-1.93" << int(Qt::Key_Return);
    QTest::newRow("1.1 minus, keypad Enter") << "1.1" << -1 << "0.1" << int(Qt::Key_Enter);
    QTest::newRow("empty field plus") << "" << 1 << "1.0" << int(Qt::Key_Return);
  }
  void quantityStepsAreDecimalAndEnterUpdates() {
    QFETCH(QString, start);
    QFETCH(int, steps);
    QFETCH(QString, shown);
    QFETCH(int, enter);
    std::vector<double> updates;
    UpdateQuantityDialogWidget w([&](double q) { updates.push_back(q); }, QStringLiteral("kg"), 1.0);
    w.show();
    w.field()->setText(start);
    QPushButton* button = steps < 0 ? w.minusButton() : w.plusButton();
    for (int i = 0; i < std::abs(steps); ++i) QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(w.field()->text(), shown);
    QTest::keyClick(w.field(), Qt::Key(enter), enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // Enter means Update whatever the field holds, a number below zero too.
    QCOMPARE(updates, std::vector<double>{shown.toDouble()});
  }

  // A weighed line (a scale label of 2.300 kg of cheese at 42.00 a kg):
  // the dialog opens on 2.3, the steps move it by whole units as decimals,
  // and Enter puts exactly what the field shows on the line; at zero or
  // below the line goes.
  void stepsFromAWeighedQuantityThenEnter_data() {
    QTest::addColumn<int>("steps");  // presses of plus, or of minus when below zero
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("quantity");  // 0: the line is gone
    QTest::addColumn<double>("net");
    QTest::newRow("minus") << -1 << "1.3" << 1.3 << 54.6;
    QTest::newRow("minus twice") << -2 << "0.3" << 0.3 << 12.6;
    QTest::newRow("plus") << 1 << "3.3" << 3.3 << 138.6;
    QTest::newRow("plus twice") << 2 << "4.3" << 4.3 << 180.6;
    QTest::newRow("minus three times") << -3 << "-0.7" << 0.0 << 0.0;
  }
  void stepsFromAWeighedQuantityThenEnter() {
    QFETCH(int, steps);
    QFETCH(QString, shown);
    QFETCH(double, quantity);
    QFETCH(double, net);
    Till t;
    t.add(product("Cheese", "12345", 42, "kg"));
    Billing* b = t.open();
    t.scan("2212345023004");
    QCOMPARE(b->lines().size(), std::size_t(1));
    QCOMPARE(b->lines()[0].quantity, 2.3);
    QString opened, stepped;
    QVERIFY(withQuantityDialog(t, [&](QDialog&, UpdateQuantityDialogWidget& w) {
      opened = w.field()->text();
      QPushButton* button = steps < 0 ? w.minusButton() : w.plusButton();
      for (int i = 0; i < std::abs(steps); ++i) QTest::mouseClick(button, Qt::LeftButton);
      stepped = w.field()->text();
      t.press(w.field(), Qt::Key_Return);
    }));
    QCOMPARE(opened, QStringLiteral("2.3"));
    QCOMPARE(stepped, shown);
    if (quantity == 0.0) {
      QVERIFY(b->lines().empty());
    } else {
      QCOMPARE(b->lines().size(), std::size_t(1));
      QCOMPARE(b->lines()[0].quantity, quantity);
      QCOMPARE(b->lines()[0].lineNet.value_or(-1.0), net);
    }
    QVERIFY(t.banners().isEmpty());
  }

  void quantityAboveTheLimitIsRefusedAndTheDialogStays() {
    Till t;
    t.add(product("Apples", "400", 8, "kg"));
    Billing* b = t.open();
    t.scan("400");
    bool refusedByEnter = false;
    bool refusedByPlus = false;
    QString message;
    QVERIFY(withQuantityDialog(t, [&](QDialog& d, UpdateQuantityDialogWidget& w) {
      w.field()->selectAll();
      t.type(w.field(), "10000");
      t.press(w.field(), Qt::Key_Return);
      refusedByEnter = d.isVisible() && d.result() == 0 && w.errorLabel()->isVisible();
      message = w.errorLabel()->text();
      // Plus from the limit goes over it; Update refuses that as well.
      w.field()->setText(QStringLiteral("9999.0"));
      QTest::mouseClick(w.plusButton(), Qt::LeftButton);
      QTest::mouseClick(w.updateButton(), Qt::LeftButton, {}, w.updateButton()->faceRect().center());
      refusedByPlus = d.isVisible() && d.result() == 0 && w.errorLabel()->isVisible();
      // The limit itself is taken.
      w.field()->setText(QStringLiteral("9999"));
      t.press(w.field(), Qt::Key_Return);
    }));
    QVERIFY(refusedByEnter);
    QVERIFY(refusedByPlus);
    QCOMPARE(message, QStringLiteral("Quantity cannot be more than 9,999"));
    QCOMPARE(b->lines().at(0).quantity, 9999.0);
  }

  void scanWithTheQuantityDialogOpenAddsTheProductAndLeavesTheField_data() {
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier);
  }
  void scanWithTheQuantityDialogOpenAddsTheProductAndLeavesTheField() {
    QFETCH(int, end);
    QFETCH(int, modifiers);
    Till t;
    t.add(product("Apples", "400", 8, "kg"));
    t.add(product("Milk 1L", kMilk, 6.5));
    Billing* b = t.open();
    t.scan("400");
    QString fieldAfterScan, fieldLater;
    bool stillOpen = false;
    bool fieldKeptFocus = false;
    QVERIFY(withQuantityDialog(t, [&](QDialog& d, UpdateQuantityDialogWidget& w) {
      scanEndedBy(t, kMilk, Qt::Key(end), Qt::KeyboardModifiers(modifiers));
      fieldAfterScan = w.field()->text();
      stillOpen = d.isVisible() && d.result() == 0;
      fieldKeptFocus = QApplication::focusWidget() == w.field();
      // Nothing held back reaches the field later either.
      QTest::qWait(3 * Billing::kScanBufferMs);
      fieldLater = w.field()->text();
    }));
    QCOMPARE(fieldAfterScan, QStringLiteral("1.0"));
    QCOMPARE(fieldLater, QStringLiteral("1.0"));
    QVERIFY(stillOpen);
    QVERIFY(fieldKeptFocus);
    QCOMPARE(b->lines().size(), std::size_t(2));
    QCOMPARE(b->lines()[0].quantity, 1.0);
    QCOMPARE(b->lines()[1].barcode, kMilk);
    QVERIFY(t.banners().isEmpty());
  }

  void typingIntoTheQuantityFieldStillWorks_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<double>("quantity");
    QTest::newRow("slow keys, then Enter") << "slow" << 2.5;
    QTest::newRow("two quick keys and a quick Enter") << "quick" << 25.0;
    QTest::newRow("a key, then a click on Update at once") << "click" << 8.0;
    QTest::newRow("a key left alone, then Enter") << "pause" << 7.0;
    QTest::newRow("a key, then Backspace at once") << "backspace" << 6.0;
  }
  void typingIntoTheQuantityFieldStillWorks() {
    QFETCH(QString, how);
    QFETCH(double, quantity);
    Till t;
    t.add(product("Apples", "400", 8, "kg"));
    t.add(product("Five", "25", 1));  // a quick "25" Enter is no scan of it
    Billing* b = t.open();
    t.scan("400");
    QString shownBeforeEnter;
    QVERIFY(withQuantityDialog(t, [&](QDialog&, UpdateQuantityDialogWidget& w) {
      w.field()->selectAll();
      if (how == QLatin1String("slow")) {
        t.type(w.field(), "2.5", 150);
        t.press(w.field(), Qt::Key_Return, 150);
      } else if (how == QLatin1String("quick")) {
        t.type(w.field(), "25", 30);
        t.press(w.field(), Qt::Key_Return, 30);
      } else if (how == QLatin1String("click")) {
        t.type(w.field(), "8", 150);
        QTest::mouseClick(w.updateButton(), Qt::LeftButton, {}, w.updateButton()->faceRect().center());
      } else if (how == QLatin1String("pause")) {
        t.type(w.field(), "7", 150);
        // Shown once the buffer time has passed with no key after it.
        QTRY_COMPARE_WITH_TIMEOUT(w.field()->text(), QStringLiteral("7"), 2000);
        shownBeforeEnter = w.field()->text();
        t.press(w.field(), Qt::Key_Return, 150);
      } else {
        t.type(w.field(), "69", 150);
        t.press(w.field(), Qt::Key_Backspace, 20);
        t.press(w.field(), Qt::Key_Return, 20);
      }
    }));
    if (how == QLatin1String("pause")) QCOMPARE(shownBeforeEnter, QStringLiteral("7"));
    QCOMPARE(b->lines().size(), std::size_t(1));
    QCOMPARE(b->lines()[0].quantity, quantity);
    QVERIFY(t.banners().isEmpty());
  }

  void everyEndOfCodeEndsAScanAndTabKeepsTheFocus_data() {
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier);
  }
  void everyEndOfCodeEndsAScanAndTabKeepsTheFocus() {
    QFETCH(int, end);
    QFETCH(int, modifiers);
    Till t;
    t.add(product("Milk 1L", kMilk, 6.5));
    Billing* b = t.open();
    QWidget* focused = b->quickPick()->searchButton();
    focused->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), focused);
    qInstallMessageHandler(captureLog);
    scanEndedBy(t, kMilk, Qt::Key(end), Qt::KeyboardModifiers(modifiers));
    scanEndedBy(t, kMilk, Qt::Key(end), Qt::KeyboardModifiers(modifiers));
    qInstallMessageHandler(nullptr);
    QCOMPARE(g_log.filter(QStringLiteral("Scanned:")), QStringList(2, QStringLiteral("Scanned: ") + kMilk));
    QCOMPARE(b->lines().size(), std::size_t(1));
    QCOMPARE(b->lines()[0].quantity, 2.0);
    QCOMPARE(QApplication::focusWidget(), focused);
    if (end == Qt::Key_Tab) {
      // A person's Tab (nothing typed before it) still moves the focus.
      t.press(focused, Qt::Key_Tab, 500);
      QVERIFY(QApplication::focusWidget() != focused);
    }
  }

  void scanEndedByKeypadEnterInTheProductSearchAddsOnce() {
    Till t;
    t.add(product("Green apples", "9001", 8));
    Billing* b = t.open();
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      d.activateWindow();
      if (!QTest::qWaitForWindowActive(&d)) return int(QDialog::Accepted);
      // Typed into the search field, which then lists the product; the
      // keypad Enter must not also choose it.
      scanEndedBy(t, QStringLiteral("9001"), Qt::Key_Enter, Qt::KeypadModifier);
      return d.isVisible() ? int(QDialog::Rejected) : int(QDialog::Accepted);
    });
    QTest::mouseClick(b->quickPick()->searchButton(), Qt::LeftButton);
    QCOMPARE(t.g.dialogs().dialogTitles, QStringList{QStringLiteral("Select Product")});
    QCOMPARE(b->lines().size(), std::size_t(1));
    QCOMPARE(b->lines()[0].quantity, 1.0);
  }

  void shiftInsideACodeIsNoCharacter() {
    Till t;
    t.add(product("Coffee", "AB12", 30));
    Billing* b = t.open();
    for (const char c : {'A', 'B', '1', '2'}) {
      t.g.clock().advance(5);
      if (std::isalpha(c)) QTest::keyClick(t.keyTarget(), Qt::Key_Shift);
      t.g.clock().advance(1);
      QTest::keyClick(t.keyTarget(), c);
    }
    t.g.clock().advance(5);
    QTest::keyClick(t.keyTarget(), Qt::Key_Tab);
    QCOMPARE(b->lines().size(), std::size_t(1));
  }

  void aStalledEventLoopDoesNotSplitAScan_data() {
    QTest::addColumn<bool>("inQuantityField");
    QTest::newRow("focus on the till") << false;
    QTest::newRow("focus in the quantity field") << true;
  }
  void aStalledEventLoopDoesNotSplitAScan() {
    QFETCH(bool, inQuantityField);
    Till t;
    t.add(product("Apples", "400", 8, "kg"));
    t.add(product("Milk 1L", kMilk, 6.5));
    Billing* b = t.open();
    t.scan("400");
    qInstallMessageHandler(captureLog);
    QString fieldText;
    auto burst = [&](QWidget* target) {
      // The scanner types a key every 5 ms, as the window system stamps
      // them. The till handles the first six on time; then its event loop
      // is held up for 400 ms, during which the rest is typed and queued.
      quint64 stamp = 90'000'000;
      for (int i = 0; i < 6; ++i) postDigit(target, kMilk.at(i), stamp += 5);
      QCoreApplication::sendPostedEvents();
      t.g.clock().advance(400);
      // A timer that comes that late says the loop was held up: keys held
      // for the field stay held until the queue has been read.
      b->listener()->holdTimedOut();
      for (qsizetype i = 6; i < kMilk.size(); ++i) postDigit(target, kMilk.at(i), stamp += 5);
      postKey(target, Qt::Key_Return, QStringLiteral("\r"), stamp += 5);
      QCoreApplication::sendPostedEvents();
    };
    if (inQuantityField) {
      QVERIFY(withQuantityDialog(t, [&](QDialog&, UpdateQuantityDialogWidget& w) {
        burst(w.field());
        fieldText = w.field()->text();
      }));
      QCOMPARE(fieldText, QStringLiteral("1.0"));
    } else {
      burst(t.keyTarget());
    }
    qInstallMessageHandler(nullptr);
    QCOMPARE(g_log.filter(QStringLiteral("Scanned:")), QStringList{QStringLiteral("Scanned: ") + kMilk});
    QCOMPARE(b->lines().size(), std::size_t(2));
    QCOMPARE(b->lines()[1].barcode, kMilk);
    QVERIFY(t.banners().isEmpty());
  }

  void stampsFarApartDoNotJoinWhenHandledTogether() {
    Till t;
    t.add(product("Bread", "3", 4));
    t.add(product("Eggs", "123", 12));
    Billing* b = t.open();
    // Typed by hand, 150 ms a key, and handled in one go after a stall:
    // only the last key is pending when Enter comes.
    quint64 stamp = 50'000'000;
    for (const QChar c : QStringLiteral("123")) postDigit(t.keyTarget(), c, stamp += 150);
    postKey(t.keyTarget(), Qt::Key_Return, QStringLiteral("\r"), stamp += 20);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(b->lines().size(), std::size_t(1));
    QCOMPARE(b->lines()[0].name, QStringLiteral("Bread"));
  }
};

QTEST_MAIN(ScannerTest)
#include "scanner_test.moc"
