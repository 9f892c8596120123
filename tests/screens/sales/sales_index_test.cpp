// The sales history on a real window over a store in a temporary folder:
// the cells of a row, newest-first paging through every page, the empty
// table and the CSV export driven through the window.
#include <QAbstractItemModelTester>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <memory>

#include "db/app_data.h"
#include "screens/sales/export_range_dialog.h"
#include "screens/sales/index.h"
#include "support/gui_context.h"
#include "utils/clock.h"

namespace {

// Reads the date and time as local time and scales milliseconds since the epoch to the
// microseconds that createdAtMicros holds.
qint64 localMicros(QDate d, QTime t) { return QDateTime(d, t).toMSecsSinceEpoch() * 1000; }

BillItemModel line(const QString& name, double price, double qty, double tax) {
  // Every line shares the same fixed barcode and other fields; only name, price, quantity and tax
  // differ.
  return BillItemModel::fromProduct(QStringLiteral("629"), name, QStringLiteral("p"), QStringLiteral("pc"), price, qty,
                                    tax);
}

}  // namespace

class TestSalesIndex : public QObject {
  Q_OBJECT

  std::unique_ptr<testsupport::GuiContext> gui;

  void save(const BillModel& b) { gui->await(gui->data().bills().saveBill(b)); }
  // The bill is created with no customer and no delivery details; createdAtMicros is then
  // overwritten so each test sets the time that orders the history.
  BillModel bill(const QString& no, qint64 at, std::vector<BillItemModel> items = {}) {
    BillModel b = BillModel::create(no, std::nullopt, std::nullopt, std::move(items));
    b.createdAtMicros = at;
    return b;
  }
  // A window of the program's minimum size holding the screen.
  std::unique_ptr<SalesIndex> show() {
    // Each call builds a new screen, and the model reads the store when it is built;
    // nextVisitReadsAgain relies on this.
    auto screen = std::make_unique<SalesIndex>(gui->context());
    screen->resize(1200, 620);
    screen->show();
    return screen;
  }
  static QPushButton* button(QWidget* w, const char* name) {
    return w->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  static QString pageText(QWidget* w) { return w->findChild<QLabel*>(QStringLiteral("pageIndicator"))->text(); }

 private Q_SLOTS:
  void init() { gui = std::make_unique<testsupport::GuiContext>(); }
  void cleanup() { gui.reset(); }

  void rowCells_data() {
    QTest::addColumn<double>("price");  // one line of quantity 1, no tax
    QTest::addColumn<double>("paid");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("delivery");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("methodLabel");
    QTest::addColumn<QString>("deliveryLabel");
    QTest::addColumn<int>("methodIcon");

    // Icons are compared as ints because the data columns are declared with int.
    auto icon = [](Icon i) { return static_cast<int>(i); };
    // Method ints map 0 to Cash, 1 to Card and 2 to Online, with 3 shown as Unknown; delivery ints
    // map 0 to Delivery, 1 to Pickup and 2 to In-Store. A bill that owes 0 counts as Paid.
    QTest::newRow("nothing owed, nothing paid") << 0.0 << 0.0 << 0 << 2 << QString() << "0"
                                                << "Paid"
                                                << "Cash"
                                                << "In-Store" << icon(Icon::Money);
    QTest::newRow("unpaid") << 12.0 << 0.0 << 1 << 0 << "Sara"
                            << "12"
                            << "Unpaid"
                            << "Card"
                            << "Delivery" << icon(Icon::CreditCard);
    // Paying 6.25 of 12.5 is Partial. Totals keep at most two decimals and drop trailing zeros, so
    // 12.5 stays 12.5 and 12.345 becomes 12.35.
    QTest::newRow("half paid") << 12.5 << 6.25 << 2 << 1 << "Sara"
                               << "12.5"
                               << "Partial"
                               << "Online"
                               << "Pickup" << icon(Icon::Payment);
    QTest::newRow("overpaid, other method") << 12.345 << 20.0 << 3 << 2 << QString() << "12.35"
                                            << "Paid"
                                            << "Unknown"
                                            << "In-Store" << icon(Icon::HelpCircle);
    // A NaN paid amount is shown as Unpaid rather than compared with the total.
    QTest::newRow("not a number paid") << 5.0 << qQNaN() << 0 << 2 << QString() << "5"
                                       << "Unpaid"
                                       << "Cash"
                                       << "In-Store" << icon(Icon::Money);
  }
  void rowCells() {
    QFETCH(double, price);
    QFETCH(double, paid);
    QFETCH(int, method);
    QFETCH(int, delivery);
    QFETCH(QString, customer);
    std::vector<BillItemModel> items;
    // A price of 0 adds no line at all, so that row checks an empty bill.
    if (price != 0) items.push_back(line(QStringLiteral("Rice"), price, 1, 0));
    BillModel b = bill(QStringLiteral("INV-7"), localMicros(QDate(2025, 3, 5), QTime(9, 7, 41)), items);
    b.paidAmount = paid;
    b.paymentMethod = static_cast<PaymentMethod>(method);
    b.deliveryType = static_cast<DeliveryType>(delivery);
    // An empty customer is left unset on the bill, and the row's customer is then expected to be
    // empty too.
    if (!customer.isEmpty()) b.customerName = customer;
    save(b);

    auto screen = show();
    SalesTableModel* source = screen->source();
    // The tester checks the model's consistency for as long as it lives, reporting through QtTest
    // failures, and it ends with this slot.
    QAbstractItemModelTester tester(source, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(source->rowCount(), 1);
    const std::optional<BillRow> row = source->getRow(0);
    QVERIFY(row);
    // Past the last row getRow gives an empty optional.
    QVERIFY(!source->getRow(1));
    QCOMPARE(row->billNo, QStringLiteral("INV-7"));
    QCOMPARE(row->customer, customer);
    QTEST(row->total, "total");
    QTEST(row->paymentStatus, "status");
    QTEST(row->paymentMethod, "methodLabel");
    QTEST(row->deliveryType, "deliveryLabel");
    QTEST(static_cast<int>(row->paymentIcon), "methodIcon");
    // The time is shown to the minute, so 09:07:41 is shown as 09:07.
    QCOMPARE(row->createdAt, QStringLiteral("2025-03-05 - 09:07"));
    // The model serves the same texts to the view.
    QCOMPARE(source->index(0, SalesTableModel::Status).data().toString(), row->paymentStatus);
    QCOMPARE(source->index(0, SalesTableModel::Actions).data().toString(), QStringLiteral("Details"));
    QCOMPARE(source->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Bill No."));
    // Column 7 is the eighth and last header.
    QCOMPARE(source->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Actions"));
  }

  void deliveryIcons() {
    QCOMPARE(SalesTableModel::deliveryIcon(DeliveryType::delivery), Icon::LocalShipping);
    QCOMPARE(SalesTableModel::deliveryIcon(DeliveryType::pickup), Icon::Storefront);
    QCOMPARE(SalesTableModel::deliveryIcon(DeliveryType::inShop), Icon::Store);
  }

  void emptyStoreShowsNoRows() {
    auto screen = show();
    QCOMPARE(screen->source()->rowCount(), 0);
    QCOMPARE(screen->source()->totalCount(), 0);
    QVERIFY(screen->findChild<QLabel*>(QStringLiteral("emptySales"))->isVisible());
    QVERIFY(!screen->findChild<QTableView*>(QStringLiteral("salesTable"))->isVisible());
    QCOMPARE(pageText(screen.get()), QStringLiteral("Page 1 of 1"));
    QVERIFY(!button(screen.get(), "nextPage")->isEnabled());
    QVERIFY(!button(screen.get(), "lastPage")->isEnabled());
  }

  // 120 bills saved in a shuffled order of times: three pages, newest first.
  void pagesNewestFirstToTheLast() {
    const qint64 base = localMicros(QDate(2025, 3, 1), QTime(8, 0));
    for (int i = 0; i < 120; ++i) {
      // 37 and 120 share no factor, so n takes each value from 0 to 119 exactly once, in a
      // scrambled order; bill INV-n is saved n minutes after base, so save order and time order
      // differ.
      const int n = (i * 37) % 120;
      save(bill(QStringLiteral("INV-%1").arg(n), base + qint64(n) * 60'000'000));
    }
    auto screen = show();
    SalesTableModel* source = screen->source();
    QAbstractItemModelTester tester(source, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(source->totalCount(), 120);
    // With 50 rows a page, 120 bills make pages of 50, 50 and 20; page 1 holds INV-119 down to
    // INV-70.
    QCOMPARE(source->rowCount(), 50);
    QCOMPARE(pageText(screen.get()), QStringLiteral("Page 1 of 3"));
    QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("billCount"))->text(), QStringLiteral("1–50 of 120 bills"));
    for (int r = 0; r < 50; ++r) QCOMPARE(source->getRow(r)->billNo, QStringLiteral("INV-%1").arg(119 - r));
    QVERIFY(!button(screen.get(), "previousPage")->isEnabled());

    QTest::mouseClick(button(screen.get(), "nextPage"), Qt::LeftButton);
    QCOMPARE(source->page(), 2);
    // Page 2 starts right after INV-70.
    QCOMPARE(source->getRow(0)->billNo, QStringLiteral("INV-69"));
    QCOMPARE(pageText(screen.get()), QStringLiteral("Page 2 of 3"));

    QTest::mouseClick(button(screen.get(), "lastPage"), Qt::LeftButton);
    QCOMPARE(source->page(), 3);
    QCOMPARE(source->rowCount(), 20);
    // The last page holds the oldest 20: INV-19 down to INV-0.
    QCOMPARE(source->getRow(0)->billNo, QStringLiteral("INV-19"));
    QCOMPARE(source->getRow(19)->billNo, QStringLiteral("INV-0"));
    QVERIFY(!button(screen.get(), "nextPage")->isEnabled());
    QCOMPARE(screen->findChild<QLabel*>(QStringLiteral("billCount"))->text(), QStringLiteral("101–120 of 120 bills"));

    QTest::mouseClick(button(screen.get(), "previousPage"), Qt::LeftButton);
    QCOMPARE(source->page(), 2);
    QTest::mouseClick(button(screen.get(), "firstPage"), Qt::LeftButton);
    QCOMPARE(source->page(), 1);
    QCOMPARE(source->getRow(0)->billNo, QStringLiteral("INV-119"));
    // Past either end the page is clamped.
    QVERIFY(source->setPage(99));
    QCOMPARE(source->page(), 3);
    QVERIFY(source->setPage(0));
    QCOMPARE(source->page(), 1);
  }

  // A bill saved while the screen is shown appears on the next visit.
  void nextVisitReadsAgain() {
    save(bill(QStringLiteral("INV-1"), localMicros(QDate(2025, 3, 1), QTime(8, 0))));
    auto first = show();
    QCOMPARE(first->source()->rowCount(), 1);
    save(bill(QStringLiteral("INV-2"), localMicros(QDate(2025, 3, 2), QTime(8, 0))));
    // Saving while the screen is shown does not change its model; the second screen reads again
    // and puts the newer INV-2 first.
    QCOMPARE(first->source()->rowCount(), 1);
    first.reset();
    auto second = show();
    QCOMPARE(second->source()->rowCount(), 2);
    QCOMPARE(second->source()->getRow(0)->billNo, QStringLiteral("INV-2"));
  }

  // The export asks for the range (this month by default) and a file, then
  // writes it in slices while the window keeps running.
  void exportThroughTheWindow() {
    // Days run 1 + i % 11, from March 1 to 11, and adding i microseconds gives each bill its own
    // time. F-1 on February 27 lies before the range.
    for (int i = 0; i < 300; ++i)
      save(bill(QStringLiteral("M-%1").arg(i), localMicros(QDate(2025, 3, 1 + i % 11), QTime(9, 0)) + i,
                {line(QStringLiteral("Tea, green"), 4, 1, 0.2)}));
    save(bill(QStringLiteral("F-1"), localMicros(QDate(2025, 2, 27), QTime(9, 0)),
              {line(QStringLiteral("Old"), 1, 1, 0)}));
    auto screen = show();
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("march"));  // the program adds .csv
    QDate shownFrom, shownTo;
    // The range handler records the dates the dialog offers and accepts them unchanged; the
    // default range is the first of the month to March 12.
    gui->dialogs().dialogAnswers.push_back([&](QDialog& d) {
      auto& range = dynamic_cast<ExportRangeDialog&>(d);
      shownFrom = range.from();
      shownTo = range.to();
      return int(QDialog::Accepted);
    });
    gui->dialogs().fileAnswers.push_back(path);
    QTest::mouseClick(button(screen.get(), "exportCsv"), Qt::LeftButton);
    QCOMPARE(shownFrom, QDate(2025, 3, 1));
    QCOMPARE(shownTo, QDate(2025, 3, 12));
    // Right after the click the export is still running, since it is written in slices on the
    // event loop, and the export button stays disabled until it ends.
    QVERIFY(screen->exporting());
    QVERIFY(!button(screen.get(), "exportCsv")->isEnabled());
    QTRY_VERIFY(!screen->exporting());
    QVERIFY(button(screen.get(), "exportCsv")->isEnabled());
    QFile f(path + QStringLiteral(".csv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray csv = f.readAll();
    // The file starts with a fixed prefix of three bytes, then the header row.
    QVERIFY(csv.startsWith("\xEF\xBB\xBFInvoice No.,Date,"));
    // 301 line ends: one header row plus the 300 March bills, with CRLF endings.
    QCOMPARE(csv.count("\r\n"), 301);
    // The item name contains a comma, so each row writes it in quotes.
    QCOMPARE(csv.count("\"Tea, green\""), 300);
    QVERIFY(!csv.contains("F-1"));
    QCOMPARE(gui->dialogs().unexpected, 0);

    // A range dialog cancelled writes nothing and asks for no file.
    gui->dialogs().dialogAnswers.push_back([](QDialog&) { return int(QDialog::Rejected); });
    QTest::mouseClick(button(screen.get(), "exportCsv"), Qt::LeftButton);
    QVERIFY(!screen->exporting());
    QCOMPARE(gui->dialogs().unexpected, 0);
  }

  void exportCancelledLeavesNoFile() {
    // 2000 bills make the export long enough to still be running when Cancel is clicked.
    for (int i = 0; i < 2000; ++i)
      save(bill(QStringLiteral("M-%1").arg(i), localMicros(QDate(2025, 3, 2), QTime(9, 0)) + i,
                {line(QStringLiteral("Milk"), 4, 1, 0.2)}));
    auto screen = show();
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("x.csv"));
    gui->dialogs().dialogAnswers.push_back([](QDialog& d) {
      dynamic_cast<ExportRangeDialog&>(d).setRange(QDate(2025, 3, 1), QDate(2025, 3, 31));
      return int(QDialog::Accepted);
    });
    gui->dialogs().fileAnswers.push_back(path);
    QTest::mouseClick(button(screen.get(), "exportCsv"), Qt::LeftButton);
    QVERIFY(screen->exporting());
    QTest::mouseClick(button(screen.get(), "cancelExport"), Qt::LeftButton);
    QVERIFY(!screen->exporting());
    // The short wait lets any queued slice run, and the file must still not exist after it.
    QTest::qWait(50);
    QVERIFY(!QFile::exists(path));
  }

  void rangeDialogRefusesAReversedRange() {
    ExportRangeDialog d(QDate(2025, 3, 1), QDate(2025, 3, 12));
    auto* ok = d.findChild<QPushButton*>(QStringLiteral("exportOk"));
    QVERIFY(ok->isEnabled());
    // A start after the end disables the OK button; setRange does not reorder the dates.
    d.setRange(QDate(2025, 3, 13), QDate(2025, 3, 12));
    QVERIFY(!ok->isEnabled());
  }
};

QTEST_MAIN(TestSalesIndex)
#include "sales_index_test.moc"
