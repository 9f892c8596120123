// "Return items" from a sold bill's Details on the offscreen platform: a
// part return then the rest with the whole-bill key, refusals, the credit
// note printed through the recording spooler, and returns marked in the
// sales history.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <memory>

#include "calculations/bill_calculation.h"
#include "db/app_data.h"
#include "screens/sales/bill_details.h"
#include "screens/sales/index.h"
#include "screens/sales/return_items.h"
#include "support/gui_context.h"

namespace {

// Looks the label up by object name and returns a visible placeholder naming it when absent, so a
// missing label fails the comparison with a readable message instead of crashing on a null
// pointer.
QString labelText(QWidget* w, const char* name) {
  auto* l = w->findChild<QLabel*>(QString::fromLatin1(name));
  return l ? l->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

}  // namespace

class TestReturnItems : public QObject {
  Q_OBJECT

  std::unique_ptr<testsupport::GuiContext> gui;
  // Filled by sell(); the test slots read their ids afterwards to check stock, so sell() must run
  // before those checks.
  std::optional<Product> water, cheese;

  // Saves a product with stock 24 and the given weight unit, and waits for the save so the product
  // exists before it is sold.
  Product add(const QString& name, const QString& barcode, double price, const QString& unit) {
    Product p(name, barcode, price, 0.0, QString(), 24, QString(), std::nullopt);
    p.weightUnit = unit;
    gui->await(gui->data().products().saveProduct(p));
    return p;
  }
  // 10 waters at 1.25 and 0.755 kg of cheese at 42.00, VAT 5% on top, paid
  // by card: 46.43.
  BillModel sell() {
    // Water at 1.25 × 10 gives 12.50, plus 5% (0.625, rounded 0.63) is 13.13; cheese at 42.00 ×
    // 0.755 gives 31.71, plus 1.5855 (rounded 1.59) is 33.30; together 46.43, the bill total paid
    // in full.
    water = add("Water 1.5L", "100", 1.25, "pc");
    cheese = add("Cheese", "200", 42.0, "kg");
    const TaxTerms terms = gui->data().taxConfigs().terms();
    // Each calculateBill call starts from the previous lines, so the second call adds cheese as a
    // further line next to the water.
    std::vector<BillItemModel> lines = calculateBill({}, *water, terms, BillChange{.quantity = 10});
    lines = calculateBill(lines, *cheese, terms, BillChange{.quantity = 0.755});
    const PricedBill priced = priceBill(lines, terms.effectiveMethod());
    SaleRequest r;
    r.lines = priced.lines;
    r.taxMethod = terms.effectiveMethod();
    r.taxRate = terms.ratePercent;
    r.paymentMethod = PaymentMethod::card;
    r.paidAmount = priced.figures.total;
    // The sale is recorded, and the test waits on its done future before returning the stored
    // bill, so later reads of bills and stock see it; water stock drops from 24 to 14.
    const SaleDB::Recorded sale = gui->data().sales().record(r);
    gui->await(sale.done);
    return sale.bill;
  }

  // Answers the next "Return items" dialog: `pick` sets the quantities, then
  // Confirm Return is clicked; returns once the dialog has settled.
  void answerReturn(std::function<void(ReturnItemsDialog&)> pick) {
    // The handler is queued and run later, when the Details screen opens its dialog, so pick is
    // captured by value; a reference to the parameter would no longer be valid by then.
    gui->dialogs().dialogAnswers.push_back([pick](QDialog& d) {
      auto& dialog = static_cast<ReturnItemsDialog&>(d);
      pick(dialog);
      QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
      // Settled means either a return was recorded or the status label shows a refusal; if neither
      // happens within qWaitFor's default timeout only a warning is logged, and the result is
      // still returned.
      if (!QTest::qWaitFor([&] { return dialog.recorded().has_value() || !dialog.statusLabel()->text().isEmpty(); }))
        qWarning("the return never settled");
      return dialog.result();
    });
  }

 private Q_SLOTS:
  void init() { gui = std::make_unique<testsupport::GuiContext>(); }
  void cleanup() { gui.reset(); }

