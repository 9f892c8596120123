/*
 * Tests openAllBoxes. On a new folder it creates seven box files; Boxes exposes six handles, and
 * bOrders is opened but not exposed. Stored data survives a reopen, while the orders file stays
 * empty and unchanged. Opening stops at the first box that fails and reports it through
 * BoxOpenError, so later boxes stay closed and their files are not created. AppData refuses Boxes
 * with null handles.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "db/app_data.h"
#include "db/dbs.h"
#include "db/product.h"
#include "support/test_store.h"

namespace {

// Each box's file is its name in lower case followed by .norv.
const QStringList kFiles = {"bmain.norv",  "bproducts.norv",  "borders.norv", "bcategories.norv",
                            "bbills.norv", "bcustomers.norv", "breports.norv"};

TEST(OpenAllBoxes, FirstRunCreatesTheSevenFilesAndFillsTheHandles) {
  testsupport::TestStore store;
  const QDir dir(store.folder());
  for (const QString& f : kFiles) EXPECT_TRUE(dir.exists(f)) << f.toStdString();

  const Boxes& b = store.boxes();
  // Each Boxes field is the same handle the store returns for that box name.
  EXPECT_EQ(b.main, store.norv().box("bMain"));
  EXPECT_EQ(b.products, store.norv().box("bProducts"));
  EXPECT_EQ(b.categories, store.norv().box("bCategories"));
  EXPECT_EQ(b.bills, store.norv().box("bBills"));
  EXPECT_EQ(b.customers, store.norv().box("bCustomers"));
  EXPECT_EQ(b.reports, store.norv().box("bReports"));
  EXPECT_TRUE(store.norv().isBoxOpen("bOrders"));
  for (const auto& box : {b.main, b.products, b.categories, b.bills, b.customers, b.reports}) {
    EXPECT_EQ(box->length(), 0u) << box->name();
  }
  EXPECT_TRUE(testsupport::data().products().getAllProducts().empty());
}

TEST(OpenAllBoxes, OrdersBoxStaysEmptyAndDataSurvivesReopening) {
  testsupport::TestStore store;
  const QString orders = QDir(store.folder()).filePath("borders.norv");
  // Size of the new, empty orders file, compared after the other writes and the reopen.
  const qint64 emptySize = QFileInfo(orders).size();
  Product p(QStringLiteral("Tea"), QStringLiteral("1"), 2, 1, QString(), 1, QString(), std::nullopt);
  store.await(testsupport::data().products().saveProduct(p));
  store.await(testsupport::data().boxes().main->put("storeName", "Corner Grocery"));
  store.reopen();
  EXPECT_EQ(store.norv().box("bOrders")->length(), 0u);
  EXPECT_EQ(QFileInfo(orders).size(), emptySize);
  EXPECT_EQ(testsupport::data().products().getProduct(p.id)->name, QStringLiteral("Tea"));
  EXPECT_EQ(testsupport::data().boxes().main->get("storeName"), norv::Value("Corner Grocery"));
}

TEST(OpenAllBoxes, StopsAtTheFirstBoxThatCannotOpen) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A folder where the categories box file belongs makes that open fail.
  ASSERT_TRUE(QDir(dir.path()).mkdir("bcategories.norv"));

  // Builds the store by hand rather than through TestStore, so that openAllBoxes runs on the
  // prepared folder.
  norv::EventQueue queue;
  norv::NorvImpl norv(queue.poster());
  norv.init(dir.path().toStdString());
  auto done = openAllBoxes(norv);
  // Runs queued work until the open sequence finishes, here with an error.
  queue.runUntil([&] { return done.isDone(); });
  ASSERT_TRUE(done.error());
  try {
    std::rethrow_exception(done.error());
  } catch (const BoxOpenError& e) {
    // The error names the failing box, carries the underlying cause, and includes the box name in
    // what().
    EXPECT_EQ(e.boxName(), "bCategories");
    EXPECT_TRUE(e.cause());
    EXPECT_NE(std::string(e.what()).find("bCategories"), std::string::npos);
  }
  // Boxes opened before the failure stay open; boxes after it are neither opened nor given files.
  EXPECT_TRUE(norv.isBoxOpen("bMain"));
  EXPECT_TRUE(norv.isBoxOpen("bOrders"));
  EXPECT_FALSE(norv.isBoxOpen("bBills"));
  EXPECT_FALSE(norv.isBoxOpen("bReports"));
  EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath("bbills.norv")));
  // The program's data cannot be made over boxes that are not all open.
  EXPECT_THROW(AppData(Boxes{norv.box("bMain"), norv.box("bProducts"), nullptr, nullptr, nullptr, nullptr}),
               std::logic_error);
  // Closes the three open boxes, waiting for each close, before the queue and store are destroyed.
  for (const char* name : {"bMain", "bProducts", "bOrders"}) {
    auto c = norv.box(name)->close();
    queue.runUntil([&] { return c.isDone(); });
  }
}

// With init never called there is no directory, so the first box, bMain, fails and nothing after
// it opens.
TEST(OpenAllBoxes, WithoutADirectoryTheFirstBoxFails) {
  norv::EventQueue queue;
  norv::NorvImpl norv(queue.poster());
  auto done = openAllBoxes(norv);
  queue.runUntil([&] { return done.isDone(); });
  ASSERT_TRUE(done.error());
  EXPECT_THROW(
      {
        try {
          std::rethrow_exception(done.error());
        } catch (const BoxOpenError& e) {
          EXPECT_EQ(e.boxName(), "bMain");
          // Rethrows so that EXPECT_THROW also checks the exception type.
          throw;
        }
      },
      BoxOpenError);
  EXPECT_FALSE(norv.isBoxOpen("bProducts"));
}

}  // namespace
