// The till on the offscreen platform: scanning by key events, the bill
// table and totals, the customer panel, checkout with its saves, prints and
// failed writes, and the keyboard path of a whole sale.
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "components/common/snack.h"
#include "components/common/submit_button.h"
#include "receipt/receipt.h"
#include "screens/billing/barcode_listener.h"
#include "screens/billing/bill_items.h"
#include "screens/billing/comps/customer.h"
#include "screens/billing/comps/summary.h"
#include "screens/billing/products.h"
#include "screens/billing/dialogs/checkout.h"
#include "screens/billing/dialogs/update_quantity.h"
#include "screens/main/index_page.h"
#include "store/fault_file_system.h"
#include "till_fixture.h"
#include "utils/int.h"

using tilltest::product;
using tilltest::Till;

namespace {

// Collects the text of every message passed to captureLog. It is cleared in init before each test
// function and data row, so its counts cover one test only. Messages are gathered only while the
// handler is installed, between qInstallMessageHandler(captureLog) and
// qInstallMessageHandler(nullptr).
QStringList g_log;
// Ignores the message type and context and keeps only the text, so debug lines and warnings are
// counted alike, by their exact wording.
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) { g_log << message; }

// Returns the data store's bills by value. Saves land asynchronously, so tests call it again after
// waiting instead of keeping an earlier result.
std::vector<BillModel> storedBills(Till& t) { return t.g.data().bills().allBills(); }

// Fails the test if the button is null, hidden or disabled. A tap on a control the screen should
// not offer then fails rather than clicking nothing. On failure, QVERIFY returns before the click
// is sent.
void tap(QAbstractButton* b) {
  QVERIFY(b);
  QVERIFY(b->isVisible());
  QVERIFY(b->isEnabled());
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

// Clicks the centre of the cell that the bill table reports for this row and column. The click
// goes to the viewport because cellRect is in viewport coordinates, and that is where the table
// receives mouse presses.
void tapCell(Billing* billing, int row, int column) {
  QTableView* view = billing->billItems()->view();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, billing->billItems()->cellRect(row, column).center());
}

// The first CheckoutWidget inside the dialog, or null if there is none. Several callers
// dereference it without a check, so they assume the dialog is the checkout.
CheckoutWidget* checkoutOf(QDialog& d) { return d.findChild<CheckoutWidget*>(); }

// Looks up the row widget by object name and then the label named "amount" inside it. It gives an
// empty string if either is missing, so a later comparison fails instead of crashing.
QString amountOf(QDialog& d, const char* row) {
  auto* w = d.findChild<QWidget*>(QString::fromLatin1(row));
  auto* amount = w ? w->findChild<QLabel*>(QStringLiteral("amount")) : nullptr;
  return amount ? amount->text() : QString();
}

// The name of a row of the checkout dialog: its own label beside the amount.
QString rowNameOf(QDialog& d, const char* row) {
  auto* w = d.findChild<QWidget*>(QString::fromLatin1(row));
  // A missing row yields a marker naming that row, so a failed QCOMPARE shows which row was absent
  // rather than an empty string.
  if (!w) return QStringLiteral("<missing %1>").arg(QLatin1String(row));
  // Searches direct children only, so labels nested deeper in the row are not taken. The first
  // direct label not named "amount" is the row's name.
  for (QLabel* l : w->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (l->objectName() != QLatin1String("amount")) return l->text();
  // Empty when the row's only direct label is the amount.
  return QString();
}

}  // namespace

