// A sale as one operation: number, bill, usage, stock, customer, flushes;
// undone as a whole when a write fails.
#include "db/sale.h"

#include <gtest/gtest.h>

#include "calculations/bill_calculation.h"
#include "db/app_data.h"
#include "store/fault_file_system.h"
#include "support/test_store.h"

namespace {

using Op = norv::FaultInjectingFileSystem::Op;

class Sale : public ::testing::Test {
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
  CustomerModel customer() {
    CustomerModel c(QStringLiteral("Fatima Al Zahra"), QStringLiteral("+971 50 123 4567"), QString(), QString(),
                    QString(), CustomerType::individual, CustomerStatus::active);
    store->await(data().customers().saveCustomer(c));
    store->await(data().customers().setCurrentCustomer(c.id));
    return c;
  }
  SaleRequest request(const std::vector<Product>& products, const std::vector<double>& quantities) {
    std::vector<BillItemModel> lines;
    const TaxTerms terms = data().taxConfigs().terms();
    for (std::size_t i = 0; i < products.size(); ++i)
      lines = calculateBill(lines, products[i], terms, BillChange{.quantity = quantities[i]});
    const PricedBill priced = priceBill(lines, terms.effectiveMethod());
    SaleRequest r;
    r.lines = priced.lines;
    r.taxMethod = terms.effectiveMethod();
    r.taxRate = terms.ratePercent;
    r.paidAmount = priced.figures.total;
    return r;
  }

  std::shared_ptr<norv::FaultInjectingFileSystem> fs;
  std::unique_ptr<testsupport::TestStore> store;
};

TEST_F(Sale, StoresTheBillTakesStockForPiecesAndRaisesUsage) {
  const Product water = add("Water 1.5L", "100", 1.25, "pc", 24);
  const Product cheese = add("Cheese", "200", 42.0, "kg", 8);
  const CustomerModel c = customer();
  SaleRequest r = request({water, cheese}, {10, 0.755});
  r.customer = c;
  r.paymentMethod = PaymentMethod::cash;
  r.amountReceived = 100.0;
  r.changeGiven = 100.0 - r.paidAmount;

  const SaleDB::Recorded sale = data().sales().record(r);
  store->await(sale.done);

  EXPECT_EQ(sale.bill.billNo, QStringLiteral("INV-1000"));
  const auto bills = data().bills().getPaginatedBills(1, 50);
  ASSERT_EQ(bills.size(), 1u);
  const BillModel& b = bills[0];
  EXPECT_EQ(b.customerId, c.id);
  EXPECT_EQ(b.taxMethod, QStringLiteral("exclusive"));
  EXPECT_EQ(b.taxRate, 5.0);
  EXPECT_EQ(b.amountReceived, 100.0);
  // 10 x 1.25 = 12.50 with VAT 0.63 on the line; 0.755 x 42 = 31.71, VAT 1.59.
  EXPECT_EQ(b.figures().tax, 2.22);
  EXPECT_EQ(b.figures().total, 46.43);
  EXPECT_EQ(b.paidAmount, 46.43);
  EXPECT_EQ(b.paymentStatus(), BillModel::PaymentStatus::paid);

  EXPECT_EQ(data().products().getProduct(water.id)->stock, 14);  // by the piece: 24 - 10
  EXPECT_EQ(data().products().getProduct(cheese.id)->stock, 8);  // by weight: kept as entered
  EXPECT_EQ(data().products().getProduct(water.id)->usageCount, 1);
  EXPECT_FALSE(data().customers().getCurrentCustomer());
  EXPECT_EQ(data().invoiceConfigs().getCurrentInvoiceNumber(), QStringLiteral("INV-1001"));
}

TEST_F(Sale, StockMayGoBelowZero) {
  const Product p = add("Bread", "300", 3.0, "pc", 1);
  store->await(data().sales().record(request({p}, {3})).done);
  EXPECT_EQ(data().products().getProduct(p.id)->stock, -2);
}

// A write that fails while the sale is on its way to the disk undoes all of
// it: no bill, stock and usage as they were, the customer back on the till,
// and the number drawn for it never given again.
class SaleFailure : public Sale, public ::testing::WithParamInterface<Op> {};

TEST_P(SaleFailure, UndoesEverythingAndSpendsTheNumber) {
  const Product p = add("Milk", "400", 5.5, "pc", 10);
  const CustomerModel c = customer();
  SaleRequest r = request({p}, {2});
  r.customer = c;

  fs->failNth(GetParam(), 1);
  const SaleDB::Recorded sale = data().sales().record(r);
  // The till already sees the sale while it is written.
  EXPECT_EQ(data().products().getProduct(p.id)->stock, 8);
  EXPECT_THROW(store->await(sale.done), std::exception);
  store->drain();
  fs->clear();

  EXPECT_TRUE(data().bills().getPaginatedBills(1, 50).empty());
  EXPECT_EQ(data().products().getProduct(p.id)->stock, 10);
  EXPECT_EQ(data().products().getProduct(p.id)->usageCount, 0);
  ASSERT_TRUE(data().customers().getCurrentCustomer());
  EXPECT_EQ(data().customers().getCurrentCustomer()->id, c.id);

  // The next sale gets a number of its own, and the store agrees after a restart.
  const SaleDB::Recorded next = data().sales().record(request({p}, {1}));
  store->await(next.done);
  EXPECT_NE(next.bill.billNo, sale.bill.billNo);
  store->reopen();
  const auto bills = store->data().bills().getPaginatedBills(1, 50);
  ASSERT_EQ(bills.size(), 1u);
  EXPECT_EQ(bills[0].billNo, next.bill.billNo);
  EXPECT_EQ(store->data().products().getProduct(p.id)->stock, 9);
}

INSTANTIATE_TEST_SUITE_P(Writes, SaleFailure, ::testing::Values(Op::Append, Op::Sync));

}  // namespace
