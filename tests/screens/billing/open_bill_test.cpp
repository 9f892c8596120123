// The bill in progress outlives the till screen: a new till over the same
// store shows it, Clear asks before it empties it, a saved sale empties it,
// a stored bill that cannot be read is ignored, and quitting with a bill
// open asks first.
#include <QPushButton>
#include <QtTest>

#include "screens/billing/bill_items.h"
#include "screens/billing/comps/summary.h"
#include "screens/main/main_window.h"
#include "till_fixture.h"

using tilltest::product;
using tilltest::Till;

namespace {

// g_log collects every message handed to captureLog while that handler is installed; init clears
// it, so each test function starts from an empty log.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) { g_log << message; }

// The QVERIFY stops this helper and records a failure when the button is missing, hidden or
// disabled, so a click never lands on nothing unnoticed; otherwise the button is clicked at the
// centre of its own rect.
void tap(QAbstractButton* b) {
  QVERIFY(b && b->isVisible() && b->isEnabled());
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

// Each line becomes text of the form "id name x quantity", so two bills compare by id, name and
// quantity in order; a line with a quantity of 1.25 ends in "x 1.25".
QStringList describe(const std::vector<BillItemModel>& lines) {
  QStringList out;
  for (const auto& l : lines) out << QStringLiteral("%1 %2 x %3").arg(l.id, l.name).arg(l.quantity);
  return out;
}

// Looks for the raw "openBill" key in the main box rather than calling getOpenBill, so it tells
// whether anything at all is held, even a value the bill loader could not read.
bool storesOpenBill(Till& t) { return t.g.data().boxes().main->containsKey("openBill"); }

}  // namespace

class OpenBillTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Closing the test's windows must not end the test's application.
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
  void init() { g_log.clear(); }

  // The bill is built from three scans and one edited quantity before the window goes, so the till
  // built afterwards must keep both the merged Water count and the edited Tomatoes weight of 1.25.
  void aNewTillOverTheSameStoreShowsTheBill() {
    Till t;
    t.add(product("Tomatoes", "200", 10, "kg"));
    t.add(product("Water", "700", 1.5));
    Billing* b = t.open();
    t.scan("200");
    t.scan("700");
    t.scan("700");
    b->setLineQuantity(b->lines()[0].productId, 1.25);
    const QStringList before = describe(b->lines());
    QCOMPARE(before.size(), 2);
    // Only the window is dropped; t.g and its store remain, so the next open reads the same data.
    t.window.reset();

    // As after a restart: a till built afresh reads what the store holds.
    Billing* again = t.open();
    QCOMPARE(describe(again->lines()), before);
    QCOMPARE(again->billItems()->model()->rowCount(), 2);
    // Checkout is enabled on the restored lines, so the restored bill can go on to a sale.
    QVERIFY(again->summary()->checkoutButton()->isEnabled());
    // It goes on from there.
    t.scan("700");
    // Water stood at 2 before the window went; the third scan gives 3.0 only if it is added to the
    // restored line rather than put on a new one.
    QCOMPARE(again->lines()[1].quantity, 3.0);
    // The store follows every change on the screen, not only the state the screen started from.
    QCOMPARE(describe(t.g.data().openBill().getOpenBill()), describe(again->lines()));
  }

  void clearAsksAndNoKeepsTheBill() {
    Till t;
    t.add(product("Water", "700", 1.5));
    Billing* b = t.open();
    t.scan("700");
    // The answer is queued before the tap because the question is put while the click is being
    // handled.
    t.g.dialogs().messageAnswers.push_back(QMessageBox::No);
    tap(b->summary()->clearButton());
    QCOMPARE(t.g.dialogs().messages, QStringList{QStringLiteral("Remove every line from this bill?")});
    QCOMPARE(b->lines().size(), std::size_t(1));
    QVERIFY(storesOpenBill(t));

    t.g.dialogs().messageAnswers.push_back(QMessageBox::Yes);
    tap(b->summary()->clearButton());
    // Two questions in all: the second Clear asks again rather than reusing the earlier No.
    QCOMPARE(t.g.dialogs().messages.size(), 2);
    QVERIFY(b->lines().empty());
    // Yes removes the stored key as well as the lines, rather than storing an empty list.
    QVERIFY(!storesOpenBill(t));
    QCOMPARE(t.g.dialogs().unexpected, 0);
  }