// Each private slot is one test case, and a slot with a _data twin runs once per row. Every case
// builds its own Till, so no store or window state carries from one case to the next.
class BillingTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs before each test function and each data row, so log counts never include an earlier
  // case's messages.
  void init() { g_log.clear(); }

  // The same code scanned three times must merge into one line of quantity 3, not three lines,
  // while every scan is still logged.
  void threeFastScansGiveOneLineOfThree() {
    Till t;
    t.add(product("Milk 1L", "6291041500213", 6.5));
    Billing* b = t.open();
    // Created before the scans so that it watches every model signal they cause. With QtTest
    // reporting, any inconsistent insert, change or reset fails this test.
    QAbstractItemModelTester tester(b->billItems()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Installed only around the scans, so the log holds just their messages.
    qInstallMessageHandler(captureLog);
    for (int i = 0; i < 3; ++i) t.scan("6291041500213");
    qInstallMessageHandler(nullptr);
    QCOMPARE(b->lines().size(), std::size_t(1));
    QCOMPARE(b->lines()[0].quantity, 3.0);
    QCOMPARE(b->billItems()->model()->rowCount(), 1);
    QVERIFY(!b->billItems()->showsEmptyText());
    // Three log lines for one bill line: each scan is logged even when it only raises an existing
    // line's quantity.
    QCOMPARE(g_log.count(QStringLiteral("Scanned: 6291041500213")), 3);
    QVERIFY(t.banners().isEmpty());
    // The usage count rises with a sale, not with the scans of a bill that
    // may yet be cleared.
    QTest::qWait(20);
    // Only one product exists, so at(0) is the milk. Its count stays 0 because no sale was saved.
    QCOMPARE(t.g.data().products().getMostUsedProducts().at(0).usageCount, qint64(0));
  }

  // Bread's code "3" is the last character of Eggs' code "123", so which product is added shows
  // how much of the typed text was pending when Enter came.
  void slowTypingArrivesAsTheLastCharacter() {
    Till t;
    t.add(product("Bread", "3", 4));
    t.add(product("Eggs", "123", 12));
    Billing* b = t.open();
    // Keys 150 ms apart, Enter soon after the last: only "3" is pending.
    t.type(t.keyTarget(), "123", 150);
    t.press(t.keyTarget(), Qt::Key_Return, 10);
    QCOMPARE(b->lines().size(), std::size_t(1));
    QCOMPARE(b->lines()[0].name, QStringLiteral("Bread"));
    // A key exactly at the window's end still joins; one past it does not.
    t.scan("123", 100);
    QCOMPARE(b->lines().size(), std::size_t(2));
    QCOMPARE(b->lines()[1].name, QStringLiteral("Eggs"));
  }

  // A code matching no product adds no line, leaves the empty text showing and raises exactly one
  // "Product not found" banner.
  void unknownCodeShowsProductNotFound() {
    Till t;
    t.add(product("Bread", "111", 4));
    Billing* b = t.open();
    t.scan("999");
    QVERIFY(b->lines().empty());
    QVERIFY(b->billItems()->showsEmptyText());
    QCOMPARE(t.banners(), QStringList{QStringLiteral("Product not found")});
  }

  // A product with an empty barcode is stored on purpose. If an Enter with nothing pending looked
  // up the empty code, it would add that product, and the empty-bill check below would fail.
  void emptyCodeDoesNothing() {
    Till t;
    t.add(product("Loose item", "", 1));  // a product whose barcode is empty
    Billing* b = t.open();
    qInstallMessageHandler(captureLog);
    // Half a second after the last key, so this lone Enter cannot join any earlier character.
    t.g.clock().advance(500);
    QTest::keyClick(t.keyTarget(), Qt::Key_Return);
    // Characters typed, then a pause: Enter finds nothing pending.
    t.scan("12", 5);
    t.g.clock().advance(500);
    // The second bare Enter comes 500 ms after the scan, so nothing is pending and no lookup or
    // banner follows.
    QTest::keyClick(t.keyTarget(), Qt::Key_Return);
    qInstallMessageHandler(nullptr);
    QVERIFY(b->lines().empty());
    // Exactly one banner: "12" is looked up and fails, and neither bare Enter causes a lookup.
    QCOMPARE(t.banners(), QStringList{QStringLiteral("Product not found")});  // for "12" only
    // Only one "Scanned:" line is logged, for "12". A bare Enter logs no scan.
    QCOMPARE(g_log.filter(QStringLiteral("Scanned:")), QStringList{QStringLiteral("Scanned: 12")});
  }

  // Keys are 5 ms apart, well inside the window. The keypad Enter must end "4" as Return would,
  // and the Shift between "4" and "2" must neither break the code nor add a character, so the
  // second code is "42".
  void keypadEnterEndsACodeAndControlKeysAreNoCharacters() {
    Till t;
    t.add(product("Rice", "42", 30));
    t.add(product("Salt", "4", 2));
    Billing* b = t.open();
    t.g.clock().advance(5);
    QTest::keyClick(t.keyTarget(), '4');
    t.g.clock().advance(5);
    // The keypad modifier makes this the keypad's Enter key rather than Return.
    QTest::keyClick(t.keyTarget(), Qt::Key_Enter, Qt::KeypadModifier);  // ends "4"
    t.g.clock().advance(5);
    QTest::keyClick(t.keyTarget(), '4');
    t.g.clock().advance(5);
    // A modifier key pressed alone. If it counted as a character or cleared the buffer, the second
    // code would not be "42".
    QTest::keyClick(t.keyTarget(), Qt::Key_Shift);
    t.g.clock().advance(5);
    QTest::keyClick(t.keyTarget(), '2');
    t.g.clock().advance(5);
    QTest::keyClick(t.keyTarget(), Qt::Key_Return);
    QCOMPARE(b->lines().size(), std::size_t(2));
    // Salt (code "4") comes first, then Rice (code "42"), in scan order.
    QCOMPARE(b->lines()[0].barcode, QStringLiteral("4"));
    QCOMPARE(b->lines()[1].barcode, QStringLiteral("42"));
  }

  // Deleting the billing screen must take its listener with it. A scan afterwards must find
  // nothing listening and leave no banner.
  void listenerStopsWhenTheTillGoes() {
    Till t;
    t.add(product("Rice", "42", 30));
    Billing* b = t.open();
    QVERIFY(b->listener()->isRunning());
    // A QPointer turns null when its QObject is destroyed, so it shows whether the listener is
    // gone without leaving a dangling pointer.
    QPointer<BarcodeListener> listener(b->listener());
    delete b;
    // Null here means the listener was destroyed along with the screen.
    QVERIFY(listener.isNull());
    // With the listener gone, the keys reach no handler, so no product lookup runs.
    t.scan("42");  // nothing is listening: no banner, no crash
    QVERIFY(t.banners().isEmpty());
  }

  // Scans 200, 201, 200 give two rows: tomatoes at quantity 2 and juice at 1. At the 5 % default,
  // the tomatoes row is 2 x 10 = 20, VAT 1 and total 21. The juice VAT of 7.5 x 0.05 = 0.375 shows
  // as "0.38".
  void tableShowsEveryColumnAndChangesRowsInPlace() {
    Till t;
    t.add(product("Tomatoes", "200", 10, "kg"));
    t.add(product("Orange juice fresh pressed 1L", "201", 7.5, "pc"));
    Billing* b = t.open();
    t.scan("200");
    t.scan("201");
    t.scan("200");
    BillLinesTableModel* m = b->billItems()->model();
    // Created after the scans, so it checks the model's state and the one later scan.
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Reads any role of a cell as text, with the display role by default.
    auto cell = [m](int r, int c, int role = Qt::DisplayRole) { return m->data(m->index(r, c), role).toString(); };
    QCOMPARE(m->headerData(BillLinesTableModel::Vat, Qt::Horizontal).toString(), QStringLiteral("VAT"));
    QCOMPARE(cell(0, BillLinesTableModel::Sl), QStringLiteral("1"));
    QCOMPARE(cell(1, BillLinesTableModel::Sl), QStringLiteral("2"));
    QCOMPARE(cell(0, BillLinesTableModel::Barcode), QStringLiteral("200"));
    QCOMPARE(cell(0, BillLinesTableModel::Qty), QStringLiteral("2"));
    // The suffix role carries the text shown after the number: the unit after a quantity, " x 2"
    // after a price, and the currency after a total. The VAT cell has none.
    QCOMPARE(cell(0, BillLinesTableModel::Qty, BillLinesTableModel::SuffixRole), QStringLiteral(" kg"));
    QCOMPARE(cell(0, BillLinesTableModel::Price), QStringLiteral("10"));
    QCOMPARE(cell(0, BillLinesTableModel::Price, BillLinesTableModel::SuffixRole), QStringLiteral(" x 2"));
    // The VAT of the whole line, worked out on its amount.
    QCOMPARE(cell(0, BillLinesTableModel::Vat), QStringLiteral("1"));
    QCOMPARE(cell(0, BillLinesTableModel::Vat, BillLinesTableModel::SuffixRole), QString());
    QCOMPARE(cell(0, BillLinesTableModel::Total), QStringLiteral("21"));
    QCOMPARE(cell(0, BillLinesTableModel::Total, BillLinesTableModel::SuffixRole), QStringLiteral(" AED"));
    QCOMPARE(cell(1, BillLinesTableModel::Vat), QStringLiteral("0.38"));
    // Every second row is tinted.
    QVERIFY(!m->data(m->index(0, 0), Qt::BackgroundRole).isValid());
    QVERIFY(m->data(m->index(1, 0), Qt::BackgroundRole).isValid());

    // A scan of a product already on the bill changes its row only.
    QSignalSpy reset(m, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(m, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    t.scan("201");
    QCOMPARE(reset.count(), 0);
    QCOMPARE(inserted.count(), 0);
    // No reset and no insert, but one dataChanged at row 1: the juice row is updated in place.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
  }

  // Checkout and Clear start disabled on an empty bill. Each tap on the action cell removes that
  // row, and Clear removes everything after a confirmation.
  void deleteButtonAndClearEmptyTheBill() {
    Till t;
    t.add(product("Tea", "300", 9));
    t.add(product("Sugar", "301", 5));
    Billing* b = t.open();
    QVERIFY(!b->summary()->checkoutButton()->isEnabled());
    QVERIFY(!b->summary()->clearButton()->isEnabled());
    t.scan("300");
    t.scan("301");
    QVERIFY(b->summary()->clearButton()->isEnabled());
    // The action cell of row 0 deletes the tea, leaving the sugar.
    tapCell(b, 0, BillLinesTableModel::Action);
    QCOMPARE(b->lines().size(), std::size_t(1));
    QCOMPARE(b->lines()[0].name, QStringLiteral("Sugar"));
    // The remaining row's first column reads "1" again, so numbering follows the rows that are
    // left.
    QCOMPARE(b->billItems()->model()->data(b->billItems()->model()->index(0, 0)).toString(), QStringLiteral("1"));
    tapCell(b, 0, BillLinesTableModel::Action);
    QVERIFY(b->lines().empty());
    // After the last row goes, the empty text shows again.
    QVERIFY(b->billItems()->showsEmptyText());
    t.scan("300");
    // Queued before the tap because the confirmation opens during the click and takes the first
    // queued answer.
    t.g.dialogs().messageAnswers.push_back(QMessageBox::Yes);  // "Clear" asks first
    tap(b->summary()->clearButton());
    QVERIFY(b->lines().empty());
    // An emptied bill disables Checkout again.
    QVERIFY(!b->summary()->checkoutButton()->isEnabled());
  }

  // A tap on the quantity cell opens the Update Quantity dialog. The queued answer runs while the
  // dialog is shown and returns its result, because the dialog accepts itself on Return.
  void quantityCellOpensTheDialog() {
    Till t;
    t.add(product("Apples", "400", 8, "kg"));
    t.add(product("Pears", "401", 9, "kg"));
    Billing* b = t.open();
    t.scan("400");
    t.scan("401");
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* w = d.findChild<UpdateQuantityDialogWidget*>();
      if (!w) return int(QDialog::Rejected);
      // Selecting all first makes the typed text replace the current quantity rather than extend
      // it.
      w->field()->selectAll();
      t.type(w->field(), "2.5");
      t.press(w->field(), Qt::Key_Return);  // ends no code: nothing is pending
      return d.result();
    });
    tapCell(b, 0, BillLinesTableModel::Qty);
    QCOMPARE(t.g.dialogs().dialogTitles, QStringList{QStringLiteral("Update Quantity")});
    // Row 0 is the apples, now at 2.5 kg.
    QCOMPARE(b->lines()[0].quantity, 2.5);
    // Minus down to 0.0, then Update: the line goes, the other stays.
    t.g.dialogs().dialogAnswers.push_back([](QDialog& d) {
      auto* w = d.findChild<UpdateQuantityDialogWidget*>();
      if (!w) return int(QDialog::Rejected);
      w->field()->setText(QStringLiteral("1.0"));
      QTest::mouseClick(w->minusButton(), Qt::LeftButton);
      // The minus button must step 1.0 down to 0.0. If it does not, the dialog is rejected, both
      // lines remain, and the size check below fails.
      if (w->field()->text() != QStringLiteral("0.0")) return int(QDialog::Rejected);
      // Clicks the centre of the button's face rectangle, which is the part the button draws.
      QTest::mouseClick(w->updateButton(), Qt::LeftButton, {}, w->updateButton()->faceRect().center());
      return d.result();
    });
    tapCell(b, 0, BillLinesTableModel::Qty);
    // A quantity of 0 removes the line, and only the pears remain.
    QCOMPARE(b->lines().size(), std::size_t(1));
    QCOMPARE(b->lines()[0].name, QStringLiteral("Pears"));
    QVERIFY(t.banners().isEmpty());  // the Enter in the dialog was no scan
  }

  // The product is deleted from the store after it was scanned. A later quantity change looks it
  // up, finds nothing, keeps the old quantity of 1 and raises a banner.
  void quantityOfADeletedProductShowsProductNotFound() {
    Till t;
    const Product p = t.add(product("Melon", "500", 12));
    Billing* b = t.open();
    t.scan("500");
    // Waits for the deletion by the product's key in the products box to finish, so the next
    // lookup cannot see the product.
    t.g.await(t.g.data().boxes().products->deleteKey(norv::Key(p.id.toStdString())));
    b->setLineQuantity(p.id, 4);
    QCOMPARE(b->lines()[0].quantity, 1.0);
    QCOMPARE(t.banners(), QStringList{QStringLiteral("Product not found")});
  }

  // Prices include 7.5 % GST. Cheese costs 21.50 and two olives cost 26.90, so the customer pays
  // 48.40. The tax shown is the part of those prices that is tax.
  void summaryShowsTheFiguresTheCustomerPays() {
    Till t;
    QVERIFY(t.g.data().taxConfigs().taxCalculationMethod(QStringLiteral("inclusive")));
    QVERIFY(t.g.data().taxConfigs().defaultTaxRate(7.5));
    QVERIFY(t.g.data().taxConfigs().taxLabel(QStringLiteral("GST")));
    t.add(product("Cheese", "600", 21.5));
    t.add(product("Olives", "601", 13.45));
    Billing* b = t.open();
    t.scan("600");
    t.scan("601");
    t.scan("601");
    // The expected figures come from the same lines, so the panel must show exactly these numbers
    // to two decimals.
    const BillFigures f = figuresOf(b->lines());
    QCOMPARE(b->summary()->subtotalText(), QString::number(f.subtotal, 'f', 2));
    QCOMPARE(b->summary()->taxText(), QString::number(f.tax, 'f', 2));
    QCOMPARE(b->summary()->grandTotalText(), QString::number(f.total, 'f', 2));
    // The label takes its name from the tax label setting and its rate from the default rate.
    QCOMPARE(b->summary()->taxLabelText(), QStringLiteral("GST (7.5%): "));
    // Inclusive prices: what the customer pays is the shelf prices.
    QCOMPARE(b->summary()->grandTotalText(), QStringLiteral("48.40"));
    // VAT taken out of each line: 21.50 holds 1.50, 2 x 13.45 = 26.90 holds 1.88.
    QCOMPARE(b->summary()->taxText(), QStringLiteral("3.38"));

    // The checkout dialog shows the same figures.
    QString dialogTotal;
    // Only reads the total row's amount and rejects, so nothing is saved.
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* total = d.findChild<QWidget*>(QStringLiteral("checkoutTotal"));
      auto* amount = total ? total->findChild<QLabel*>(QStringLiteral("amount")) : nullptr;
      if (amount) dialogTotal = amount->text();
      return int(QDialog::Rejected);
    });
    tap(b->summary()->checkoutButton());
    QCOMPARE(dialogTotal, QStringLiteral("48.40"));
  }

  // The panel follows the store's current customer. QTRY is needed because the panel updates
  // asynchronously after the key changes.
  void customerPanelFollowsTheStoredKey() {
    Till t;
    const CustomerModel c = t.addCustomer("Aisha Rahman", "+971501234567", "aisha@example.com");
    Billing* b = t.open();
    BillCustomer* panel = b->customerPanel();
    QVERIFY(!panel->hasCustomer());
    QVERIFY(panel->selectButton()->isVisible());
    t.g.await(t.g.data().customers().setCurrentCustomer(c.id));
    QTRY_VERIFY(panel->hasCustomer());
    QCOMPARE(panel->nameLabel()->text(), QStringLiteral("Aisha Rahman"));
    QCOMPARE(panel->phoneLabel()->text(), QStringLiteral("+971501234567"));
    // The address shown is none of the three values passed to addCustomer, so the panel reads the
    // full stored customer record.
    QCOMPARE(panel->addressLabel()->text(), QStringLiteral("Shop 4, Al Nahda"));
    QVERIFY(panel->changeButton()->isVisible());
    QVERIFY(!panel->selectButton()->isVisible());
    // An id that names no customer counts as none.
    t.g.await(t.g.data().customers().setCurrentCustomer(QStringLiteral("nobody")));
    // An unknown id clears the panel back to no customer.
    QTRY_VERIFY(!panel->hasCustomer());
  }

  // The search text is in capitals and contains "@", which neither customer's name has. So the
  // match comes from the email, ignoring case, and picks only the second customer.
  void customerChosenInTheSearchBecomesCurrent() {
    Till t;
    t.addCustomer("Omar Khalid", "0501112222", "omar@example.com");
    const CustomerModel sara = t.addCustomer("Sara Ali", "0503334444", "sara@example.com");
    Billing* b = t.open();
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* edit = d.findChild<QLineEdit*>(QStringLiteral("searchEdit"));
      if (!edit) return int(QDialog::Rejected);
      t.type(edit, "SARA@");
      // Return in the search field chooses the match and closes the dialog with its result.
      t.press(edit, Qt::Key_Return);
      return d.result();
    });
    tap(b->customerPanel()->selectButton());
    QCOMPARE(t.g.dialogs().dialogTitles, QStringList{QStringLiteral("Select Customer")});
    // The choice becomes current asynchronously, so the panel is polled.
    QTRY_VERIFY(b->customerPanel()->hasCustomer());
    QCOMPARE(b->customerPanel()->nameLabel()->text(), sara.fullName);
  }

  // Cancel must leave the lines, the current customer and the next invoice number as they were,
  // and store no bill.
  void cancelKeepsEverything() {
    Till t;
    t.add(product("Water", "700", 1.5));
    const CustomerModel c = t.addCustomer("Omar Khalid", "0501112222", "omar@example.com");
    t.g.await(t.g.data().customers().setCurrentCustomer(c.id));
    Billing* b = t.open();
    t.scan("700");
    // Read before checkout, so the comparison below shows that a cancelled checkout uses up no
    // number.
    const QString next = t.g.data().invoiceConfigs().getCurrentInvoiceNumber();
    t.g.dialogs().dialogAnswers.push_back([](QDialog& d) {
      QTest::mouseClick(checkoutOf(d)->cancelButton(), Qt::LeftButton);
      return d.result();
    });
    tap(b->summary()->checkoutButton());
    QCOMPARE(t.g.dialogs().dialogTitles, QStringList{QStringLiteral("Checkout")});
    QCOMPARE(b->lines().size(), std::size_t(1));
    QVERIFY(b->customerPanel()->hasCustomer());
    QCOMPARE(t.g.data().invoiceConfigs().getCurrentInvoiceNumber(), next);
    QVERIFY(storedBills(t).empty());
  }

  void twoSavesGiveConsecutiveNumbersAndForgetTheCustomer() {
    Till t;
    t.add(product("Water", "700", 1.5));
    t.add(product("Dates 500g", "701", 18));
    const CustomerModel c = t.addCustomer("Omar Khalid", "0501112222", "omar@example.com");
    t.g.await(t.g.data().customers().setCurrentCustomer(c.id));
    Billing* b = t.open();
    // Clicks Save and returns the dialog's own result, because a successful save closes the
    // dialog.
    auto save = [](QDialog& d) {
      QTest::mouseClick(checkoutOf(d)->saveButton(), Qt::LeftButton);
      return d.result();
    };
    t.scan("700");
    t.scan("701");
    t.g.dialogs().dialogAnswers.push_back(save);
    tap(b->summary()->checkoutButton());
    // The till empties as soon as the dialog closes, before the save is written.
    QVERIFY(b->lines().empty());
    // The current customer is cleared asynchronously after a save.
    QTRY_VERIFY(!b->customerPanel()->hasCustomer());
    t.scan("701");
    t.g.dialogs().dialogAnswers.push_back(save);
    tap(b->summary()->checkoutButton());
    QVERIFY(b->lines().empty());
    // Both saves are written asynchronously, so the test waits until both are stored.
    t.g.waitFor([&] { return storedBills(t).size() == 2; });
    std::vector<BillModel> bills = storedBills(t);
    // Sorted by bill number because storage order is not relied on. String order equals numeric
    // order here because both numbers have four digits.
    std::sort(bills.begin(), bills.end(), [](auto& x, auto& y) { return x.billNo < y.billNo; });
    QCOMPARE(bills[0].billNo, QStringLiteral("INV-1000"));
    QCOMPARE(bills[1].billNo, QStringLiteral("INV-1001"));
    QCOMPARE(bills[0].items.size(), std::size_t(2));
    // The first bill keeps the customer who was current at its save.
    QCOMPARE(bills[0].customerId.value_or(QString()), c.id);
    QCOMPARE(bills[0].customerName.value_or(QString()), QStringLiteral("Omar Khalid"));
    // No customer on the second: none stored.
    QVERIFY(!bills[1].customerId.has_value());
    QVERIFY(!bills[1].customerName.has_value());
    QVERIFY(t.banners().isEmpty());
  }

  // A scan while checkout is open must add to the till and update the open dialog. Its Enter must
  // neither press a dialog button nor type into the amount received. The dialog total goes from
  // 1.50 + 0.08 = 1.58 to 3.00 + 0.15 = 3.15.
  void scanWhileCheckoutIsOpenShowsInTheDialog() {
    Till t;
    t.add(product("Water", "6291041500213", 1.5));
    Billing* b = t.open();
    t.scan("6291041500213");
    QString totalBefore, totalAfter;
    bool stillOpen = false;
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      d.activateWindow();
      // If the dialog cannot be made active, the answer returns without scanning. stillOpen then
      // stays false and the check below fails.
      if (!QTest::qWaitForWindowActive(&d)) return int(QDialog::Accepted);
      totalBefore = amountOf(d, "checkoutTotal");
      t.scan("6291041500213");  // its Enter presses nothing in the dialog
      // True only if the scan's Enter neither closed the dialog nor saved a bill.
      stillOpen = d.isVisible() && d.result() == 0 && storedBills(t).empty();
      // The total refreshes asynchronously, so this waits up to two seconds. A timeout only warns
      // here, and the comparison below reports the value.
      if (!QTest::qWaitFor([&] { return amountOf(d, "checkoutTotal") != totalBefore; }, 2000))
        qWarning("the dialog's total did not change");
      totalAfter = amountOf(d, "checkoutTotal");
      // The scan's digits never reached the amount received.
      if (!checkoutOf(d)->receivedField()->text().isEmpty()) totalAfter = QStringLiteral("typed into the field");
      // F10 saves from within the dialog, and the saved bill then holds both scans.
      QTest::keyClick(&d, Qt::Key_F10);
      return d.result();
    });
    tap(b->summary()->checkoutButton());
    QVERIFY(stillOpen);
    // 1.50 + VAT 0.08, then 3.00 + VAT 0.15: the dialog follows the till,
    // and the bill holds what it showed.
    QCOMPARE(totalBefore, QStringLiteral("1.58"));
    QCOMPARE(totalAfter, QStringLiteral("3.15"));
    t.g.waitFor([&] { return storedBills(t).size() == 1; });
    QCOMPARE(storedBills(t)[0].items.at(0).quantity, 2.0);
    // The stored total equals the total the dialog showed last.
    QCOMPARE(storedBills(t)[0].figures().total, 3.15);
    QVERIFY(b->lines().empty());
  }

  // Payment at checkout: what is typed or chosen in the dialog, and what the
  // stored bill then says. Two lines of 18.00 at 5 %: 37.80.
  void checkoutTakesThePayment_data() {
    // 0 leaves the default cash method. Otherwise it is the key pressed in the dialog to choose
    // another method.
    QTest::addColumn<int>("methodKey");  // 0: leave cash
    QTest::addColumn<QString>("received");
    QTest::addColumn<bool>("withCustomer");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("method");
    QTest::addColumn<double>("paid");
    // -1 stands for no value stored and is compared through value_or(-1.0).
    QTest::addColumn<double>("receivedStored");  // -1: none stored
    QTest::addColumn<double>("change");          // -1: none stored
    QTest::addColumn<QString>("changeShown");
    QTest::addColumn<int>("status");
    // The status enum is stored as an int so that the test data can hold it.
    const int paid = int(BillModel::PaymentStatus::paid);
    const int partial = int(BillModel::PaymentStatus::partial);
    const int unpaid = int(BillModel::PaymentStatus::unpaid);
    // An empty amount received means exact cash: the amount received is stored as the total, and
    // the change is 0.
    QTest::newRow("exact cash") << 0 << "" << false << true << "cash" << 37.8 << 37.8 << 0.0 << "0.00" << paid;
    // 50.00 - 37.80 = 12.20, shown before saving and stored as change.
    QTest::newRow("change from 50") << 0 << "50" << false << true << "cash" << 37.8 << 50.0 << 12.2 << "12.20" << paid;
    // Card stores no amount received and no change.
    QTest::newRow("card") << int(Qt::Key_F6) << "" << false << true << "card" << 37.8 << -1.0 << -1.0 << "0.00" << paid;
    QTest::newRow("online") << int(Qt::Key_F7) << "" << false << true << "online" << 37.8 << -1.0 << -1.0 << "0.00"
                            << paid;
    // Cash of 20 against 37.80 with no customer is refused. The dialog stays open with a message,
    // and nothing is stored.
    QTest::newRow("short cash refused") << 0 << "20" << false << false << "" << 0.0 << -1.0 << -1.0 << "0.00" << 0;
    // With a customer, 20 of 37.80 is taken and the rest is left on account, so the status is
    // partial.
    QTest::newRow("partly on account") << 0 << "20" << true << true << "cash" << 20.0 << 20.0 << 0.0 << "0.00"
                                       << partial;
    // Nothing received with a customer gives a paid amount of 0 and unpaid status.
    QTest::newRow("unpaid on account") << 0 << "0" << true << true << "cash" << 0.0 << 0.0 << 0.0 << "0.00" << unpaid;
  }

  void checkoutTakesThePayment() {
    QFETCH(int, methodKey);
    QFETCH(QString, received);
    QFETCH(bool, withCustomer);
    QFETCH(bool, saved);
    QFETCH(QString, method);
    QFETCH(double, paid);
    QFETCH(double, receivedStored);
    QFETCH(double, change);
    QFETCH(QString, changeShown);
    QFETCH(int, status);
    Till t;
    t.add(product("Dates 500g", "701", 18));
    if (withCustomer) {
      const CustomerModel c = t.addCustomer("Omar Khalid", "0501112222", "omar@example.com");
      t.g.await(t.g.data().customers().setCurrentCustomer(c.id));
    }
    Billing* b = t.open();
    t.scan("701");
    t.scan("701");
    QString shownChange, message;
    bool openAfterSave = false;
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      d.activateWindow();
      if (!QTest::qWaitForWindowActive(&d)) return int(QDialog::Accepted);
      CheckoutWidget* w = checkoutOf(d);
      // F6 chooses card and F7 online. Rows with 0 press nothing.
      if (methodKey) QTest::keyClick(&d, Qt::Key(methodKey));
      // Digits typed at once go to the amount received.
      if (!received.isEmpty()) {
        // Types into whatever holds focus, so this relies on the amount received having focus when
        // the dialog opens.
        t.type(QApplication::focusWidget(), received);
        // Keys typed into a money field reach it once no scan follows them.
        if (!QTest::qWaitFor([&] { return w->receivedField()->text() == received; }, 2000))
          qWarning("the amount typed did not reach the field");
      }
      // The change is read before saving, while the dialog still shows it.
      shownChange = w->changeLabel()->text();
      QTest::keyClick(&d, Qt::Key_F10);
      // Still visible with no result means the save was refused.
      openAfterSave = d.isVisible() && d.result() == 0;
      message = w->messageLabel()->text();
      // A refused dialog is rejected here so that its exec ends. Otherwise the dialog's own result
      // is returned.
      return openAfterSave ? int(QDialog::Rejected) : d.result();
    });
    // F12 on the till opens the checkout, as the Checkout button does.
    QTest::keyClick(t.keyTarget(), Qt::Key_F12);
    QCOMPARE(shownChange, changeShown);
    if (!saved) {
      QVERIFY(openAfterSave);
      QCOMPARE(message, QStringLiteral("Amount received is less than the total"));
      // Gives any asynchronous write time to land, so "nothing stored" is not read too early.
      QTest::qWait(20);
      QVERIFY(storedBills(t).empty());
      QCOMPARE(b->lines().size(), std::size_t(1));
      return;
    }
    QVERIFY(!openAfterSave);
    t.g.waitFor([&] { return storedBills(t).size() == 1; });
    const BillModel bill = storedBills(t)[0];
    QCOMPARE(bill.figures().total, 37.8);
    QCOMPARE(toName(bill.paymentMethod), method);
    QCOMPARE(bill.paidAmount, paid);
    // value_or(-1.0) lets rows with -1 check that no value was stored.
    QCOMPARE(bill.amountReceived.value_or(-1.0), receivedStored);
    QCOMPARE(bill.changeGiven.value_or(-1.0), change);
    QCOMPARE(int(bill.paymentStatus()), status);
  }

  // The pricing switches decide which price and discount controls the till
  // and the checkout offer; a discounted sale stores VAT on the discounted
  // amounts.
  void discountsFollowThePricingSwitches() {
    // Manual price change is switched on, so a tap on a price cell opens the price dialog.
    Till t;
    QVERIFY(t.g.data().priceDiscountConfigs().allowManualPriceChange(true));
    t.add(product("Dates 500g", "701", 20));
    t.add(product("Water", "700", 2));
    Billing* b = t.open();
    t.scan("701");
    t.scan("700");
    // A tap on the price: a new price for the water, 10 % off the dates.
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* price = d.findChild<QLineEdit*>(QStringLiteral("linePrice"));
      auto* discount = d.findChild<QLineEdit*>(QStringLiteral("lineDiscount"));
      if (!price || !discount) return int(QDialog::Rejected);
      // The second discount kind makes 10 mean 10 % off: 2.00 off the dates' 20.00.
      d.findChild<QComboBox*>(QStringLiteral("lineDiscountKind"))->setCurrentIndex(1);
      discount->setText(QStringLiteral("10"));
      QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("applyLinePrice")), Qt::LeftButton);
      return d.result();
    });
    // Row 0 is the dates, the first product scanned.
    tapCell(b, 0, BillLinesTableModel::Price);
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* price = d.findChild<QLineEdit*>(QStringLiteral("linePrice"));
      if (!price) return int(QDialog::Rejected);
      price->setText(QStringLiteral("1.50"));
      QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("applyLinePrice")), Qt::LeftButton);
      return d.result();
    });
    // Row 1 is the water, repriced from 2.00 to 1.50 with no discount.
    tapCell(b, 1, BillLinesTableModel::Price);
    // Two price dialogs have opened so far.
    QCOMPARE(t.g.dialogs().dialogTitles.size(), 2);
    // 18.00 + 0.90 and 1.50 + 0.08, in the rows as in the totals.
    BillLinesTableModel* m = b->billItems()->model();
    // 20 - 2 = 18.00 plus VAT 0.90, shown as "18.9".
    QCOMPARE(m->data(m->index(0, BillLinesTableModel::Total)).toString(), QStringLiteral("18.9"));
    QCOMPARE(m->data(m->index(0, BillLinesTableModel::Price), BillLinesTableModel::SuffixRole).toString(),
             QStringLiteral(" x 1 - 2"));
    QCOMPARE(m->data(m->index(1, BillLinesTableModel::Total)).toString(), QStringLiteral("1.58"));
    // The discount shown is the dates' 2.00 only. A changed price is not a discount.
    QCOMPARE(b->summary()->discountText(), QStringLiteral("2.00"));
    // 18.90 + 1.58 = 20.48.
    QCOMPARE(b->summary()->grandTotalText(), QStringLiteral("20.48"));

    // 5 AED off the bill at checkout, shared by the lines' amounts.
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      CheckoutWidget* w = checkoutOf(d);
      // Without a discount field, the dialog is rejected and waitFor below does not see a stored
      // bill.
      if (!w->discountField()) return int(QDialog::Rejected);
      w->discountField()->setText(QStringLiteral("5"));
      QTest::mouseClick(w->saveButton(), Qt::LeftButton);
      return d.result();
    });
    tap(b->summary()->checkoutButton());
    t.g.waitFor([&] { return storedBills(t).size() == 1; });
    const BillModel bill = storedBills(t)[0];
    // The bill-level discount is stored on its own field, apart from the line discounts.
    QCOMPARE(bill.discountOverall, 5.0);
    // Shares 4.62 and 0.38 (the last fils to the larger remainder): VAT 0.67
    // and 0.06 on 13.38 and 1.12.
    const BillFigures f = bill.figures();
    // The subtotal is 20.00 + 1.50 = 21.50. The discount is the line's 2.00 plus the bill's 5.00.
    // The total is 21.50 - 7.00 + 0.73 = 15.23.
    QCOMPARE(f.subtotal, 21.5);
    QCOMPARE(f.discount, 7.0);
    QCOMPARE(f.tax, 0.73);
    QCOMPARE(f.total, 15.23);
    // The water's new price is stored on the line and flagged as changed.
    QCOMPARE(bill.items[1].unitPrice.value_or(0), 1.5);
    QVERIFY(bill.items[1].priceChanged);

    // With the switches off, neither control is offered.
    QVERIFY(t.g.data().priceDiscountConfigs().allowManualPriceChange(false));
    QVERIFY(t.g.data().priceDiscountConfigs().enableProductLevelDiscounts(false));
    QVERIFY(t.g.data().priceDiscountConfigs().enableInvoiceLevelDiscounts(false));
    // Destroys the till window so that the screen opened next is built under the new switches.
    t.window.reset();
    b = t.open();
    t.scan("701");
    tapCell(b, 0, BillLinesTableModel::Price);
    // Still three dialogs (the two price dialogs and one checkout), so this tap on the price
    // opened nothing.
    QCOMPARE(t.g.dialogs().dialogTitles.size(), 3);  // no price dialog opened
    bool hasDiscountField = true;
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      hasDiscountField = checkoutOf(d)->discountField() != nullptr;
      return int(QDialog::Rejected);
    });
    tap(b->summary()->checkoutButton());
    // With bill-level discounts off, the checkout has no discount field.
    QVERIFY(!hasDiscountField);
  }

  // Tax switched off on the tax page: no VAT on new lines, and none shown.
  void taxSwitchedOffChargesAndShowsNoVat() {
    // With tax off, the summary hides its tax row, the total is the bare 18.00, the checkout hides
    // its tax row, and the stored bill records the method "none" with zero tax.
    Till t;
    QVERIFY(t.g.data().taxConfigs().taxEnabled(false));
    t.add(product("Dates 500g", "701", 18));
    Billing* b = t.open();
    t.scan("701");
    // summaryTax is assumed to exist; the test only checks that it is hidden.
    QVERIFY(!b->summary()->findChild<QWidget*>(QStringLiteral("summaryTax"))->isVisible());
    QCOMPARE(b->summary()->grandTotalText(), QStringLiteral("18.00"));
    bool taxShown = true;
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      taxShown = d.findChild<QWidget*>(QStringLiteral("checkoutTax"))->isVisible();
      QTest::mouseClick(checkoutOf(d)->saveButton(), Qt::LeftButton);
      return d.result();
    });
    tap(b->summary()->checkoutButton());
    QVERIFY(!taxShown);
    t.g.waitFor([&] { return storedBills(t).size() == 1; });
    // value_or(QString()) makes a missing method fail the comparison as an empty string.
    QCOMPARE(storedBills(t)[0].taxMethod.value_or(QString()), QStringLiteral("none"));
    QCOMPARE(storedBills(t)[0].figures().tax, 0.0);
  }

  // The dialog's rows are named "Subtotal", "VAT (R%)" and "Total" whatever
  // the tax label setting says (the summary panel follows that setting),
  // with the rate written as numbers are on screen (no point for a whole
  // rate, unlike the receipt's "5.0%"). 12.00 at the rate.
  void checkoutRowsAreNamedWithTheRate_data() {
    // 12.00 at 5 % gives 0.60, at 7.5 % gives 0.90, and at 0.25 % gives 0.03 after rounding 0.030.
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("vatRow");
    QTest::addColumn<QStringList>("amounts");  // subtotal, VAT, total
    QTest::addColumn<QString>("taxLabel");     // the setting; empty leaves the default
    QTest::newRow("5 %, a whole rate") << 5.0 << "VAT (5%): " << QStringList{"12.00", "0.60", "12.60"} << "";
    // The label is set to GST, yet the dialog row still says VAT.
    QTest::newRow("7.5 %, label GST") << 7.5 << "VAT (7.5%): " << QStringList{"12.00", "0.90", "12.90"} << "GST";
    QTest::newRow("0.25 %") << 0.25 << "VAT (0.25%): " << QStringList{"12.00", "0.03", "12.03"} << "";
  }
  void checkoutRowsAreNamedWithTheRate() {
    QFETCH(double, rate);
    QFETCH(QString, vatRow);
    QFETCH(QStringList, amounts);
    QFETCH(QString, taxLabel);
    Till t;
    QVERIFY(t.g.data().taxConfigs().defaultTaxRate(rate));
    if (!taxLabel.isEmpty()) QVERIFY(t.g.data().taxConfigs().taxLabel(taxLabel));
    t.add(product("Olive oil", "702", 12));
    Billing* b = t.open();
    t.scan("702");
    QStringList names, shown;
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      // Reads the three rows in order, so names and amounts line up with the expected lists.
      for (const char* row : {"checkoutSubtotal", "checkoutTax", "checkoutTotal"}) {
        names << rowNameOf(d, row);
        shown << amountOf(d, row);
      }
      return int(QDialog::Rejected);
    });
    tap(b->summary()->checkoutButton());
    // Extra parentheses keep the braced list's commas from splitting the macro's arguments.
    QCOMPARE(names, (QStringList{QStringLiteral("Subtotal: "), vatRow, QStringLiteral("Total: ")}));
    QCOMPARE(shown, amounts);
  }

  // The checkout's transaction text: date, a blank, the 24-hour time with
  // seconds and three digits of milliseconds, every field zero-padded.
  void transactionTextIsDateTimeToTheMillisecond_data() {
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("text");
    // One-digit hours, minutes and seconds are padded to two digits.
    QTest::newRow("afternoon") << QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9, 123)) << "2025-01-31 14:05:09.123";
    QTest::newRow("midnight") << QDateTime(QDate(2025, 12, 1), QTime(0, 0)) << "2025-12-01 00:00:00.000";
    // 7 ms is written with three digits, as 007.
    QTest::newRow("last millisecond") << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 7))
                                      << "2024-02-29 23:59:59.007";
  }
  void transactionTextIsDateTimeToTheMillisecond() {
    QFETCH(QDateTime, at);
    QFETCH(QString, text);
    QCOMPARE(transactionText(at), text);
  }

  // Keys typed quickly into a dialog's field (faster than the scanner's
  // buffer time, too few for a code) and an Enter or F10 right after them:
  // the field has every key before the Enter acts, and nothing is scanned.
  void quickKeysThenEnterInADialogField_data() {
    // Each row opens a different dialog. For "received" the field is the checkout's amount
    // received, and F10 saves.
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QString>("typed");
    QTest::newRow("quantity, keys 20 ms apart") << "quantity" << 20 << "3.5";
    // A gap of 0 delivers every key at once, faster than any scan.
    QTest::newRow("quantity, keys at once") << "quantity" << 0 << "3.5";
    QTest::newRow("unit price") << "price" << 20 << "7.5";
    QTest::newRow("line discount after the price") << "discount" << 20 << "2";
    QTest::newRow("product search") << "search" << 20 << "ban";
    QTest::newRow("cash received, F10") << "received" << 20 << "50";
  }
  void quickKeysThenEnterInADialogField() {
    QFETCH(QString, dialog);
    QFETCH(QString, typed);
    QFETCH(int, gapMs);
    Till t;
    QVERIFY(t.g.data().priceDiscountConfigs().allowManualPriceChange(true));
    // Product discounts are on only for the discount row, so only then does the price dialog move
    // on from the price to a discount field.
    QVERIFY(t.g.data().priceDiscountConfigs().enableProductLevelDiscounts(dialog == QLatin1String("discount")));
    t.add(product("Dates 500g", "701", 20, "kg"));
    t.add(product("Bananas", "902", 6));
    Billing* b = t.open();
    // The search row starts with an empty bill, so its one line must come from the search.
    if (dialog != QLatin1String("search")) t.scan("701");
    bool focused = false;
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      d.activateWindow();
      if (!QTest::qWaitForWindowActive(&d)) return int(QDialog::Rejected);
      QWidget* field = QApplication::focusWidget();
      if (dialog == QLatin1String("discount")) {
        // Return in the price field moves focus to the discount field. The focused widget is read
        // again after it.
        t.press(field, Qt::Key_Return);  // from the price on to the discount
        field = QApplication::focusWidget();
      }
      // The focus must be inside this dialog. Otherwise the keys would go to the till behind it.
      focused = field && field->window() == &d;
      if (!focused) return int(QDialog::Rejected);
      // Replaces the field's current text rather than adding to it.
      if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
      t.type(field, typed, gapMs);
      // Down highlights the first match, and the Return that follows chooses it.
      if (dialog == QLatin1String("search")) t.press(field, Qt::Key_Down, gapMs);
      t.press(field, dialog == QLatin1String("received") ? Qt::Key_F10 : Qt::Key_Return, gapMs);
      // A dialog still open after its key is rejected so that exec ends. The checks below then
      // fail.
      return d.isVisible() ? int(QDialog::Rejected) : d.result();
    });
    // Each dialog is opened its usual way: a cell tap, F3 for the product search, or the Checkout
    // button.
    if (dialog == QLatin1String("quantity")) tapCell(b, 0, BillLinesTableModel::Qty);
    else if (dialog == QLatin1String("price") || dialog == QLatin1String("discount"))
      tapCell(b, 0, BillLinesTableModel::Price);
    else if (dialog == QLatin1String("search")) QTest::keyClick(t.keyTarget(), Qt::Key_F3);
    else tap(b->summary()->checkoutButton());
    QVERIFY(focused);
    // No banner means none of the typed keys reached the barcode lookup.
    QVERIFY(t.banners().isEmpty());  // no code was looked up
    if (dialog == QLatin1String("received")) {
      t.g.waitFor([&] { return storedBills(t).size() == 1; });
      // The typed 50 reached the amount received before F10 saved.
      QCOMPARE(storedBills(t)[0].amountReceived.value_or(-1.0), 50.0);
      return;
    }
    QCOMPARE(b->lines().size(), std::size_t(1));
    const BillItemModel& line = b->lines()[0];
    if (dialog == QLatin1String("quantity")) QCOMPARE(line.quantity, 3.5);
    // The changed price if one is stored, otherwise the line's price.
    if (dialog == QLatin1String("price")) QCOMPARE(line.unitPrice.value_or(line.price), 7.5);
    if (dialog == QLatin1String("discount")) QCOMPARE(line.discount, 2.0);
    if (dialog == QLatin1String("search")) QCOMPARE(line.name, QStringLiteral("Bananas"));
  }

  // Save & Print must send the printer exactly the bytes of the receipt built from the stored
  // bill, under the invoice number the dialog showed.
  void saveAndPrintSendsExactlyTheReceipt() {
    Till t;
    QVERIFY(t.g.data().storeConfigs().storeName(QStringLiteral("Velmora Grocery")));
    QVERIFY(t.g.data().storeConfigs().storeAddress(QStringLiteral("Al Nahda 2, Dubai")));
    // Sets a default printer so that the print goes to the spooler and is recorded as a job.
    t.g.await(t.g.data().print().saveDefaultPrinter("Receipt_Printer", "USB", "Receipt_Printer"));
    t.add(product("Basmati rice 5kg", "800", 42.75));
    t.add(product("Chicken", "801", 23.4, "kg"));
    Billing* b = t.open();
    t.scan("800");
    t.scan("801");
    // A fractional quantity for the weighed line, so the receipt and the totals handle three
    // decimals.
    b->setLineQuantity(b->lines()[1].productId, 1.235);
    Receipt captured;
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      // Taken before the click: the receipt the dialog holds at that moment.
      captured = checkoutOf(d)->captured();
      QTest::mouseClick(checkoutOf(d)->savePrintButton(), Qt::LeftButton);
      return d.result();
    });
    tap(b->summary()->checkoutButton());
    QVERIFY(b->lines().empty());
    t.g.waitFor([&] {
      // The spooler's jobs are read under its mutex, the lock that guards them.
      QMutexLocker lock(&t.g.spooler().mutex);
      return !t.g.spooler().jobs.isEmpty();
    });
    // The receipt of the bill as stored, under the number the dialog showed.
    QCOMPARE(storedBills(t).size(), std::size_t(1));
    QCOMPARE(storedBills(t)[0].billNo, captured.invoiceNo);
    // Rebuilds the receipt from the stored bill. The spooled bytes must equal it byte for byte.
    const ReceiptResult expected = receiptBytes(receiptOfBill(storedBills(t)[0], t.g.data()));
    QVERIFY(expected.ok);
    QVERIFY(expected.bytes.contains("Velmora Grocery"));
    QVERIFY(expected.bytes.contains("Invoice No: " + captured.invoiceNo.toLatin1()));
    QVERIFY(expected.bytes.startsWith(QByteArray("\x1bp\x00\x19\xfa", 5)));  // a cash sale opens the drawer
    QMutexLocker lock(&t.g.spooler().mutex);
    QCOMPARE(t.g.spooler().jobs.size(), 1);
    QCOMPARE(t.g.spooler().jobs[0].first, QStringLiteral("Receipt_Printer"));
    QCOMPARE(t.g.spooler().jobs[0].second, expected.bytes);
    // The receipt's figures are the dialog's: rows that add up.
    const BillFigures f = figuresOf(std::vector<BillItemModel>(captured.lines.begin(), captured.lines.end()));
    QCOMPARE(captured.figures.subtotal, f.subtotal);
    QCOMPARE(captured.figures.total, f.total);
    QCOMPARE(storedBills(t)[0].figures().total, f.total);
    // The printed total line uses the same fixed formatting as the figure.
    QVERIFY(expected.bytes.contains(QByteArray("Total: ") + formatNumberToFixed(f.total).toLatin1() + " AED"));
    QCOMPARE(captured.lines.size(), 2);
    QCOMPARE(storedBills(t).size(), std::size_t(1));
  }

  // "Preview" in the checkout draws the receipt Save & Print would send:
  // the Arabic name is drawn, nothing is stored or printed.
  void checkoutPreviewShowsTheReceiptWithoutSaving() {
    Till t;
    // An Arabic name, so the preview must draw Arabic text as well as Latin.
    t.add(product(QString::fromUtf8("\u062d\u0644\u064a\u0628 Milk"), "900", 6.5));
    Billing* b = t.open();
    t.scan("900");
    QImage paper;
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      QTest::mouseClick(checkoutOf(d)->previewButton(), Qt::LeftButton);
      return int(QDialog::Rejected);
    });
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      if (auto* label = d.findChild<QLabel*>(QStringLiteral("receiptPicture"))) paper = label->pixmap().toImage();
      return int(QDialog::Accepted);
    });
    tap(b->summary()->checkoutButton());
    // The picture is 576 px wide. Its height only has to exceed 400, since it grows with the
    // receipt's content.
    QCOMPARE(paper.width(), 576);
    QVERIFY(paper.height() > 400);
    QCOMPARE(b->lines().size(), std::size_t(1));
    // Preview stores nothing, keeps the bill, and leaves the spooler empty.
    QVERIFY(storedBills(t).empty());
    QMutexLocker lock(&t.g.spooler().mutex);
    QVERIFY(t.g.spooler().jobs.isEmpty());
  }

  // With no printer set, Save & Print still stores the bill. The missing printer is reported by a
  // banner afterwards.
  void saveAndPrintWithoutPrinterStoresTheBillThenSaysSo() {
    Till t;
    t.add(product("Water", "700", 1.5));
    Billing* b = t.open();
    t.scan("700");
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      QTest::mouseClick(checkoutOf(d)->savePrintButton(), Qt::LeftButton);
      return d.result();
    });
    tap(b->summary()->checkoutButton());
    QVERIFY(b->lines().empty());
    // The bill is stored as soon as the dialog closes, before the print attempt.
    QCOMPARE(storedBills(t).size(), std::size_t(1));  // in memory at once
    // The banner comes after the print attempt, asynchronously, so it is polled.
    QTRY_COMPARE(t.banners(), QStringList{QStringLiteral("No printer found")});
    QMutexLocker lock(&t.g.spooler().mutex);
    QVERIFY(t.g.spooler().jobs.isEmpty());
  }

  void failedPrintShowsTheReasonAndKeepsTheBill() {
    Till t;
    t.g.await(t.g.data().print().saveDefaultPrinter("Receipt_Printer", "USB", "Receipt_Printer"));
    {
      QMutexLocker lock(&t.g.spooler().mutex);
      // Set under the mutex, so every print job the spooler receives now fails with this reason.
      t.g.spooler().result = PrintResult::failure(QStringLiteral("Printer is out of paper"));
    }
    t.add(product("Water", "700", 1.5));
    Billing* b = t.open();
    t.scan("700");
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      QTest::mouseClick(checkoutOf(d)->savePrintButton(), Qt::LeftButton);
      return d.result();
    });
    tap(b->summary()->checkoutButton());
    // The banner carries the spooler's reason.
    QTRY_VERIFY(t.banners().size() == 1 && t.banners()[0].contains(QStringLiteral("Printer is out of paper")));
    // A failed print still leaves the bill stored and the till empty.
    QCOMPARE(storedBills(t).size(), std::size_t(1));
    QVERIFY(b->lines().empty());
  }

  // The bill's write fails, or it is written but cannot be made durable
  // (its sync fails): either way the sale comes back and is stored once.
  void failedBillWriteRestoresTheSale_data() {
    // The fault operation is kept as an int so the test data can hold it, and it is cast back
    // before use.
    QTest::addColumn<int>("op");
    QTest::newRow("write") << int(norv::FaultInjectingFileSystem::Op::Append);
    QTest::newRow("sync") << int(norv::FaultInjectingFileSystem::Op::Sync);
  }

  void failedBillWriteRestoresTheSale() {
    QFETCH(int, op);
    auto fs = std::make_shared<norv::FaultInjectingFileSystem>();
    // The till runs on the fault-injecting file system, so its writes can be made to fail.
    Till t(testsupport::GuiContextOptions{fs});
    t.add(product("Water", "700", 1.5));
    t.add(product("Dates 500g", "701", 18));
    const CustomerModel c = t.addCustomer("Omar Khalid", "0501112222", "omar@example.com");
    t.g.await(t.g.data().customers().setCurrentCustomer(c.id));
    Billing* b = t.open();
    t.scan("700");
    t.scan("701");
    t.scan("701");
    const std::vector<BillItemModel> before = b->lines();
    QString firstNumber;
    // From here on, the chosen operation fails whenever it is attempted.
    fs->failAlways(static_cast<norv::FaultInjectingFileSystem::Op>(op), 5);
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      QTest::mouseClick(checkoutOf(d)->saveButton(), Qt::LeftButton);
      return d.result();
    });
    tap(b->summary()->checkoutButton());
    // The till empties at once and refills if the write fails.
    QVERIFY(b->lines().empty());  // the till empties at once
    // The failed attempt took INV-1000, so the retry must be stored under another number.
    firstNumber = QStringLiteral("INV-1000");
    QTRY_VERIFY(!t.banners().isEmpty());
    // The banner starts with "Bill not saved: " followed by the reason. QVERIFY2 prints the banner
    // on failure.
    QVERIFY2(t.banners()[0].startsWith(QStringLiteral("Bill not saved: ")), qPrintable(t.banners()[0]));
    // The same products and quantities come back, in the same order as before the save.
    QCOMPARE(b->lines().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
      QCOMPARE(b->lines()[i].productId, before[i].productId);
      QCOMPARE(b->lines()[i].quantity, before[i].quantity);
    }
    // The customer is restored asynchronously together with the lines.
    QTRY_VERIFY(b->customerPanel()->hasCustomer());
    QCOMPARE(b->customerPanel()->nameLabel()->text(), c.fullName);
    t.g.waitFor([&] { return storedBills(t).empty(); });

    // The disk is back: saving again stores the sale once, under a new number.
    fs->clear();
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      QTest::mouseClick(checkoutOf(d)->saveButton(), Qt::LeftButton);
      return d.result();
    });
    tap(b->summary()->checkoutButton());
    QVERIFY(b->lines().empty());
    t.g.waitFor([&] { return storedBills(t).size() == 1; });
    // Gives any late or duplicate write from the failed attempt time to land, so a count of 1
    // means the sale is stored once.
    QTest::qWait(50);
    const std::vector<BillModel> bills = storedBills(t);
    QCOMPARE(bills.size(), std::size_t(1));
    QVERIFY(bills[0].billNo != firstNumber);
    QCOMPARE(bills[0].items.size(), std::size_t(2));
    QCOMPARE(bills[0].customerId.value_or(QString()), c.id);
    QVERIFY(b->lines().empty());
  }

  // A sale from scan to saved bill with no mouse: F12 opens the checkout and F10 saves. The
  // buttons' tooltips name those keys.
  void wholeSaleByKeyboard() {
    Till t;
    t.add(product("Water", "700", 1.5));
    t.add(product("Dates 500g", "701", 18));
    Billing* b = t.open();
    t.scan("700");
    t.scan("701");
    t.scan("701");
    QStringList tips;
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      CheckoutWidget* w = checkoutOf(d);
      // Tooltips are read before the save, while the dialog still exists.
      tips << w->cancelButton()->toolTip() << w->saveButton()->toolTip() << w->savePrintButton()->toolTip();
      d.activateWindow();
      if (!QTest::qWaitForWindowActive(&d)) return int(QDialog::Rejected);
      QTest::keyClick(&d, Qt::Key_F10);
      return d.result();
    });
    QTest::keyClick(t.keyTarget(), Qt::Key_F12);
    QCOMPARE(t.g.dialogs().dialogTitles, QStringList{QStringLiteral("Checkout")});
    QCOMPARE(tips, (QStringList{"Cancel (Esc)", "Save (F10)", "Save & Print (F12)"}));
    QVERIFY(b->lines().empty());
    t.g.waitFor([&] { return storedBills(t).size() == 1; });
    // Scans 700, 701, 701 give two items, with the dates at quantity 2.
    QCOMPARE(storedBills(t)[0].items.size(), std::size_t(2));
    // F12 on an empty bill opens nothing.
    QTest::keyClick(t.keyTarget(), Qt::Key_F12);
    // F12 on an empty bill opens no dialog, so only the first title is recorded.
    QCOMPARE(t.g.dialogs().dialogTitles.size(), 1);
  }

  // Escape must close the checkout without saving. If it leaves the dialog open, the answer
  // returns Accepted and the checks below fail.
  void escapeCancelsTheCheckout() {
    Till t;
    t.add(product("Water", "700", 1.5));
    Billing* b = t.open();
    t.scan("700");
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      d.activateWindow();
      if (!QTest::qWaitForWindowActive(&d)) return int(QDialog::Accepted);
      QTest::keyClick(&d, Qt::Key_Escape);
      return d.isVisible() ? int(QDialog::Accepted) : d.result();
    });
    QTest::keyClick(t.keyTarget(), Qt::Key_F12);
    QCOMPARE(b->lines().size(), std::size_t(1));
    QVERIFY(storedBills(t).empty());
  }

  // The amount received is typed in larger text than the rest of the dialog,
  // also with the program's font sized in pixels (as its theme sizes it).
  void amountReceivedIsLargerWithFontsInPointsOrPixels_data() {
    QTest::addColumn<bool>("pixels");
    QTest::newRow("points") << false;
    QTest::newRow("pixels") << true;
  }
  void amountReceivedIsLargerWithFontsInPointsOrPixels() {
    QFETCH(bool, pixels);
    const QFont saved = QApplication::font();
    // Restores the application font when the test leaves, including on failure, so later cases
    // keep the usual font.
    auto restore = qScopeGuard([&] { QApplication::setFont(saved); });
    QFont f = saved;
    if (pixels) {
      // A pixel-sized font leaves the point size unset, so the dialog must enlarge the field for
      // fonts sized either way.
      f.setPixelSize(14);
    } else {
      f.setPointSize(10);
    }
    QApplication::setFont(f);
    Till t;
    t.add(product("Water", "700", 1.5));
    t.open();
    t.scan("700");
    int fieldPx = 0, dialogPx = 0;
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      // QFontInfo gives the pixel size actually resolved for each font, which allows fonts set in
      // points and in pixels to be compared.
      fieldPx = QFontInfo(checkoutOf(d)->receivedField()->font()).pixelSize();
      dialogPx = QFontInfo(d.font()).pixelSize();
      return int(QDialog::Rejected);
    });
    QTest::keyClick(t.keyTarget(), Qt::Key_F12);
    QVERIFY2(fieldPx > dialogPx, qPrintable(QStringLiteral("%1 px against %2 px").arg(fieldPx).arg(dialogPx)));
  }

  // F3 opens the product search. The padded, upper-case text must match both apples, Down moves to
  // the second, and Return adds it. F4 then opens the customer search.
  void f3SearchesAndEnterChoosesTheHighlightedProduct() {
    Till t;
    t.add(product("Green apples", "900", 8));
    t.add(product("Red apples", "901", 9));
    t.add(product("Bananas", "902", 6));
    Billing* b = t.open();
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* edit = d.findChild<QLineEdit*>(QStringLiteral("searchEdit"));
      if (!edit) return int(QDialog::Rejected);
      d.activateWindow();
      if (!QTest::qWaitForWindowActive(&d) || !edit->hasFocus()) return int(QDialog::Rejected);
      // Leading and trailing spaces and capitals must not prevent the match.
      t.type(edit, "  APPLES ");
      t.press(edit, Qt::Key_Down);
      t.press(edit, Qt::Key_Return);
      return d.result();
    });
    QTest::keyClick(t.keyTarget(), Qt::Key_F3);
    QCOMPARE(t.g.dialogs().dialogTitles, QStringList{QStringLiteral("Select Product")});
    // Down moved to the second of the two apples, in the store's key order.
    QStringList apples;
    for (const Product& p : t.g.data().products().getAllProducts())
      if (p.name.endsWith(QStringLiteral("apples"))) apples << p.name;
    QCOMPARE(b->lines().size(), std::size_t(1));
    QCOMPARE(b->lines()[0].name, apples.at(1));
    QVERIFY(t.banners().isEmpty());
    // F4 opens the customer search.
    t.g.dialogs().dialogAnswers.push_back([](QDialog&) { return int(QDialog::Rejected); });
    // The search dialog held focus, so the till window is activated again before F4.
    t.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(t.window.get()));
    QTest::keyClick(t.keyTarget(), Qt::Key_F4);
    QCOMPARE(t.g.dialogs().dialogTitles.last(), QStringLiteral("Select Customer"));
  }

  // A scan typed into the product search field must add the product once. Neither the listener and
  // the search both adding it, nor a second add, is allowed, so the quantity stays 1.
  void scanInsideTheProductSearchAddsOnce() {
    Till t;
    t.add(product("Green apples", "9001", 8));
    Billing* b = t.open();
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      d.activateWindow();
      if (!QTest::qWaitForWindowActive(&d)) return int(QDialog::Accepted);
      t.scan("9001");  // typed into the search field, ended by Enter
      return d.isVisible() ? int(QDialog::Rejected) : int(QDialog::Accepted);
    });
    // Checks that the single answer is queued before the tap, so the search dialog is the one that
    // takes it.
    QCOMPARE(t.g.dialogs().dialogAnswers.size(), std::size_t(1));
    tap(b->quickPick()->searchButton());
    QCOMPARE(t.g.dialogs().dialogTitles, QStringList{QStringLiteral("Select Product")});
    QCOMPARE(b->lines().size(), std::size_t(1));
    QCOMPARE(b->lines()[0].quantity, 1.0);
  }

  // Thirteen products, of which 10 get tiles, ordered by usage count: 9 before 5. A 16-character
  // name is cut to 15 characters plus "...", and a 15-character name stays whole.
  void quickPickTilesShowTheMostUsedProducts() {
    Till t;
    Product fifteen = product("Fifteen chars!!", "1", 3);     // 15 characters
    Product sixteen = product("Sixteen chars!!!", "2", 4.5);  // 16 characters
    fifteen.usageCount = 5;
    sixteen.usageCount = 9;
    t.add(fifteen);
    t.add(sixteen);
    for (int i = 0; i < 11; ++i) t.add(product(QStringLiteral("Item %1").arg(i), QStringLiteral("x%1").arg(i), 1));
    Billing* b = t.open();
    const auto& chips = b->quickPick()->chips();
    // Ten tiles although thirteen products exist.
    QCOMPARE(chips.size(), std::size_t(10));
    QCOMPARE(chips[0]->nameText(), QStringLiteral("Sixteen chars!!..."));
    QCOMPARE(chips[1]->nameText(), QStringLiteral("Fifteen chars!!"));
    // Tapping a tile adds its product as a scan would.
    QTest::mouseClick(chips[1], Qt::LeftButton);
    QCOMPARE(b->lines().size(), std::size_t(1));
    QCOMPARE(b->lines()[0].name, QStringLiteral("Fifteen chars!!"));
  }

  void emptyCatalogueShowsOnlyTheSearchButton() {
    Till t;
    Billing* b = t.open();
    QVERIFY(b->quickPick()->chips().empty());
    QVERIFY(b->quickPick()->searchButton()->isVisible());
    // The tile scroll area is hidden when there are no tiles to show.
    QVERIFY(!b->quickPick()->findChild<QWidget*>(QStringLiteral("chipScroll"))->isVisible());
  }

  // Leaving the billing section and coming back builds a new billing screen. It must show the same
  // lines and the same customer.
  void anotherSectionAndBackKeepsTheBillAndTheCustomer() {
    Till t;
    t.add(product("Water", "700", 1.5));
    const CustomerModel c = t.addCustomer("Omar Khalid", "0501112222", "omar@example.com");
    t.g.await(t.g.data().customers().setCurrentCustomer(c.id));
    IndexPage page(t.g.context());
    page.resize(1200, 700);
    page.show();
    auto* first = qobject_cast<Billing*>(page.currentScreen());
    QVERIFY(first);
    // Adds the product directly by its stored record, without key events.
    first->addToBill(*t.g.data().products().findByBarcode("700"));
    QCOMPARE(first->lines().size(), std::size_t(1));
    // Index 1 is Sales and index 0 is Billing.
    page.select(1);  // Sales
    page.select(0);  // Billing
    auto* again = qobject_cast<Billing*>(page.currentScreen());
    // A different object shows that the screen was rebuilt, so the bill is kept outside the
    // screen.
    QVERIFY(again && again != first);
    QCOMPARE(again->lines().size(), std::size_t(1));
    QCOMPARE(again->lines()[0].barcode, QStringLiteral("700"));
    QVERIFY(!again->billItems()->showsEmptyText());
    QVERIFY(again->customerPanel()->hasCustomer());
  }
};

// Creates the application object and runs every private slot. Because BillingTest uses Q_OBJECT
// inside this file, its moc output is included below.
QTEST_MAIN(BillingTest)
#include "billing_test.moc"
