/*
 * Checks the CSV export of bills over a date range. A SalesCsvExport is started, stepped in
 * time-bounded slices until step returns true, then finished, and the file it writes is compared
 * byte for byte with an expected text. A fixture of five bills, two just outside March 2025,
 * checks the range edges, the quoting of commas, quotes and line breaks, the guarding of cells
 * that begin like a formula, and the rounding of amounts. A cancelled export and an unwritable
 * path must both leave no file. The salescsv helpers field, safeText, amount, quantity and
 * billRows are also checked on their own.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>

#include "calculations/bill_calculation.h"
#include "db/bill.h"
#include "db/dbs.h"
#include "db/sales_export.h"
#include "models/bill.h"
#include "support/test_store.h"
#include "utils/clock.h"

namespace {

using testsupport::StoreTest;
using namespace std::chrono_literals;

// Builds a local-time instant, since the QDateTime is made with no zone, and turns its
// milliseconds into microseconds, so the part below the millisecond is always zero.
qint64 localMicros(int y, int mo, int d, int h, int mi, int s) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch() * 1000;
}

// Takes barcode before name, while fromProduct takes barcode, name, productId, unit, price,
// quantity, tax. The tax is per unit: in the expected file, 0.53 on 2 pieces shows as VAT 1.06.
BillItemModel line(const QString& name, const QString& barcode, const QString& unit, double price, double qty,
                   double tax) {
  return BillItemModel::fromProduct(barcode, name, QStringLiteral("p"), unit, price, qty, tax);
}

class SalesExportTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(dir.isValid());
  }
  // Pins the clock to the given instant so that create stamps it as the creation time, then resets
  // the clock. A customer id "c1" is set only when a customer name is given.
  BillModel bill(const QString& no, qint64 at, std::optional<QString> customer, std::vector<BillItemModel> items) {
    Clock::setFixedMicros(at);
    BillModel b = BillModel::create(no, customer ? std::optional<QString>(QStringLiteral("c1")) : std::nullopt,
                                    customer, std::move(items));
    Clock::reset();
    return b;
  }
  // The fixture: three bills in March 2025 and one on each side of it.
  void saveFixture(BillDB& db) {
    // The customer name holds quotes and a comma, the first item name holds a comma and a line
    // break, and the second line's barcode "=1+1" begins like a formula. Each lands in the CSV
    // quoted or guarded.
    db.saveBill(
        bill(QStringLiteral("INV-1"), localMicros(2025, 3, 5, 9, 7, 30), QStringLiteral("Ahmed \"Abu\" Ali, Jr."),
             {line(QStringLiteral("Rice, Basmati\n5kg"), QStringLiteral("629100"), QStringLiteral("pc"), 10.5, 2, 0.53),
              line(QStringLiteral("حليب طازج"), QStringLiteral("=1+1"), QStringLiteral("kg"), 4.0, 0.345, 0.2)}));
    // The last minute of March 31 must still be in range. The overall discount of 1.0 takes the
    // total from 5.25 to 4.25.
    BillModel milk = bill(QStringLiteral("INV-2"), localMicros(2025, 3, 31, 23, 59, 0), std::nullopt,
                          {line(QStringLiteral("Milk"), QString(), QStringLiteral("pc"), 5.0, 1, 0.25)});
    milk.discountOverall = 1.0;
    db.saveBill(milk);
    // A bill with no items still gives one row, with the line columns empty and all of its totals
    // at 0.00.
    db.saveBill(bill(QStringLiteral("INV-3"), localMicros(2025, 3, 10, 12, 0, 0), std::nullopt, {}));
    // The last second of February and midnight of April 1 must both fall outside a range of March
    // 1 to March 31. The range therefore starts at local midnight and runs to the end of its last
    // day.
    db.saveBill(bill(QStringLiteral("INV-0"), localMicros(2025, 2, 28, 23, 59, 59), std::nullopt,
                     {line(QStringLiteral("Before"), QString(), QStringLiteral("pc"), 1, 1, 0)}));
    db.saveBill(bill(QStringLiteral("INV-4"), localMicros(2025, 4, 1, 0, 0, 0), std::nullopt,
                     {line(QStringLiteral("After"), QString(), QStringLiteral("pc"), 1, 1, 0)}));
  }
  // Returns an empty array when the file cannot be opened, so a missing file never equals an
  // expected text.
  QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
  }
  // Removed with everything in it when the fixture is destroyed.
  QTemporaryDir dir;
};

// The expected file: three leading bytes, the heading, then rows ended by CRLF, while a line break
// inside a quoted name stays a bare newline. Rows follow creation time (INV-1, INV-3, INV-2), not
// the order of saving. A bill's totals appear only on its first row. The second line shows 0.345 x
// 4.00 = 1.38 with VAT 0.2 x 0.345 = 0.069, giving 0.07 and a line total of 1.449, which shows as
// 1.45. The bill's subtotal is 21 + 1.38 = 22.38, its VAT 1.129 shows as 1.13, and its total is
// 23.51.
const QByteArray kMarch =
    "\xEF\xBB\xBF"
    "Invoice No.,Date,Customer,Product,Barcode,Quantity,Unit,Unit Price,VAT,Line Total,"
    "Bill Subtotal,Bill VAT,Bill Discount,Bill Total\r\n"
    "INV-1,2025-03-05 09:07:30,\"Ahmed \"\"Abu\"\" Ali, Jr.\",\"Rice, Basmati\n5kg\",629100,2.00,pc,10.50,1.06,22.06,"
    "22.38,1.13,0.00,23.51\r\n"
    "INV-1,2025-03-05 09:07:30,\"Ahmed \"\"Abu\"\" Ali, Jr.\",\xD8\xAD\xD9\x84\xD9\x8A\xD8\xA8 "
    "\xD8\xB7\xD8\xA7\xD8\xB2\xD8\xAC,'=1+1,0.345,kg,4.00,0.07,1.45,,,,\r\n"
    "INV-3,2025-03-10 12:00:00,,,,,,,,,0.00,0.00,0.00,0.00\r\n"
    "INV-2,2025-03-31 23:59:00,,Milk,,1.00,pc,5.00,0.25,5.25,5.00,0.25,1.00,4.25\r\n";

TEST_F(SalesExportTest, MonthOfBillsByteForByte) {
  BillDB db(testsupport::data().boxes().bills);
  saveFixture(db);
  const QString path = dir.filePath(QStringLiteral("march.csv"));
  SalesCsvExport exp(db, QDate(2025, 3, 1), QDate(2025, 3, 31), path);
  ASSERT_TRUE(exp.start()) << exp.error().toStdString();
  // total() is known once start has run and counts only the three March bills.
  EXPECT_EQ(exp.total(), 3);
  while (!exp.step(1s)) {
  }
  ASSERT_TRUE(exp.finish()) << exp.error().toStdString();
  EXPECT_EQ(readAll(path), kMarch);
}

// The 200 extra January bills are one microsecond apart and fall outside March. The export must
// skip them and still give exactly the March file when every slice has no time at all. The loops
// end only if each zero-time step still makes progress.
TEST_F(SalesExportTest, SlicesOfNoTimeGiveTheSameFile) {
  BillDB db(testsupport::data().boxes().bills);
  saveFixture(db);
  // Enough bills that a slice ends before the range does.
  for (int i = 0; i < 200; ++i)
    db.saveBill(bill(QStringLiteral("X-%1").arg(i), localMicros(2025, 1, 1, 8, 0, 0) + i, std::nullopt, {}));
  const QString path = dir.filePath(QStringLiteral("sliced.csv"));
  SalesCsvExport exp(db, QDate(2025, 3, 1), QDate(2025, 3, 31), path);
  ASSERT_TRUE(exp.start());
  int steps = 0;
  while (!exp.step(0us)) ++steps;
  ASSERT_TRUE(exp.finish());
  EXPECT_EQ(readAll(path), kMarch);

  // A range whose first and last day are the same date covers that whole day, so all 200 bills at
  // 08:00 fall in it.
  SalesCsvExport january(db, QDate(2025, 1, 1), QDate(2025, 1, 1), dir.filePath(QStringLiteral("jan.csv")));
  ASSERT_TRUE(january.start());
  EXPECT_EQ(january.total(), 200);
  steps = 0;
  while (!january.step(0us)) ++steps;
  EXPECT_GE(steps, 2);  // 200 bills do not fit one slice of no time
  EXPECT_EQ(january.written(), 200);
  ASSERT_TRUE(january.finish());
  // 201 CRLFs: the heading plus one row for each of the 200 bills without items.
  EXPECT_EQ(readAll(dir.filePath(QStringLiteral("jan.csv"))).count("\r\n"), 201);
}

TEST_F(SalesExportTest, EmptyRangeGivesTheHeadingOnly) {
  BillDB db(testsupport::data().boxes().bills);
  saveFixture(db);
  const QString path = dir.filePath(QStringLiteral("empty.csv"));
  SalesCsvExport exp(db, QDate(2024, 6, 1), QDate(2024, 6, 30), path);
  ASSERT_TRUE(exp.start());
  EXPECT_EQ(exp.total(), 0);
  // With nothing in range, the first step already reports that the export is done.
  EXPECT_TRUE(exp.step(1s));
  ASSERT_TRUE(exp.finish());
  // The file is the same three leading bytes followed by the heading row alone.
  EXPECT_EQ(readAll(path), QByteArray("\xEF\xBB\xBF") + salescsv::headerRow());
}

TEST_F(SalesExportTest, CancelAndUnwritableFolderLeaveNoFile) {
  BillDB db(testsupport::data().boxes().bills);
  saveFixture(db);
  const QString path = dir.filePath(QStringLiteral("cancelled.csv"));
  SalesCsvExport exp(db, QDate(2025, 3, 1), QDate(2025, 3, 31), path);
  ASSERT_TRUE(exp.start());
  // After cancel, finish fails and no file is left at the target path.
  exp.cancel();
  EXPECT_FALSE(exp.finish());
  EXPECT_FALSE(QFile::exists(path));

  SalesCsvExport nowhere(db, QDate(2025, 3, 1), QDate(2025, 3, 31),
                         dir.filePath(QStringLiteral("no/such/folder/x.csv")));
  // start fails when the folder does not exist, leaves a message in error(), and a later finish
  // also fails.
  EXPECT_FALSE(nowhere.start());
  EXPECT_FALSE(nowhere.error().isEmpty());
  EXPECT_FALSE(nowhere.finish());
}

TEST(SalesCsvFields, Table) {
  struct Case {
    QString in;
    QByteArray out;
  };
  // field quotes a value only when it holds a comma, a quote or a line break, and doubles each
  // quote inside it. An empty value gives an empty field.
  for (const Case& c : {Case{QStringLiteral("plain"), "plain"}, Case{QStringLiteral("a,b"), "\"a,b\""},
                        Case{QStringLiteral("say \"hi\""), "\"say \"\"hi\"\"\""},
                        Case{QStringLiteral("two\r\nlines"), "\"two\r\nlines\""}, Case{QString(), ""}}) {
    EXPECT_EQ(salescsv::field(c.in), c.out) << c.in.toStdString();
  }
  // A value beginning with '-' or '@' is given a leading apostrophe, as the '=' barcode is in the
  // fixture. Plain text is left as it is.
  EXPECT_EQ(salescsv::safeText(QStringLiteral("-5 off")), QStringLiteral("'-5 off"));
  EXPECT_EQ(salescsv::safeText(QStringLiteral("@home")), QStringLiteral("'@home"));
  EXPECT_EQ(salescsv::safeText(QStringLiteral("Milk")), QStringLiteral("Milk"));
  EXPECT_EQ(salescsv::amount(12.345), QStringLiteral("12.35"));  // 12.345 is stored above the half
  // A negative amount that rounds to zero prints with no minus sign.
  EXPECT_EQ(salescsv::amount(-0.001), QStringLiteral("0.00"));
  EXPECT_EQ(salescsv::amount(-3), QStringLiteral("-3.00"));
  EXPECT_EQ(salescsv::amount(0.125), QStringLiteral("0.13"));  // an exact half goes away from zero
  EXPECT_EQ(salescsv::amount(-0.125), QStringLiteral("-0.13"));
  // A quantity keeps at least two decimals and more when it needs them, so 0.125 keeps all three.
  EXPECT_EQ(salescsv::quantity(2), QStringLiteral("2.00"));
  EXPECT_EQ(salescsv::quantity(1.5), QStringLiteral("1.50"));
  EXPECT_EQ(salescsv::quantity(0.125), QStringLiteral("0.125"));
}

// A bill's rows carry the figures every other screen shows: a weighed line
// of a former bill by its exact unit arithmetic (0.99 x 1.5 = 1.485 gives
// 1.49, its tax 0.05 x 2.5 = 0.125 gives 0.13), and the bill's totals as
// BillModel::figures() gives them.
TEST(SalesCsvRows, LinesAndTotalsAreTheBillsOwnFigures) {
  // Lines made by fromProduct carry only price, quantity and per-unit tax, so their figures come
  // from those alone.
  BillModel old =
      BillModel::create(QStringLiteral("INV-1000"), std::nullopt, std::nullopt,
                        {BillItemModel::fromProduct(QStringLiteral("1"), QStringLiteral("Apples"), QStringLiteral("p1"),
                                                    QStringLiteral("kg"), 0.99, 1.5, 0.05),
                         BillItemModel::fromProduct(QStringLiteral("2"), QStringLiteral("Figs"), QStringLiteral("p2"),
                                                    QStringLiteral("kg"), 2.0, 2.5, 0.05)});
  const QByteArray rows = salescsv::billRows(old);
  const QList<QByteArray> lines = rows.split('\n');
  ASSERT_GE(lines.size(), 2);
  const BillFigures f = old.figures();
  // Unit price, tax, line total, then the bill's subtotal, tax, discount, total.
  EXPECT_TRUE(lines[0].contains(",0.99,0.08,1.56,6.49,0.20,0.00,6.69")) << lines[0].toStdString();
  // Figs: 5 + 0.125 = 5.125 shows as 5.13, and the four bill columns stay empty on the second row.
  EXPECT_TRUE(lines[1].contains(",2.00,0.13,5.13,,,,")) << lines[1].toStdString();
  EXPECT_EQ(f.total, 6.69);

  // A line priced on the line shows its own VAT and amount.
  const TaxTerms terms{QStringLiteral("exclusive"), 5.0, true};
  Product water(QStringLiteral("Water"), QStringLiteral("3"), 1.25, 0, QString(), 0, QString(), std::nullopt);
  BillModel now = BillModel::create(QStringLiteral("INV-1001"), std::nullopt, std::nullopt,
                                    calculateBill({}, water, terms, BillChange{.quantity = 10}));
  const QByteArray newRows = salescsv::billRows(now);
  // calculateBill prices the line itself: 10 x 1.25 = 12.50, VAT 5% = 0.625 shown as 0.63, and a
  // total of 13.125 shown as 13.13. The bill's VAT is that of its only line.
  EXPECT_TRUE(newRows.contains(",1.25,0.63,13.13,12.50,0.63,0.00,13.13")) << newRows.toStdString();
}

}  // namespace