  void partReturnThenTheRestFromDetails() {
    const BillModel sold = sell();
    // A default printer is saved so the credit note printed after the return reaches the recording
    // spooler.
    gui->await(gui->data().print().saveDefaultPrinter(QStringLiteral("Receipt_Printer"), QStringLiteral("USB"),
                                                      QStringLiteral("Receipt_Printer")));
    BillDetailsDialog details(gui->context(), sold);
    details.show();
    // Before any return the returns label is hidden.
    QVERIFY(!details.findChild<QLabel*>(QStringLiteral("detailsReturns"))->isVisible());
    auto* returnButton = details.findChild<QPushButton*>(QStringLiteral("returnItemsButton"));
    QVERIFY(returnButton);

    // 4 of the 10 waters, refunded in cash; more than is left is not taken.
    answerReturn([](ReturnItemsDialog& d) {
      ReturnLinesModel* m = d.linesModel();
      QCOMPARE(m->data(m->index(0, ReturnLinesModel::Left)).toString(), QStringLiteral("10 pc"));
      // Asking for 11 when 10 are left is refused by setData, and the cell keeps its value; 4 is
      // then accepted.
      QVERIFY(!m->setData(m->index(0, ReturnLinesModel::Return), QStringLiteral("11")));
      QVERIFY(m->setData(m->index(0, ReturnLinesModel::Return), QStringLiteral("4")));
      // Index 1 of the refund box is the cash choice, as the confirmation text below shows,
      // although the sale was paid by card.
      d.refundBox()->setCurrentIndex(1);
    });
    gui->dialogs().messageAnswers.push_back(QMessageBox::Yes);
    // The click opens the dialog, whose queued handler picks and confirms; the confirmation then
    // takes the queued Yes. Refund: 4 × 1.25 = 5.00 plus 5% = 5.25.
    QTest::mouseClick(returnButton, Qt::LeftButton);
    QCOMPARE(gui->dialogs().messages.size(), 1);
    QCOMPARE(gui->dialogs().messages[0], QStringLiteral("Refund AED 5.25 by Cash for the items returned of INV-1000?"));
    QCOMPARE(labelText(&details, "detailsReturns"), QStringLiteral("Returned: RET-0001 (Water 1.5L x 4): -5.25"));
    QCOMPARE(gui->data().products().getProduct(water->id)->stock, 18);  // 24 - 10 + 4
    // Printing finishes after the return is stored, so the status is polled with QTRY rather than
    // read once.
    QTRY_COMPARE(labelText(&details, "printStatus"), QStringLiteral("Receipt sent to the printer"));
    {
      // The job list is read under the spooler's own mutex, and the lock ends with the block.
      QMutexLocker lock(&gui->spooler().mutex);
      QCOMPARE(gui->spooler().jobs.size(), 1);
      const QByteArray bytes = gui->spooler().jobs[0].second;
      QVERIFY(bytes.contains("CREDIT NOTE"));
      QVERIFY(bytes.contains("Credit Note No: RET-0001"));
      QVERIFY(bytes.contains("Original Invoice: INV-1000"));
      QVERIFY(bytes.contains("REFUND: -5.25 AED"));
    }

    // The rest with the whole-bill key, as paid (card).
    answerReturn([](ReturnItemsDialog& d) {
      ReturnLinesModel* m = d.linesModel();
      // After the first return, 10 - 4 = 6 waters are left; the whole-bill key takes those and all
      // of the cheese.
      QCOMPARE(m->data(m->index(0, ReturnLinesModel::Left)).toString(), QStringLiteral("6 pc"));
      QTest::mouseClick(d.returnAllButton(), Qt::LeftButton);
    });
    gui->dialogs().messageAnswers.push_back(QMessageBox::Yes);
    QTest::mouseClick(returnButton, Qt::LeftButton);
    QCOMPARE(gui->dialogs().messages.last(),
             QStringLiteral("Refund AED 41.18 by Card for the items returned of INV-1000?"));
    const auto returns = gui->data().bills().returnsOf(sold.id);
    QCOMPARE(returns.size(), std::size_t(2));
    QCOMPARE(returns[1].billNo, QStringLiteral("RET-0002"));
    QCOMPARE(returns[1].paymentMethod, PaymentMethod::card);
    QCOMPARE(returns[0].figures().total + returns[1].figures().total, -46.43);
    // Stock is back to 24: 18 + 6.
    QCOMPARE(gui->data().products().getProduct(water->id)->stock, 24);

    // The sales history marks the credit notes with the bill they refund;
    // a credit note's own Details names it and offers no return.
    const BillRow row = SalesTableModel::rowOf(returns[1]);
    QCOMPARE(row.billNo, QStringLiteral("RET-0002"));
    QCOMPARE(row.total, QStringLiteral("-41.18"));
    QCOMPARE(row.paymentStatus, QStringLiteral("Return of INV-1000"));
    BillDetailsDialog credit(gui->context(), returns[1]);
    // A credit note's own Details has no return button, and its returns label names the bill it
    // refunds.
    QVERIFY(!credit.findChild<QPushButton*>(QStringLiteral("returnItemsButton")));
    QCOMPARE(labelText(&credit, "detailsReturns"), QStringLiteral("Return of INV-1000"));
    QCOMPARE(gui->dialogs().unexpected, 0);
  }

  // Nothing picked, or the confirmation answered No: nothing is stored.
  void refusedOrNotConfirmedStoresNothing() {
    const BillModel sold = sell();
    ReturnItemsDialog dialog(gui->context(), sold);
    dialog.show();
    // Confirming with every quantity still at zero is refused in the status label, and no
    // confirmation question is asked.
    QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
    QCOMPARE(dialog.statusLabel()->text(), QStringLiteral("Not returned: Nothing is picked to return"));
    QVERIFY(gui->dialogs().messages.isEmpty());

    // Return all fills the quantities; the confirmation is then answered No, so nothing is
    // recorded and water stock stays at the 14 left after the sale.
    QTest::mouseClick(dialog.returnAllButton(), Qt::LeftButton);
    gui->dialogs().messageAnswers.push_back(QMessageBox::No);
    QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
    QCOMPARE(gui->dialogs().messages.size(), 1);
    QVERIFY(!dialog.recorded());
    QVERIFY(gui->data().bills().returnsOf(sold.id).empty());
    QCOMPARE(gui->data().products().getProduct(water->id)->stock, 14);
  }
};

QTEST_MAIN(TestReturnItems)
#include "return_items_test.moc"