  void aSavedSaleEmptiesTheStoredBill() {
    Till t;
    t.add(product("Water", "700", 1.5));
    Billing* b = t.open();
    t.scan("700");
    QVERIFY(storesOpenBill(t));
    // Makes the sale dialog active, presses F10 in it and returns whatever result F10 left; a
    // dialog that never becomes active is rejected, so no keys are sent to a window that cannot
    // take them.
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      d.activateWindow();
      if (!QTest::qWaitForWindowActive(&d)) return int(QDialog::Rejected);
      QTest::keyClick(&d, Qt::Key_F10);
      return d.result();
    });
    QTest::keyClick(t.keyTarget(), Qt::Key_F12);
    // The sale is stored asynchronously, so the checks wait until exactly one bill is held.
    t.g.waitFor([&] { return t.g.data().bills().allBills().size() == 1; });
    QVERIFY(b->lines().empty());
    QVERIFY(!storesOpenBill(t));
    t.window.reset();
    // A till built afresh over the same store finds nothing to restore.
    QVERIFY(t.open()->lines().empty());
  }

  // Shape 0 stores a bare text where a list of lines belongs; shape 1 stores a list whose one line
  // has a name, productId and price but no id.
  void anUnreadableStoredBillIsIgnored_data() {
    QTest::addColumn<int>("shape");
    QTest::newRow("a text") << 0;
    QTest::newRow("a line without its id") << 1;
  }
  void anUnreadableStoredBillIsIgnored() {
    QFETCH(int, shape);
    Till t;
    t.add(product("Water", "700", 1.5));
    norv::Value stored("[#0a1b2] Water");
    if (shape == 1) {
      norv::Map line;
      line.append("name", "Water");
      line.append("productId", "p1");
      line.append("price", 1.5);
      stored = norv::List{norv::Value(line)};
    }
    // Written straight into the box before the till opens, so only the loading path meets the bad
    // value.
    t.g.await(t.g.data().boxes().main->put("openBill", stored));
    // The handler is set only around open, so g_log holds just what loading reported; the default
    // handler comes back right after.
    qInstallMessageHandler(captureLog);
    Billing* b = t.open();
    qInstallMessageHandler(nullptr);
    QVERIFY(b->lines().empty());
    QVERIFY(b->billItems()->showsEmptyText());
    // The bad value is reported exactly once, under the fixed prefix.
    QCOMPARE(g_log.filter(QStringLiteral("Error loading the open bill: ")).size(), 1);
    // The first line added takes its place.
    t.scan("700");
    // One line, not two: the first scan replaces the unreadable value instead of being added to
    // it.
    QCOMPARE(t.g.data().openBill().getOpenBill().size(), std::size_t(1));
  }

  void quittingWithAnOpenBillAsks() {
    Till t;
    t.add(product("Water", "700", 1.5));
    MainWindow app(t.g.context());
    app.show();
    // With no stored bill, close succeeds and no question is put.
    QVERIFY(app.close());  // nothing open: no question
    QVERIFY(t.g.dialogs().messages.isEmpty());

    app.show();
    // The bill goes straight into the store rather than being scanned, so the next close has a
    // stored bill to ask about.
    t.g.await(t.g.data().openBill().saveOpenBill({BillItemModel::fromProduct(
        QStringLiteral("700"), QStringLiteral("Water"), QStringLiteral("p1"), QStringLiteral("pc"), 1.5, 1, 0.08)}));
    t.g.dialogs().messageAnswers.push_back(QMessageBox::No);
    // No refuses the close: close returns false and the window stays shown.
    QVERIFY(!app.close());
    QVERIFY(app.isVisible());
    QCOMPARE(t.g.dialogs().messages, QStringList{QStringLiteral("A bill is still open. Quit anyway?")});
    t.g.dialogs().messageAnswers.push_back(QMessageBox::Yes);
    QVERIFY(app.close());
    QVERIFY(!app.isVisible());
    // Kept for the next start.
    QCOMPARE(t.g.data().openBill().getOpenBill().size(), std::size_t(1));
  }
};

QTEST_MAIN(OpenBillTest)
#include "open_bill_test.moc"
