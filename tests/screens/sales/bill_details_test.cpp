// The details of a stored bill opened from the sales table, and the reprint
// of its receipt through the recording spooler.
#include <QAbstractItemModelTester>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <functional>
#include <limits>
#include <memory>

#include "components/common/dirhams.h"
#include "db/app_data.h"
#include "receipt/byte_text.h"
#include "screens/sales/bill_details.h"
#include "screens/sales/index.h"
#include "support/gui_context.h"

namespace {

// Turns a local date and time into microseconds since the epoch: QDateTime(d, t) is read as local
// time and its milliseconds are multiplied by 1000, so 21:07:30 stored this way shows back as
// "21:07".
qint64 localMicros(QDate d, QTime t) { return QDateTime(d, t).toMSecsSinceEpoch() * 1000; }

// Finds a QLabel by object name and returns its text; a missing label yields a placeholder that
// names it, so a QCOMPARE fails with that name instead of dereferencing null.
QString labelText(QWidget* w, const char* name) {
  auto* l = w->findChild<QLabel*>(QString::fromLatin1(name));
  return l ? l->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// Same as labelText, for a Dirhams amount widget looked up by object name.
QString amountText(QWidget* w, const char* name) {
  auto* d = w->findChild<Dirhams*>(QString::fromLatin1(name));
  return d ? d->amount() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

}  // namespace

// Each test gets its own testsupport::GuiContext, created in init and reset in cleanup; bills,
// settings and spooled jobs are reached through it.
class TestBillDetails : public QObject {
  Q_OBJECT

  std::unique_ptr<testsupport::GuiContext> gui;

  // Two lines: 2 × 42.5 = 85 with 2 × 2.13 = 4.26 VAT gives 89.26, and 0.75 × 6 = 4.5 with 0.75 ×
  // 0.4 = 0.3 VAT gives 4.8. A given customer sets both the id "c1" and the name; nullopt leaves
  // both unset.
  BillModel sampleBill(std::optional<QString> customer) {
    BillModel b = BillModel::create(
        QStringLiteral("INV-42"), customer ? std::optional<QString>(QStringLiteral("c1")) : std::nullopt, customer,
        {BillItemModel::fromProduct(QStringLiteral("6291001"), QStringLiteral("Basmati Rice 5kg"), QStringLiteral("p1"),
                                    QStringLiteral("pc"), 42.5, 2, 2.13),
         BillItemModel::fromProduct(QStringLiteral("6291002"), QStringLiteral("Tomatoes"), QStringLiteral("p2"),
                                    QStringLiteral("kg"), 6, 0.75, 0.4)});
    // A fixed creation time, so the shown date and the receipt bytes do not depend on when the
    // test runs.
    b.createdAtMicros = localMicros(QDate(2025, 3, 5), QTime(21, 7, 30));
    return b;
  }

  // Opens the details of the first row by clicking its "Details" button;
  // `inside` runs while the dialog is shown.
  void openFirstDetails(SalesIndex& screen, std::function<void(QDialog&)> inside) {
    // The answer is queued before the click because the details dialog opens during the click; the
    // callback runs the checks while it is shown, then returns Accepted to close it. A failing
    // QCOMPARE only leaves `inside`, so callers also set a flag to prove it ran.
    gui->dialogs().dialogAnswers.push_back([inside](QDialog& d) {
      inside(d);
      return int(QDialog::Accepted);
    });
    // The Actions cell of row 0 is located through the source model; buttonRect gives the button's
    // area inside that cell, and the click lands on its centre.
    auto* table = screen.findChild<QTableView*>(QStringLiteral("salesTable"));
    const QRect cell = table->visualRect(screen.source()->index(0, SalesTableModel::Actions));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, BillRowDelegate::buttonRect(cell).center());
  }

 private Q_SLOTS:
  void init() { gui = std::make_unique<testsupport::GuiContext>(); }
  void cleanup() { gui.reset(); }

  // The bill is saved before the screen is built, so the sales table lists it as row 0.
  void detailsWithCustomer() {
    gui->await(gui->data().bills().saveBill(sampleBill(QStringLiteral("Fatima Al Mansoori"))));
    SalesIndex screen(gui->context());
    screen.resize(1200, 620);
    screen.show();
    bool shown = false;
    openFirstDetails(screen, [&](QDialog& d) {
      shown = true;
      QCOMPARE(d.windowTitle(), QStringLiteral("Bill INV-42"));
      QCOMPARE(labelText(&d, "detailsBillNo"), QStringLiteral("INV-42"));
      QCOMPARE(labelText(&d, "detailsDate"), QStringLiteral("2025-03-05 - 21:07"));
      QCOMPARE(labelText(&d, "detailsCustomer"), QStringLiteral("Fatima Al Mansoori"));
      QCOMPARE(labelText(&d, "detailsPayment"), QStringLiteral("Cash"));
      QCOMPARE(labelText(&d, "detailsStatus"), QStringLiteral("Unpaid"));
      auto* lines = d.findChild<QTableView*>(QStringLiteral("detailsLines"));
      // Checks the lines model for consistency while the dialog is open, reporting any breach as a
      // QtTest failure.
      QAbstractItemModelTester tester(lines->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
      QCOMPARE(lines->model()->rowCount(), 2);
      auto cell = [&](int r, int c) { return lines->model()->index(r, c).data().toString(); };
      QCOMPARE(cell(0, BillLinesModel::Item), QStringLiteral("Basmati Rice 5kg"));
      QCOMPARE(cell(0, BillLinesModel::Quantity), QStringLiteral("2 pc"));
      QCOMPARE(cell(0, BillLinesModel::Price), QStringLiteral("42.5"));
      QCOMPARE(cell(0, BillLinesModel::Tax), QStringLiteral("4.26"));
      QCOMPARE(cell(0, BillLinesModel::LineTotal), QStringLiteral("89.26"));
      QCOMPARE(cell(1, BillLinesModel::Quantity), QStringLiteral("0.75 kg"));
      QCOMPARE(cell(1, BillLinesModel::LineTotal), QStringLiteral("4.8"));  // 4.5 + 0.3
      QCOMPARE(lines->model()->headerData(BillLinesModel::Tax, Qt::Horizontal).toString(), QStringLiteral("VAT"));
      // 85 + 4.5 = 89.5 before VAT; VAT 4.26 + 0.3 = 4.56; total 94.06.
      QCOMPARE(amountText(&d, "detailsSubtotal"), QStringLiteral("89.5"));
      QCOMPARE(amountText(&d, "detailsTax"), QStringLiteral("4.56"));
      QCOMPARE(amountText(&d, "detailsTotal"), QStringLiteral("94.06"));
      // With no discount on the bill, no discount amount is created at all.
      QVERIFY(!d.findChild<Dirhams*>(QStringLiteral("detailsDiscount")));
    });
    QVERIFY(shown);
    QCOMPARE(gui->dialogs().unexpected, 0);
  }

  // A discount of 3 lowers the total from 94.06 to 91.06; paying 100 covers it, so the status
  // reads "Paid".
  void detailsWithoutCustomer() {
    BillModel b = sampleBill(std::nullopt);
    b.discountOverall = 3;
    b.paidAmount = 100;
    gui->await(gui->data().bills().saveBill(b));
    SalesIndex screen(gui->context());
    screen.resize(1200, 620);
    screen.show();
    bool shown = false;
    openFirstDetails(screen, [&](QDialog& d) {
      shown = true;
      QCOMPARE(labelText(&d, "detailsCustomer"), QStringLiteral("No customer"));
      QCOMPARE(labelText(&d, "detailsStatus"), QStringLiteral("Paid"));
      QCOMPARE(amountText(&d, "detailsDiscount"), QStringLiteral("3"));
      QCOMPARE(amountText(&d, "detailsTotal"), QStringLiteral("91.06"));
      QCOMPARE(amountText(&d, "detailsPaid"), QStringLiteral("100"));
    });
    QVERIFY(shown);
  }

  // "Preview" draws the receipt the reprint would send, on the stored paper.
  void previewShowsThePaper_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<int>("width");
    // Each paper size must yield a preview picture exactly this many pixels wide.
    QTest::newRow("80mm") << QStringLiteral("80mm") << 576;
    QTest::newRow("58mm") << QStringLiteral("58mm") << 384;
  }
  void previewShowsThePaper() {
    QFETCH(QString, paper);
    QFETCH(int, width);
    // The paper is stored through printConfigs before the dialog is built; the setter's result
    // must be true.
    QVERIFY(gui->data().printConfigs().paperSize(paper));
    const BillModel b = sampleBill(QStringLiteral("Fatima"));
    BillDetailsDialog dialog(gui->context(), b);
    dialog.show();
    int pictureWidth = 0;
    // The preview opens a dialog of its own; this answer reads the pixmap width of its
    // receiptPicture label. If the label is absent the width stays 0 and the comparison fails.
    gui->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      if (auto* label = d.findChild<QLabel*>(QStringLiteral("receiptPicture"))) pictureWidth = label->pixmap().width();
      return int(QDialog::Accepted);
    });
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("previewReceipt")), Qt::LeftButton);
    QCOMPARE(pictureWidth, width);
    // An empty queue shows that the preview dialog really opened and used up the answer.
    QVERIFY(gui->dialogs().dialogAnswers.empty());
    // The spooler's job list is read while holding its mutex.
    QMutexLocker lock(&gui->spooler().mutex);
    QVERIFY(gui->spooler().jobs.isEmpty());  // a preview prints nothing
  }

  // A bill whose figures fall on half a fils: 0.5 kg of lemons at 4.21 a kg
  // with 0.21 VAT a kg is 2.105 with VAT 0.105; sold by card at 5 %, the
  // store's rate of the time.
  BillModel halfFilsBill() {
    BillModel b =
        BillModel::create(QStringLiteral("INV-7"), std::nullopt, std::nullopt,
                          {BillItemModel::fromProduct(QStringLiteral("6291003"), QStringLiteral("Lemons"),
                                                      QStringLiteral("p3"), QStringLiteral("kg"), 4.21, 0.5, 0.21)});
    // A fixed time just after midnight, so the fixture's printed time stays the same on every run.
    b.createdAtMicros = localMicros(QDate(2025, 12, 31), QTime(0, 4, 5));
    b.paymentMethod = PaymentMethod::card;
    // The rate and method are kept on the bill itself; the reprint must use these, not the store's
    // current rate.
    b.taxRate = 5.0;
    b.taxMethod = QStringLiteral("exclusive");
    return b;
  }

  // The reprint goes to the default printer with the bill's own time and
  // totals, byte for byte the receipt kept in receipts/ (ESC/POS as the
  // printer gets it), whatever day it is reprinted and whatever the store's
  // rate is now. A reprint moves no money, so even a cash sale's reprint
  // holds no drawer pulse.
  void reprintSendsTheBillsReceipt_data() {
    QTest::addColumn<QString>("bill");
    QTest::addColumn<int>("paperMm");
    QTest::addColumn<QString>("fixture");
    QTest::newRow("customer, two lines, 80 mm") << "INV-42" << 80 << "reprint_inv42_80mm.bin";
    QTest::newRow("half fils, card, 58 mm") << "INV-7" << 58 << "reprint_half_fils_58mm.bin";
  }
  void reprintSendsTheBillsReceipt() {
    QFETCH(QString, bill);
    QFETCH(int, paperMm);
    QFETCH(QString, fixture);
    // Row names choose between the two-line sample bill and the half-fils bill.
    const BillModel b = bill == QLatin1String("INV-42") ? sampleBill(QStringLiteral("Fatima")) : halfFilsBill();
    gui->await(gui->data().bills().saveBill(b));
    // Store name and address are set so the receipt header matches the stored fixture byte for
    // byte.
    QVERIFY(gui->data().storeConfigs().storeName(QStringLiteral("Velmora Grocery")));
    QVERIFY(gui->data().storeConfigs().storeAddress(QStringLiteral("Al Nahda, Dubai")));
    QVERIFY(gui->data().printConfigs().paperSize(QString::number(paperMm) + QStringLiteral("mm")));
    QVERIFY(gui->data().taxConfigs().defaultTaxRate(10.0));  // today's rate is not the bill's
    // A default printer must exist, or the reprint stops with a "Not printed" status.
    gui->await(gui->data().print().saveDefaultPrinter(QStringLiteral("Receipt_Printer"), QStringLiteral("USB"),
                                                      QStringLiteral("Receipt_Printer")));
    BillDetailsDialog dialog(gui->context(), b);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("printReceipt")), Qt::LeftButton);
    // Printing finishes after the click returns, so the status is polled until it reads as sent.
    QTRY_COMPARE(labelText(&dialog, "printStatus"), QStringLiteral("Receipt sent to the printer"));

    // The expected bytes come from the test's Qt resources under receipts/.
    QFile file(QStringLiteral(":/receipts/") + fixture);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(fixture));
    const QByteArray expected = file.readAll();
    QMutexLocker lock(&gui->spooler().mutex);
    // Exactly one job, sent to the default printer saved above.
    QCOMPARE(gui->spooler().jobs.size(), 1);
    QCOMPARE(gui->spooler().jobs[0].first, QStringLiteral("Receipt_Printer"));
    const QByteArray bytes = gui->spooler().jobs[0].second;
    // On a mismatch, bytetext::show renders the actual bytes readably in the failure message.
    QVERIFY2(bytes == expected, bytetext::show(bytes).c_str());
  }

  // A bill stored before its rate was kept prints its VAT without a rate
  // rather than today's; one sold at 5 % reprints at 5 % after the store's
  // rate changed.
  void reprintShowsTheBillsOwnRate() {
    // The store's rate is 10 %, so any "10.0%" on a receipt would mean today's rate leaked in.
    QVERIFY(gui->data().taxConfigs().defaultTaxRate(10.0));
    gui->await(gui->data().print().saveDefaultPrinter(QStringLiteral("Receipt_Printer"), QStringLiteral("USB"),
                                                      QStringLiteral("Receipt_Printer")));
    BillModel rated = sampleBill(QStringLiteral("Fatima"));
    // The first pass prints the bill with no stored rate; the second gives the same bill 5 %
    // exclusive before printing it again.
    for (const bool withRate : {false, true}) {
      if (withRate) {
        rated.taxRate = 5.0;
        rated.taxMethod = QStringLiteral("exclusive");
      }
      BillDetailsDialog dialog(gui->context(), rated);
      dialog.show();
      QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("printReceipt")), Qt::LeftButton);
      QTRY_COMPARE(labelText(&dialog, "printStatus"), QStringLiteral("Receipt sent to the printer"));
    }
    QMutexLocker lock(&gui->spooler().mutex);
    QCOMPARE(gui->spooler().jobs.size(), 2);
    // Without a stored rate the VAT line carries the amount but no percentage.
    QVERIFY(gui->spooler().jobs[0].second.contains("VAT: 4.56 AED"));
    QVERIFY(gui->spooler().jobs[1].second.contains("VAT (5.0%): 4.56 AED"));
    for (const auto& job : gui->spooler().jobs) QVERIFY(!job.second.contains("10.0%"));
  }

  // No default printer is saved in this test, so the reprint has nowhere to go.
  void reprintWithoutPrinterShowsTheReason() {
    const BillModel b = sampleBill(std::nullopt);
    BillDetailsDialog dialog(gui->context(), b);
    dialog.show();
    auto* print = dialog.findChild<QPushButton*>(QStringLiteral("printReceipt"));
    QTest::mouseClick(print, Qt::LeftButton);
    // The button is disabled right after the click while the print runs, and enabled again once
    // the status is shown.
    QVERIFY(!print->isEnabled());
    QTRY_COMPARE(labelText(&dialog, "printStatus"), QStringLiteral("Not printed: No printer found"));
    QVERIFY(print->isEnabled());
    QMutexLocker lock(&gui->spooler().mutex);
    // A failed reprint spools nothing.
    QCOMPARE(gui->spooler().jobs.size(), 0);
  }
};

QTEST_MAIN(TestBillDetails)
#include "bill_details_test.moc"
