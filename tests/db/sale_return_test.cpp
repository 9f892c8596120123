// Returns: a credit note of its own for part or all of a sold bill, never
// more back than was sold, the discounted amounts refunded, pieces back in
// stock, counted as a negative sale by the reports and the CSV, and nothing
// stored when a write fails.
#include "db/sale.h"

#include <gtest/gtest.h>

#include <QFile>

#include "calculations/bill_calculation.h"
#include "calculations/bill_return.h"
#include "db/app_data.h"
#include "db/reports.h"
#include "db/sales_export.h"
#include "store/fault_file_system.h"
#include "support/test_store.h"

namespace {

using Op = norv::FaultInjectingFileSystem::Op;

class Returns : public ::testing::Test {
 protected:
  void SetUp() override {
    fs = std::make_shared<norv::FaultInjectingFileSystem>();
    store = std::make_unique<testsupport::TestStore>(QString(), fs);
  }
  void TearDown() override {
    fs->clear();
    store.reset();
  }
  AppData& data() { return store->data(); }

  Product add(const QString& name, const QString& barcode, double price, const QString& unit, qint64 stock) {
    Product p(name, barcode, price, 0.0, QString(), stock, QString(), std::nullopt);
    p.weightUnit = unit;
    store->await(data().products().saveProduct(p));
    return p;
  }
  // A recorded sale of the products in the quantities, with a bill discount
  // in percent when given.
  BillModel sell(const std::vector<Product>& products, const std::vector<double>& quantities,
                 std::optional<double> discountPercent = std::nullopt) {
    std::vector<BillItemModel> lines;
    const TaxTerms terms = data().taxConfigs().terms();
    for (std::size_t i = 0; i < products.size(); ++i)
      lines = calculateBill(lines, products[i], terms, BillChange{.quantity = quantities[i]});
    const PricedBill priced =
        priceBill(lines, terms.effectiveMethod(), BillDiscount{.amount = 0.0, .percent = discountPercent});
    SaleRequest r;
    r.lines = priced.lines;
    r.taxMethod = terms.effectiveMethod();
    r.taxRate = terms.ratePercent;
    r.discountOverall = priced.discountOverall;
    r.discountPercent = discountPercent;
    r.paymentMethod = PaymentMethod::card;
    r.paidAmount = priced.figures.total;
    const SaleDB::Recorded sale = data().sales().record(r);
    store->await(sale.done);
    return sale.bill;
  }
  SaleDB::Recorded giveBack(const BillModel& bill, std::vector<std::pair<int, double>> picks, bool cash = false) {
    ReturnRequest r;
    r.billId = bill.id;
    r.refundInCash = cash;
    for (const auto& [line, quantity] : picks)
      r.lines.push_back({bill.items[static_cast<std::size_t>(line)].id, quantity});
    SaleDB::Recorded out = data().sales().recordReturn(r);
    store->await(out.done);
    return out;
  }
  qint64 stock(const Product& p) { return data().products().getProduct(p.id)->stock; }

