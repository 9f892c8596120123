#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "db/dbs.h"
#include "db/product.h"
#include "support/test_store.h"

namespace {

const QStringList kFiles = {"bmain.norv",  "bproducts.norv",  "borders.norv", "bcategories.norv",
                            "bbills.norv", "bcustomers.norv", "breports.norv"};

TEST(OpenAllBoxes, FirstRunCreatesTheSevenFilesAndFillsTheHandles) {
  testsupport::TestStore store;
  const QDir dir(store.folder());
  for (const QString& f : kFiles) EXPECT_TRUE(dir.exists(f)) << f.toStdString();

  EXPECT_EQ(DB::main(), mainBox);
  EXPECT_EQ(DB::products(), productsBox);
  EXPECT_EQ(DB::categories(), categoriesBox);
  EXPECT_EQ(DB::bills(), billBox);
  EXPECT_EQ(DB::customers(), customerBox);
  EXPECT_EQ(DB::reports(), reportsBox);
  EXPECT_EQ(mainBox, store.norv().box("bMain"));
  EXPECT_EQ(billBox, store.norv().box("bBills"));
  EXPECT_TRUE(store.norv().isBoxOpen("bOrders"));
  for (const auto& box : {mainBox, productsBox, categoriesBox, billBox, customerBox, reportsBox}) {
    EXPECT_EQ(box->length(), 0u) << box->name();
  }
  EXPECT_TRUE(ProductDB::getAllProducts().empty());
}

TEST(OpenAllBoxes, OrdersBoxStaysEmptyAndDataSurvivesReopening) {
  testsupport::TestStore store;
  const QString orders = QDir(store.folder()).filePath("borders.norv");
  const qint64 emptySize = QFileInfo(orders).size();
  Product p(QStringLiteral("Tea"), QStringLiteral("1"), 2, 1, QString(), 1, QString(), std::nullopt);
  store.await(ProductDB::saveProduct(p));
  store.await(DB::main()->put("storeName", "Corner Grocery"));
  store.reopen();
  EXPECT_EQ(store.norv().box("bOrders")->length(), 0u);
  EXPECT_EQ(QFileInfo(orders).size(), emptySize);
  EXPECT_EQ(ProductDB::getProduct(p.id)->name, QStringLiteral("Tea"));
  EXPECT_EQ(DB::main()->get("storeName"), norv::Value("Corner Grocery"));
}

TEST(OpenAllBoxes, StopsAtTheFirstBoxThatCannotOpen) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A folder where the categories box file belongs makes that open fail.
  ASSERT_TRUE(QDir(dir.path()).mkdir("bcategories.norv"));

  norv::EventQueue queue;
  norv::NorvImpl norv(queue.poster());
  norv.init(dir.path().toStdString());
  DB::setBoxes({});
  auto done = openAllBoxes(norv);
  queue.runUntil([&] { return done.isDone(); });
  ASSERT_TRUE(done.error());
  try {
    std::rethrow_exception(done.error());
  } catch (const BoxOpenError& e) {
    EXPECT_EQ(e.boxName(), "bCategories");
    EXPECT_TRUE(e.cause());
    EXPECT_NE(std::string(e.what()).find("bCategories"), std::string::npos);
  }
  EXPECT_TRUE(norv.isBoxOpen("bMain"));
  EXPECT_TRUE(norv.isBoxOpen("bOrders"));
  EXPECT_FALSE(norv.isBoxOpen("bBills"));
  EXPECT_FALSE(norv.isBoxOpen("bReports"));
  EXPECT_TRUE(mainBox);
  EXPECT_TRUE(productsBox);
  EXPECT_FALSE(categoriesBox);
  EXPECT_FALSE(billBox);
  EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath("bbills.norv")));
  EXPECT_THROW(DB::bills(), std::logic_error);
  DB::setBoxes({});
  for (const char* name : {"bMain", "bProducts", "bOrders"}) {
    auto c = norv.box(name)->close();
    queue.runUntil([&] { return c.isDone(); });
  }
}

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
          throw;
        }
      },
      BoxOpenError);
  EXPECT_FALSE(norv.isBoxOpen("bProducts"));
  DB::setBoxes({});
}

}  // namespace
