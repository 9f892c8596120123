// The product and customer searches and the quantity dialog, on their own,
// and the searches opened from the till.
#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QtTest>

#include "components/common/submit_button.h"
#include "screens/billing/comps/customer.h"
#include "screens/billing/products.h"
#include "components/widgets/outlined_text_field.h"
#include "screens/billing/dataselect/customer_select.h"
#include "screens/billing/dataselect/select_product.h"
#include "screens/billing/dialogs/update_quantity.h"
#include "till_fixture.h"

using tilltest::product;
using tilltest::Till;

namespace {

// Reads the display text in column 0 of every row the list's model shows now, that is, after the
// current filter.
QStringList titles(PickList& list) {
  QStringList out;
  for (int r = 0; r < list.model()->rowCount(); ++r) out << list.model()->index(r, 0).data().toString();
  return out;
}

}  // namespace

class PickersTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // "  APPLES " shows that surrounding blanks are trimmed and case is ignored; "4150" matches
  // inside the Bananas barcode; "ab-9" matches "AB-99", so barcodes are searched regardless of
  // case as well.
  void productSearchByNameOrBarcodeInAnyCase_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("empty shows all") << "" << QStringList{"Green Apples", "Red apples", "Bananas", "Pineapple"};
    QTest::newRow("capitals and blanks") << "  APPLES " << QStringList{"Green Apples", "Red apples"};
    QTest::newRow("part of a name") << "apple" << QStringList{"Green Apples", "Red apples", "Pineapple"};
    QTest::newRow("part of a barcode") << "4150" << QStringList{"Bananas"};
    QTest::newRow("letters in a barcode") << "ab-9" << QStringList{"Pineapple"};
    QTest::newRow("nothing") << "kiwi" << QStringList{};
  }
  void productSearchByNameOrBarcodeInAnyCase() {
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    Till t;
    t.add(product("Green Apples", "6291001", 8));
    t.add(product("Red apples", "6291002", 9));
    t.add(product("Bananas", "6291041500237", 6));
    t.add(product("Pineapple", "AB-99", 11));
    std::vector<Product> chosen;
    // Every chosen product is recorded, so the click below can be checked to choose exactly one.
    SelectProduct list(t.g.context(), [&](const Product& p) { chosen.push_back(p); });
    // The tester checks the model's consistency on every change the typing causes and reports any
    // breach as a QtTest failure.
    QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.show();
    QTest::keyClicks(list.field()->lineEdit(), typed);
    // In the store's key order (ids made in one millisecond, as under the
    // fixed test clock, sort by their random part).
    QStringList ordered;
    // The names in the data rows are written in the order they were added; taking them in
    // getAllProducts order keeps the expectation true whatever order the ids fall in.
    for (const Product& p : t.g.data().products().getAllProducts())
      if (shown.contains(p.name)) ordered << p.name;
    shown = ordered;
    QCOMPARE(titles(list), shown);
    if (!shown.isEmpty()) {
      QListView* view = list.list();
      // Clicks the centre of the first shown row; the callback must get exactly that product.
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(list.model()->index(0, 0)).center());
      QCOMPARE(chosen.size(), std::size_t(1));
      QCOMPARE(chosen[0].name, shown[0]);
    }
  }

  // The three customers are created at base, base + 1000 and base + 2000, so with nothing typed
  // Sara Ali, the newest, comes first. " 050 " is trimmed and matches both 050 phones but not
  // Aisha's.
  void customerSearchByNamePhoneOrEmail_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("all, newest first") << "" << QStringList{"Sara Ali", "Omar Khalid", "Aisha Rahman"};
    QTest::newRow("name") << "OMAR" << QStringList{"Omar Khalid"};
    QTest::newRow("part of a phone") << "3344" << QStringList{"Sara Ali"};
    QTest::newRow("part of an email") << "@rahman." << QStringList{"Aisha Rahman"};
    QTest::newRow("shared phone prefix") << " 050 " << QStringList{"Sara Ali", "Omar Khalid"};
  }
  void customerSearchByNamePhoneOrEmail() {
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    Till t;
    const qint64 base = 1'700'000'000'000'000;
    auto add = [&](const char* name, const char* phone, const char* email, qint64 created) {
      CustomerModel c(name, phone, email, "Dubai", QString(), CustomerType::individual, CustomerStatus::active,
                      std::nullopt, created);
      t.g.await(t.g.data().customers().saveCustomer(c));
      return c;
    };
    add("Aisha Rahman", "+971 4 555 0101", "aisha@rahman.ae", base);
    const CustomerModel omar = add("Omar Khalid", "0501112222", "omar@example.com", base + 1000);
    add("Sara Ali", "0503334444", "sara@example.com", base + 2000);
    // Omar is made the current customer, so CurrentRole should mark his row and no other.
    t.g.await(t.g.data().customers().setCurrentCustomer(omar.id));
    SelectCustomer list(t.g.context(), [](const CustomerModel&) {});
    QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTest::keyClicks(list.field()->lineEdit(), typed);
    QCOMPARE(titles(list), shown);
    for (int r = 0; r < list.model()->rowCount(); ++r) {
      const QModelIndex i = list.model()->index(r, 0);
      // Checked on every shown row: CurrentRole is true only where the title is Omar's name,
      // whichever filter is applied.
      QCOMPARE(i.data(PickListModel::CurrentRole).toBool(), i.data().toString() == omar.fullName);
    }
  }

  // A long list has its keys put in lower case a batch at a time after it
  // shows; a search typed before that has finished still sees every row.
  void aSearchBeforeTheKeysAreAllFoldedFindsEveryRow() {
    // Two full batches plus one row, so after a single idle turn at least the last row's key has
    // not been folded yet.
    const int n = PickListModel::kFoldBatch * 2 + 1;
    std::vector<PickListModel::Row> rows;
    for (int i = 0; i < n; ++i) {
      // The apples are the first row, in the batch folded at once, and the last row, in a batch
      // still unfolded; their keys are in capitals, so a lower-case search finds the last one only
      // if the filter folds what is left.
      const bool apple = i == 0 || i == n - 1;
      rows.push_back({QString::number(i), {}, {apple ? QStringLiteral("GREEN APPLE") : QStringLiteral("Pear")}, false});
    }
    PickListModel model;
    model.setRows(rows);
    QCoreApplication::processEvents();  // one idle turn: the first batch only
    model.setFilter(QStringLiteral("apple"));
    QCOMPARE(model.rowCount(), 2);
    // sourceRow maps a shown row back to its index in rows, which pins down which two rows
    // matched.
    QCOMPARE(model.sourceRow(0), 0);
    QCOMPARE(model.sourceRow(1), n - 1);

    // Rows given again start over, and the folding left over is no harm.
    rows.back().keys = QStringList{QStringLiteral("Apple PIE")};
    // Setting rows again starts the folding over with the new keys; the wait lets any folding left
    // from the earlier rows run.
    model.setRows(rows);
    QTest::qWait(50);
    // "aPPle p" matches only "Apple PIE" once folded; the remaining "GREEN APPLE" key does not
    // contain "apple p".
    model.setFilter(QStringLiteral("aPPle p"));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.sourceRow(0), n - 1);
  }

  // The highlight starts on the first row: Down, Down, Up leaves it on the second, and Return
  // chooses that. From there three Downs stop on the third and last row, and Enter chooses it.
  void upDownAndEnterChooseTheHighlightedRow() {
    Till t;
    for (const char* n : {"One", "Two", "Three"}) t.add(product(n, n, 1));
    std::vector<QString> chosen;
    SelectProduct list(t.g.context(), [&](const Product& p) { chosen.push_back(p.name); });
    list.show();
    QLineEdit* edit = list.field()->lineEdit();
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);  // stays on the last row
    QTest::keyClick(edit, Qt::Key_Enter);
    QStringList order;
    for (const Product& p : t.g.data().products().getAllProducts()) order << p.name;
    // The expected names come from the store's order rather than being written as literals,
    // because the list shows rows in that order.
    QCOMPARE(chosen, (std::vector<QString>{order.at(1), order.at(2)}));
  }

  // A person types a search at a person's pace and presses Enter at once
  // after the last key, well within the scanner's 100 ms: the search is
  // chosen, and the keys are no scan (no "Product not found", nothing else
  // on the bill).
  void aQuickEnterInASearchChoosesTheTypedSearch_data() {
    // Each of the gaps 150, 40 and 5 ms is tried in both the product and the customer search; 40
    // and 5 fall inside the scanner's window.
    QTest::addColumn<bool>("customer");
    QTest::addColumn<int>("enterGapMs");
    for (int gap : {150, 40, 5}) {
      QTest::addRow("product, Enter after %d ms", gap) << false << gap;
      QTest::addRow("customer, Enter after %d ms", gap) << true << gap;
    }
  }
  void aQuickEnterInASearchChoosesTheTypedSearch() {
    QFETCH(bool, customer);
    QFETCH(int, enterGapMs);
    Till t;
    t.add(product("Dates", "6291100", 12));
    t.add(product("Saffron", "6291101", 30));
    t.addCustomer("Omar Khalid", "0501112222", "omar@example.com");
    const CustomerModel sara = t.addCustomer("Sara Ali", "0503334444", "sara@example.com");
    Billing* b = t.open();
    // A dialog without a field named searchEdit is rejected, so the checks below fail rather than
    // the helper typing into nothing.
    t.g.dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto* edit = d.findChild<QLineEdit*>(QStringLiteral("searchEdit"));
      if (!edit) return int(QDialog::Rejected);
      t.type(edit, "sa");  // "Saffron" or "Sara Ali" first
      // Enter goes down in the field, which chooses and closes the dialog;
      // it comes up wherever the keyboard's keys go by then, as on a real
      // keyboard.
      t.g.clock().advance(enterGapMs);
      QTest::keyPress(edit, Qt::Key_Return);
      QTest::keyRelease(t.keyTarget(), Qt::Key_Return);
      return d.result();
    });
    if (customer) {
      QTest::mouseClick(b->customerPanel()->selectButton(), Qt::LeftButton);
    } else {
      QTest::mouseClick(b->findChild<QPushButton*>(QStringLiteral("searchProductButton")), Qt::LeftButton);
    }
    // Only one dialog was shown: the Enter did not open another one or get taken as a scan.
    QCOMPARE(t.g.dialogs().dialogTitles.size(), 1);
    if (customer) {
      // Retried until true, since the chosen customer may reach the panel only after the event
      // loop runs.
      QTRY_VERIFY(b->customerPanel()->hasCustomer());
      QCOMPARE(b->customerPanel()->nameLabel()->text(), sara.fullName);
      QVERIFY(b->lines().empty());
    } else {
      QCOMPARE(b->lines().size(), std::size_t(1));
      QCOMPARE(b->lines()[0].name, QStringLiteral("Saffron"));
      QCOMPARE(b->lines()[0].quantity, 1.0);
    }
    // The short wait gives a held-back scan time to end and post a banner, so the empty banner
    // list means none came.
    QTest::qWait(20);
    QCOMPARE(t.banners(), QStringList());
  }

  // Whole numbers keep one decimal ("1.0", "120.0"), while 1.235 keeps all three of its decimals.
  void quantityFieldStartsWithTheLineQuantity_data() {
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole") << 1.0 << "1.0";
    QTest::newRow("half") << 2.5 << "2.5";
    QTest::newRow("weighed") << 1.235 << "1.235";
    QTest::newRow("large") << 120.0 << "120.0";
  }
  void quantityFieldStartsWithTheLineQuantity() {
    QFETCH(double, quantity);
    QFETCH(QString, shown);
    UpdateQuantityDialogWidget w([](double) {}, "kg", quantity);
    QCOMPARE(w.field()->text(), shown);
    // quantityText, the formatting the field starts from, is checked directly against the same
    // text.
    QCOMPARE(quantityText(quantity), shown);
  }

  // Steps of one go on below zero (0.0, then -1.0); Return with "0.0" still passes 0.0 to the
  // callback, so the widget does not refuse zero itself.
  void minusAndPlusStepByOne() {
    std::vector<double> got;
    UpdateQuantityDialogWidget w([&](double v) { got.push_back(v); }, "pc", 1.0);
    w.show();
    QTest::mouseClick(w.plusButton(), Qt::LeftButton);
    QCOMPARE(w.field()->text(), QStringLiteral("2.0"));
    QTest::mouseClick(w.minusButton(), Qt::LeftButton);
    QTest::mouseClick(w.minusButton(), Qt::LeftButton);
    QCOMPARE(w.field()->text(), QStringLiteral("0.0"));
    QTest::mouseClick(w.minusButton(), Qt::LeftButton);
    QCOMPARE(w.field()->text(), QStringLiteral("-1.0"));
    w.field()->setText(QStringLiteral("0.0"));
    QTest::keyClick(w.field(), Qt::Key_Return);
    QCOMPARE(got, std::vector<double>{0.0});
  }

  // An emptied field sends 1.0 on Update, neither the starting 3.0 nor zero.
  void emptyFieldGivesOne() {
    std::vector<double> got;
    UpdateQuantityDialogWidget w([&](double v) { got.push_back(v); }, "pc", 3.0);
    w.show();
    w.field()->selectAll();
    QTest::keyClick(w.field(), Qt::Key_Backspace);
    QCOMPARE(w.field()->text(), QString());
    // Clicked at the centre of faceRect, the area the button reports for its face.
    QTest::mouseClick(w.updateButton(), Qt::LeftButton, {}, w.updateButton()->faceRect().center());
    QCOMPARE(got, std::vector<double>{1.0});
  }

  // "1.234" stops at "1.23": only the third decimal is refused, the rest is kept. A minus sign and
  // a second point are refused as well.
  void aThirdDecimalAndASignAreRefused() {
    UpdateQuantityDialogWidget w([](double) {}, "kg", 1.0);
    w.show();
    w.field()->selectAll();
    QTest::keyClicks(w.field(), "1.234");
    QCOMPARE(w.field()->text(), QStringLiteral("1.23"));
    QTest::keyClicks(w.field(), "-");
    QCOMPARE(w.field()->text(), QStringLiteral("1.23"));
    QTest::keyClicks(w.field(), ".");
    QCOMPARE(w.field()->text(), QStringLiteral("1.23"));
  }
};

QTEST_MAIN(PickersTest)
#include "pickers_test.moc"