  std::shared_ptr<norv::FaultInjectingFileSystem> fs;
  std::unique_ptr<testsupport::TestStore> store;
};

// One return of a sold bill: each row a sale (water 1.25 by the piece x 10,
// cheese 42.00 a kg x 0.755, bread 3.00 by the piece x 2; VAT 5% on top) and
// what comes back, with the credit note's figures worked out by hand.
struct OneReturn {
  const char* name;
  std::optional<double> discountPercent;
  std::vector<std::pair<int, double>> picks;   // line (water, cheese, bread), quantity
  double subtotal, discount, tax, total;       // of the credit note
  qint64 waterStock, cheeseStock, breadStock;  // after it (24, 8, 5 before the sale)
};

class OneReturnTable : public Returns, public ::testing::WithParamInterface<OneReturn> {};

TEST_P(OneReturnTable, CreditNoteFiguresAndStock) {
  const OneReturn& c = GetParam();
  const Product water = add("Water 1.5L", "100", 1.25, "pc", 24);
  const Product cheese = add("Cheese", "200", 42.0, "kg", 8);
  const Product bread = add("Bread", "300", 3.0, "pc", 5);
  const BillModel sold = sell({water, cheese, bread}, {10, 0.755, 2}, c.discountPercent);

  const SaleDB::Recorded back = giveBack(sold, c.picks);
  const BillModel& r = back.bill;
  EXPECT_EQ(r.billNo, QStringLiteral("RET-0001"));
  EXPECT_TRUE(r.isReturn());
  EXPECT_EQ(r.returnOf, sold.id);
  EXPECT_EQ(r.returnOfBillNo, sold.billNo);
  EXPECT_EQ(r.paymentMethod, PaymentMethod::card);  // as paid
  const BillFigures f = r.figures();
  EXPECT_EQ(f.subtotal, c.subtotal);
  EXPECT_EQ(f.discount, c.discount);
  EXPECT_EQ(f.tax, c.tax);
  EXPECT_EQ(f.total, c.total);
  EXPECT_EQ(r.paidAmount, c.total);
  for (const auto& line : r.items) EXPECT_LT(line.quantity, 0) << line.name.toStdString();
  EXPECT_EQ(stock(water), c.waterStock);
  EXPECT_EQ(stock(cheese), c.cheeseStock);
  EXPECT_EQ(stock(bread), c.breadStock);
  EXPECT_EQ(data().invoiceConfigs().getCurrentReturnNumber(), QStringLiteral("RET-0002"));

  // The sold bill is as it was, and the return reads back from the disk.
  store->reopen();
  const auto bills = store->data().bills().allBills();
  ASSERT_EQ(bills.size(), 2u);
  const auto stored = store->data().bills().returnsOf(sold.id);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].figures().total, c.total);
  for (const auto& b : bills) {
    if (b.id == sold.id) {
      EXPECT_FALSE(b.kind || b.returnOf || b.returnOfBillNo);
    }
  }
}

