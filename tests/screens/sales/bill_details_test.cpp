// The details of a stored bill opened from the sales table, and the reprint
// of its receipt through the recording spooler.
#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <functional>
#include <limits>
#include <memory>

#include "components/common/dirhams.h"
#include "receipt/receipt.h"
#include "db/app_data.h"
#include "screens/sales/bill_details.h"
#include "screens/sales/index.h"
#include "support/gui_context.h"

namespace {

qint64 localMicros(QDate d, QTime t) { return QDateTime(d, t).toMSecsSinceEpoch() * 1000; }

QString labelText(QWidget* w, const char* name) {
  auto* l = w->findChild<QLabel*>(QString::fromLatin1(name));
  return l ? l->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

QString amountText(QWidget* w, const char* name) {
  auto* d = w->findChild<Dirhams*>(QString::fromLatin1(name));
  return d ? d->amount() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

}  // namespace

class TestBillDetails : public QObject {
  Q_OBJECT

  std::unique_ptr<testsupport::GuiContext> gui;

  BillModel sampleBill(std::optional<QString> customer) {
    BillModel b = BillModel::create(
        QStringLiteral("INV-42"), customer ? std::optional<QString>(QStringLiteral("c1")) : std::nullopt, customer,
        {BillItemModel::fromProduct(QStringLiteral("6291001"), QStringLiteral("Basmati Rice 5kg"), QStringLiteral("p1"),
                                    QStringLiteral("pc"), 42.5, 2, 2.13),
         BillItemModel::fromProduct(QStringLiteral("6291002"), QStringLiteral("Tomatoes"), QStringLiteral("p2"),
                                    QStringLiteral("kg"), 6, 0.75, 0.4)});
    b.createdAtMicros = localMicros(QDate(2025, 3, 5), QTime(21, 7, 30));
    return b;
  }

  // Opens the details of the first row by clicking its "Details" button;
  // `inside` runs while the dialog is shown.
  void openFirstDetails(SalesIndex& screen, std::function<void(QDialog&)> inside) {
    gui->dialogs().dialogAnswers.push_back([inside](QDialog& d) {
      inside(d);
      return int(QDialog::Accepted);
    });
    auto* table = screen.findChild<QTableView*>(QStringLiteral("salesTable"));
    const QRect cell = table->visualRect(screen.source()->index(0, SalesTableModel::Actions));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, BillRowDelegate::buttonRect(cell).center());
  }

 private Q_SLOTS:
  void init() { gui = std::make_unique<testsupport::GuiContext>(); }
  void cleanup() { gui.reset(); }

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
      QCOMPARE(amountText(&d, "detailsSubtotal"), QStringLiteral("89.5"));
      QCOMPARE(amountText(&d, "detailsTax"), QStringLiteral("4.56"));
      QCOMPARE(amountText(&d, "detailsTotal"), QStringLiteral("94.06"));
      QVERIFY(!d.findChild<Dirhams*>(QStringLiteral("detailsDiscount")));
    });
    QVERIFY(shown);
    QCOMPARE(gui->dialogs().unexpected, 0);
  }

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
    QTest::newRow("80mm") << QStringLiteral("80mm") << 576;
    QTest::newRow("58mm") << QStringLiteral("58mm") << 384;
  }
  void previewShowsThePaper() {
    QFETCH(QString, paper);
    QFETCH(int, width);
    QVERIFY(gui->data().printConfigs().paperSize(paper));
    const BillModel b = sampleBill(QStringLiteral("Fatima"));
    BillDetailsDialog dialog(gui->context(), b);
    dialog.show();
    int pictureWidth = 0;
    gui->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      if (auto* label = d.findChild<QLabel*>(QStringLiteral("receiptPicture")))
        pictureWidth = label->pixmap().width();
      return int(QDialog::Accepted);
    });
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("previewReceipt")), Qt::LeftButton);
    QCOMPARE(pictureWidth, width);
    QVERIFY(gui->dialogs().dialogAnswers.empty());
    QMutexLocker lock(&gui->spooler().mutex);
    QVERIFY(gui->spooler().jobs.isEmpty());  // a preview prints nothing
  }

  // The reprint goes to the default printer with the bill's own time and
  // totals: the bytes equal the receipt built for those values.
  void reprintSendsTheBillsReceipt() {
    const BillModel b = sampleBill(QStringLiteral("Fatima"));
    gui->await(gui->data().bills().saveBill(b));
    QVERIFY(gui->data().storeConfigs().storeName(QStringLiteral("Velmora Grocery")));
    QVERIFY(gui->data().storeConfigs().storeAddress(QStringLiteral("Al Nahda, Dubai")));
    gui->await(gui->data().print().saveDefaultPrinter(QStringLiteral("Receipt_Printer"), QStringLiteral("USB"),
                                                      QStringLiteral("Receipt_Printer")));
    BillDetailsDialog dialog(gui->context(), b);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("printReceipt")), Qt::LeftButton);
    QTRY_COMPARE(labelText(&dialog, "printStatus"), QStringLiteral("Receipt sent to the printer"));

    // The figures of the Details view; a bill stored before its rate was kept
    // prints its tax without a rate rather than today's.
    const ReceiptResult expected = receiptBytes(Receipt::fromBill(
        b, {QStringLiteral("Velmora Grocery"), QStringLiteral("Al Nahda, Dubai"), QString()}, ReceiptSettings{}));
    QVERIFY(expected.ok);
    {
      QMutexLocker lock(&gui->spooler().mutex);
      QCOMPARE(gui->spooler().jobs.size(), 1);
      QCOMPARE(gui->spooler().jobs[0].first, QStringLiteral("Receipt_Printer"));
      const QByteArray bytes = gui->spooler().jobs[0].second;
      QCOMPARE(bytes, expected.bytes);
      QVERIFY(bytes.contains("Date: 2025-03-05 09:07 PM"));
      QVERIFY(!bytes.contains("2025-03-12"));  // not the day of the reprint
      QVERIFY(bytes.contains("Total: 94.06 AED"));
      QVERIFY(bytes.contains("Invoice No: " + b.billNo.toLatin1()));
      QVERIFY(bytes.contains("VAT: "));
    }

    // A bill sold at 5 % reprints at 5 % after the store's rate changed.
    QVERIFY(gui->data().taxConfigs().defaultTaxRate(10.0));
    BillModel rated = b;
    rated.taxRate = 5.0;
    rated.taxMethod = QStringLiteral("exclusive");
    BillDetailsDialog again(gui->context(), rated);
    again.show();
    QTest::mouseClick(again.findChild<QPushButton*>(QStringLiteral("printReceipt")), Qt::LeftButton);
    QTRY_COMPARE(labelText(&again, "printStatus"), QStringLiteral("Receipt sent to the printer"));
    QMutexLocker lock(&gui->spooler().mutex);
    QCOMPARE(gui->spooler().jobs.size(), 2);
    QVERIFY(gui->spooler().jobs[1].second.contains("VAT (5.0%): "));
    QVERIFY(!gui->spooler().jobs[1].second.contains("10.0%"));
  }

  void reprintWithoutPrinterShowsTheReason() {
    const BillModel b = sampleBill(std::nullopt);
    BillDetailsDialog dialog(gui->context(), b);
    dialog.show();
    auto* print = dialog.findChild<QPushButton*>(QStringLiteral("printReceipt"));
    QTest::mouseClick(print, Qt::LeftButton);
    QVERIFY(!print->isEnabled());
    QTRY_COMPARE(labelText(&dialog, "printStatus"), QStringLiteral("Not printed: No printer found"));
    QVERIFY(print->isEnabled());
    QMutexLocker lock(&gui->spooler().mutex);
    QCOMPARE(gui->spooler().jobs.size(), 0);
  }
};

QTEST_MAIN(TestBillDetails)
#include "bill_details_test.moc"
