/*
 * Runs the restart writer as a separate process on a fresh temporary folder, then opens a new
 * store on that folder and checks that every setting, record and bill the writer stored reads
 * back. The writer ends without closing any box, so the checks pass only if each write was on file
 * before its process ended. The shared restart constants give both sides the same ids and times.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "configs/invoice_configs.h"
#include "configs/store_configs.h"
#include "configs/tax_configs.h"
#include "db/bill.h"
#include "db/category.h"
#include "db/customer.h"
#include "db/dbs.h"
#include "db/print.h"
#include "db/product.h"
#include "restart_fixture.h"
#include "support/test_store.h"

namespace {

TEST(Restart, EverythingWrittenIsReadBackByANewProcess) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess writer;
  // The folder is the writer's only argument; any other argument count makes it exit with code 2.
  writer.start(QStringLiteral(RESTART_WRITER), {dir.path()});
  // Waits at most 60 seconds; on a timeout the test stops before opening the store.
  ASSERT_TRUE(writer.waitForFinished(60000));
  ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();

  // Opened only after the writer has exited, so both processes never hold the boxes at once.
  testsupport::TestStore store(dir.path());

  // The writer stored padded, mixed-case values; these expectations are their trimmed and
  // lowercased forms.
  EXPECT_EQ(testsupport::data().storeConfigs().storeName(), QStringLiteral("Corner Grocery"));
  EXPECT_EQ(testsupport::data().storeConfigs().storeAddress(), QStringLiteral("12 Souk St"));
  EXPECT_EQ(testsupport::data().storeConfigs().storePhone(), QStringLiteral("04 123 4567"));
  EXPECT_EQ(testsupport::data().storeConfigs().storeEmail(), QStringLiteral("shop@grocer.ae"));
  EXPECT_EQ(testsupport::data().taxConfigs().defaultTaxRate(), 7.5);
  EXPECT_EQ(testsupport::data().taxConfigs().taxCalculationMethod(), QStringLiteral("inclusive"));
  // Three numbers, INV/1000 to INV/1002, were taken, so both calls give the next unused one.
  EXPECT_EQ(testsupport::data().invoiceConfigs().getCurrentInvoiceNumber(), QStringLiteral("INV/1003"));
  EXPECT_EQ(testsupport::data().invoiceConfigs().generateNextInvoiceNumber(), QStringLiteral("INV/1003"));

  const auto product = testsupport::data().products().getProduct(QString::fromLatin1(restart::kProductId));
  ASSERT_TRUE(product);
  EXPECT_EQ(product->name, QStringLiteral("Basmati Rice 5kg"));
  // Two incrementUsage calls after the save.
  EXPECT_EQ(product->usageCount, 2);
  EXPECT_EQ(product->price, 42.5);
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("6291041500213"))->id, product->id);
  EXPECT_EQ(testsupport::data().products().getMostUsedProducts().size(), 1u);

  const auto categories = testsupport::data().categories().getAllCategories();
  ASSERT_EQ(categories.size(), 1u);
  EXPECT_EQ(categories[0].name, QStringLiteral("Grains"));

  const auto current = testsupport::data().customers().getCurrentCustomer();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->fullName, QStringLiteral("Fatima Noor"));
  EXPECT_EQ(current->customerType, CustomerType::business);
  EXPECT_EQ(current->dateCreatedMicros, restart::kBillTime);

  BillDB bills(testsupport::data().boxes().bills);
  EXPECT_EQ(bills.totalCount(), 3);
  const auto page = bills.getPaginatedBills(1, 50);
  ASSERT_EQ(page.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // The page lists the newest bill first, and bill i was made i minutes after kBillTime.
    const BillModel& b = page[2 - i];
    EXPECT_EQ(b.id, QString::fromLatin1(restart::kBillIds[i]));
    EXPECT_EQ(b.billNo, QStringLiteral("INV/%1").arg(1000 + i));
    EXPECT_EQ(b.createdAtMicros, restart::kBillTime + i * restart::kMinute);
    ASSERT_EQ(b.items.size(), 1u);
    EXPECT_EQ(b.items[0].quantity, 1.5 + i);
    EXPECT_EQ(b.items[0].price, 40.48);
    EXPECT_EQ(b.customerName, std::optional<QString>(QStringLiteral("Fatima Noor")));
  }
  EXPECT_EQ(bills.summaries().size(), 3u);

  const auto printer = testsupport::data().print().getDefaultPrinter();
  ASSERT_TRUE(printer);
  EXPECT_EQ(printer->name, QStringLiteral("TM-T20"));
  EXPECT_EQ(store.norv().box("bOrders")->length(), 0u);
}

}  // namespace