// The sale: water 12.50 + VAT 0.63, cheese 31.71 + VAT 1.59 (31.71 x 5% =
// 1.5855), bread 6.00 + VAT 0.30; total 52.73. With 10% off the bill (1.85
// shared 1.25 / 3.17 / 0.60 - 0.43 of the share and 1 fils remainder to the
// cheese), water is 11.25 + 0.56, cheese 28.54 + 1.43, bread 5.40 + 0.27.
INSTANTIATE_TEST_SUITE_P(
    Rows, OneReturnTable,
    ::testing::Values(
        OneReturn{"WholeBill", std::nullopt, {{0, 10}, {1, 0.755}, {2, 2}}, -50.21, 0.0, -2.52, -52.73, 24, 8, 5},
        // 4 of 10 waters: 5.00 and 0.63 x 4/10 = 0.252 of VAT.
        OneReturn{"FourWaters", std::nullopt, {{0, 4}}, -5.00, 0.0, -0.25, -5.25, 18, 8, 3},
        // Cheese by weight: no stock back; 31.71 x 0.3/0.755 = 12.60, 1.59 x 0.3/0.755 = 0.63.
        OneReturn{"SomeCheese", std::nullopt, {{1, 0.3}}, -12.60, 0.0, -0.63, -13.23, 14, 8, 3},
        // Discounted: bread back whole (6.00 less 0.60, VAT 0.27); 5 waters
        // 6.25 less half the water's 1.25 off (0.625 -> 0.62), net 5.63
        // (5.625 rounds up), VAT 0.28 of 0.56.
        OneReturn{"DiscountedBill", 10.0, {{0, 5}, {2, 2}}, -12.25, -1.22, -0.55, -11.58, 19, 8, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// Returns add up to the sold quantity and then refuse more; their money adds
// up to the line's exactly.
TEST_F(Returns, PartialReturnsUpToTheSoldQuantityThenRefused) {
  const Product water = add("Water 1.5L", "100", 1.25, "pc", 24);
  const Product cheese = add("Cheese", "200", 42.0, "kg", 8);
  const BillModel sold = sell({water, cheese}, {10, 0.755});

  // 3 waters: 3.75, VAT 0.63 x 0.3 = 0.189 -> 0.19; 0.455 kg of cheese:
  // 31.71 x 0.455 / 0.755 = 19.110 and 1.59 x 0.455 / 0.755 = 0.958.
  EXPECT_EQ(giveBack(sold, {{0, 3}, {1, 0.455}}).bill.figures().total, -24.01);
  auto left = returnableLines(sold, data().bills().returnsOf(sold.id));
  EXPECT_EQ(left[0].left(), 7);
  EXPECT_NEAR(left[1].left(), 0.3, 1e-9);
  const BillModel second = giveBack(sold, {{0, 7}, {1, 0.3}}, /*cash=*/true).bill;
  EXPECT_EQ(second.billNo, QStringLiteral("RET-0002"));
  EXPECT_EQ(second.paymentMethod, PaymentMethod::cash);
  // The rest: 12.50 + 0.63 + 31.71 + 1.59 = 46.43 back in all.
  EXPECT_EQ(second.figures().total, -22.42);
  EXPECT_EQ(stock(water), 24);

  left = returnableLines(sold, data().bills().returnsOf(sold.id));
  EXPECT_EQ(left[0].left(), 0);
  EXPECT_EQ(left[1].left(), 0);
  EXPECT_THROW(giveBack(sold, {{0, 1}}), ReturnRefused);
  EXPECT_THROW(giveBack(sold, {{1, 0.001}}), ReturnRefused);
  EXPECT_EQ(data().bills().allBills().size(), 3u);
  EXPECT_EQ(stock(water), 24);
  EXPECT_EQ(data().invoiceConfigs().getCurrentReturnNumber(), QStringLiteral("RET-0003"));
}

// Requests refused before anything is written.
TEST_F(Returns, RefusedRequestsWriteNothing) {
  const Product water = add("Water 1.5L", "100", 1.25, "pc", 24);
  const BillModel sold = sell({water}, {2});
  const BillModel credit = giveBack(sold, {{0, 1}}).bill;

  struct Bad {
    const char* why;
    QString billId;
    std::vector<ReturnPick> picks;
  };
  const std::vector<Bad> bad{
      {"more than is left", sold.id, {{sold.items[0].id, 1.5}}},
      {"nothing picked", sold.id, {}},
      {"all at zero", sold.id, {{sold.items[0].id, 0}}},
      {"below zero", sold.id, {{sold.items[0].id, -1}}},
      {"a line not on the bill", sold.id, {{QStringLiteral("[#zzzzz]"), 1}}},
      {"the same line twice", sold.id, {{sold.items[0].id, 0.5}, {sold.items[0].id, 0.5}}},
      {"a return returned", credit.id, {{credit.items[0].id, 1}}},
  };
  for (const Bad& b : bad) {
    ReturnRequest r;
    r.billId = b.billId;
    r.lines = b.picks;
    EXPECT_THROW(data().sales().recordReturn(r), ReturnRefused) << b.why;
  }
  ReturnRequest missing;
  missing.billId = QStringLiteral("no-such-bill");
  missing.lines = {{sold.items[0].id, 1}};
  EXPECT_THROW(data().sales().recordReturn(missing), std::exception);

  store->drain();
  EXPECT_EQ(data().bills().allBills().size(), 2u);
  EXPECT_EQ(stock(water), 23);
  EXPECT_EQ(data().invoiceConfigs().getCurrentReturnNumber(), QStringLiteral("RET-0002"));
}

// A bill stored before VAT was worked out per line (unit price and unit tax
// only, the bill discount apart) is returned by the figures it was sold at.
TEST_F(Returns, BillStoredBeforePerLineVat) {
  const Product water = add("Water 1.5L", "100", 1.25, "pc", 24);
  BillItemModel a = BillItemModel::fromProduct("100", "Water 1.5L", water.id, "pc", 1.25, 4, 0.06);
  BillItemModel b = BillItemModel::fromProduct("200", "Cheese", "cheese-id", "kg", 42.0, 0.5, 2.1);
  BillModel old = BillModel::create(QStringLiteral("INV-0999"), std::nullopt, std::nullopt, {a, b});
  old.discountOverall = 2.6;  // 5.00 + 21.00, + VAT 0.24 + 1.05, - 2.60 = 24.69
  old.paidAmount = 24.69;
  store->await(data().bills().saveBill(old));
  ASSERT_EQ(old.figures().total, 24.69);

  const BillModel r = giveBack(old, {{0, 4}, {1, 0.5}}).bill;
  EXPECT_EQ(r.figures().total, -24.69);
  EXPECT_EQ(r.figures().tax, -1.29);
  EXPECT_EQ(r.figures().discount, -2.6);
  EXPECT_EQ(stock(water), 28);
}

// Sales and returns of one day: the reports and the CSV count a return as a
// negative sale.
TEST_F(Returns, ReportsAndCsvCountReturnsAsNegativeSales) {
  const Product water = add("Water 1.5L", "100", 1.25, "pc", 24);
  const Product cheese = add("Cheese", "200", 42.0, "kg", 8);
  const BillModel first = sell({water, cheese}, {10, 0.755});  // 46.43
  const BillModel second = sell({water}, {2});                 // 2.50 + 0.13 = 2.63
  giveBack(first, {{0, 4}});                                   // -5.25

  ReportsDB reports(data().boxes().reports, data().bills());
  const auto month = reports.saveCurrentMonthReport();
  EXPECT_DOUBLE_EQ(month.today, 43.81);  // 46.43 + 2.63 - 5.25
  EXPECT_DOUBLE_EQ(month.thisMonth, 43.81);

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("day.csv"));
  SalesCsvExport exp(data().bills(), QDate(2025, 3, 12), QDate(2025, 3, 12), path);
  ASSERT_TRUE(exp.start());
  while (!exp.step(std::chrono::seconds(1))) {
  }
  ASSERT_TRUE(exp.finish()) << exp.error().toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray csv = file.readAll();
  EXPECT_TRUE(
      csv.contains("RET-0001,2025-03-12 10:30:00,,Water 1.5L,100,-4.00,pc,1.25,-0.25,-5.25,"
                   "-5.00,-0.25,0.00,-5.25\r\n"))
      << csv.toStdString();
  // The "Bill Total" column adds up to the day's figure.
  qint64 totalFils = 0;
  for (const QByteArray& row : csv.split('\n').mid(1)) {
    const QList<QByteArray> cells = row.trimmed().split(',');
    if (cells.size() == 14 && !cells[13].isEmpty()) totalFils += qRound64(cells[13].toDouble() * 100);
  }
  EXPECT_EQ(totalFils, 4381);
}

// A write that fails stores nothing of the return: no credit note, the stock
// as it was, the whole line still returnable, and its number never given again.
class ReturnFailure : public Returns, public ::testing::WithParamInterface<Op> {};

TEST_P(ReturnFailure, StoresNothingAndSaysWhy) {
  const Product water = add("Water 1.5L", "100", 1.25, "pc", 24);
  const BillModel sold = sell({water}, {10});

  fs->failNth(GetParam(), 1);
  ReturnRequest r;
  r.billId = sold.id;
  r.lines = {{sold.items[0].id, 4}};
  const SaleDB::Recorded failed = data().sales().recordReturn(r);
  EXPECT_THROW(store->await(failed.done), std::exception);
  store->drain();
  fs->clear();

  EXPECT_TRUE(data().bills().returnsOf(sold.id).empty());
  EXPECT_EQ(stock(water), 14);
  EXPECT_EQ(returnableLines(sold, data().bills().returnsOf(sold.id))[0].left(), 10);

  const SaleDB::Recorded next = giveBack(sold, {{0, 10}});
  EXPECT_NE(next.bill.billNo, failed.bill.billNo);
  store->reopen();
  const auto returns = store->data().bills().returnsOf(sold.id);
  ASSERT_EQ(returns.size(), 1u);
  EXPECT_EQ(returns[0].billNo, next.bill.billNo);
  EXPECT_EQ(store->data().products().getProduct(water.id)->stock, 24);
}

INSTANTIATE_TEST_SUITE_P(Writes, ReturnFailure, ::testing::Values(Op::Append, Op::Sync));

}  // namespace
