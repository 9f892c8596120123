#include <gtest/gtest.h>

#include "db/dbs.h"
#include "db/product.h"
#include "models/record_error.h"
#include "support/test_store.h"
#include "utils/clock.h"

namespace {

using testsupport::StoreTest;

class ProductDBTest : public StoreTest {
 protected:
  // A product whose id sorts by n (ids made at later times sort later).
  Product make(int n, const QString& barcode, qint64 usage = 0) {
    Clock::setFixedMicros(1741775415000000 + qint64{n} * 1000);
    Product p(QStringLiteral("Product %1").arg(n), barcode, 1.0 + n, 0.5, QString(), 10, QString(),
              std::nullopt);
    p.usageCount = usage;
    return p;
  }
  Product save(int n, const QString& barcode, qint64 usage = 0) {
    Product p = make(n, barcode, usage);
    await(testsupport::data().products().saveProduct(p));
    return p;
  }
};

TEST_F(ProductDBTest, EmptyBox) {
  EXPECT_TRUE(testsupport::data().products().getAllProducts().empty());
  EXPECT_FALSE(testsupport::data().products().findByBarcode(QStringLiteral("123")));
  EXPECT_FALSE(testsupport::data().products().findByBarcode(QString()));
  EXPECT_TRUE(testsupport::data().products().getMostUsedProducts().empty());
  EXPECT_FALSE(testsupport::data().products().getProduct(QStringLiteral("nope")));
}

TEST_F(ProductDBTest, ListsInKeyOrderAndSkipsNull) {
  const Product b = save(2, QStringLiteral("b"));
  const Product a = save(1, QStringLiteral("a"));
  await(testsupport::data().boxes().products->put("zzz-null", norv::Value()));
  const auto all = testsupport::data().products().getAllProducts();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, a.id);
  EXPECT_EQ(all[1].id, b.id);
  EXPECT_FALSE(testsupport::data().products().getProduct(QStringLiteral("zzz-null")));
  // The ids alone, in the same order.
  EXPECT_EQ(testsupport::data().products().getAllProductIds(), (std::vector<QString>{a.id, b.id}));
}

TEST_F(ProductDBTest, SearchListHoldsNameAndBarcodeOfEveryProduct) {
  const Product a = save(1, QStringLiteral("6291041500213"));
  // Readable records in forms the program does not write: a null name and an
  // integer price; a record stored under a key that is not its id.
  Product b = make(2, QStringLiteral("5000112637922"));
  norv::Map odd = b.toMap();
  odd.set("name", norv::Value());
  odd.set("price", 7);
  await(testsupport::data().boxes().products->put(b.id.toStdString(), odd));
  Product c = make(3, QStringLiteral("٣٣٣"));
  c.name = QStringLiteral("Laban Up — 1 L");
  await(testsupport::data().boxes().products->put("zz-other-key", c.toMap()));
  await(testsupport::data().boxes().products->put("zzz-null", norv::Value()));

  const auto list = testsupport::data().products().getProductList();
  const auto all = testsupport::data().products().getAllProducts();
  const auto ids = testsupport::data().products().getAllProductIds();
  ASSERT_EQ(list.size(), all.size());
  ASSERT_EQ(list.size(), 3u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].id, ids[i]);
    EXPECT_EQ(list[i].name, all[i].name);
    EXPECT_EQ(list[i].barcode, all[i].barcode);
    // Each entry reads back the product it lists.
    EXPECT_EQ(testsupport::data().products().getProduct(list[i].id)->barcode, all[i].barcode);
  }
  EXPECT_EQ(list[0].id, a.id);
  EXPECT_EQ(list[1].name, QString());
  EXPECT_EQ(list[2].id, QStringLiteral("zz-other-key"));
  EXPECT_EQ(list[2].name, c.name);
}

TEST_F(ProductDBTest, FindByBarcodeGivesTheFirstInKeyOrder) {
  const Product newer = save(5, QStringLiteral("6291041500213"));
  const Product older = save(3, QStringLiteral("6291041500213"));
  const Product blankA = save(7, QString());
  save(8, QString());
  save(4, QStringLiteral(" 6291041500213"));

  struct Case {
    QString barcode;
    std::optional<QString> id;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("6291041500213"), older.id},
      {QString(), blankA.id},
      {QStringLiteral("6291041500213 "), std::nullopt},  // spaces count
      {QStringLiteral("629104150021"), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = testsupport::data().products().findByBarcode(c.barcode);
    EXPECT_EQ(found ? std::optional<QString>(found->id) : std::nullopt, c.id)
        << c.barcode.toStdString();
  }
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral(" 6291041500213"))->name,
            QStringLiteral("Product 4"));
  (void)newer;
}

TEST_F(ProductDBTest, FindByBarcodeIsCaseSensitive) {
  save(1, QStringLiteral("abc"));
  EXPECT_TRUE(testsupport::data().products().findByBarcode(QStringLiteral("abc")));
  EXPECT_FALSE(testsupport::data().products().findByBarcode(QStringLiteral("ABC")));
}

TEST_F(ProductDBTest, WritesAreSeenAtOnceWithoutWaiting) {
  Product p = make(1, QStringLiteral("111"));
  testsupport::data().products().saveProduct(p);  // not waited for
  ASSERT_TRUE(testsupport::data().products().findByBarcode(QStringLiteral("111")));
  p.barcode = QStringLiteral("222");
  testsupport::data().products().saveProduct(p);
  EXPECT_FALSE(testsupport::data().products().findByBarcode(QStringLiteral("111")));
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("222"))->id, p.id);
  // Late change events of the first write must not bring the old barcode back.
  drain();
  EXPECT_FALSE(testsupport::data().products().findByBarcode(QStringLiteral("111")));
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("222"))->id, p.id);
}

TEST_F(ProductDBTest, ChangesMadeDirectlyInTheBoxArriveByEvent) {
  const Product p = save(1, QStringLiteral("111"));
  ASSERT_TRUE(testsupport::data().products().findByBarcode(QStringLiteral("111")));  // index built
  Product q = make(2, QStringLiteral("999"));
  testsupport::data().boxes().products->put(q.id.toStdString(), q.toMap());
  Product moved = p;
  moved.barcode = QStringLiteral("999");
  testsupport::data().boxes().products->put(p.id.toStdString(), moved.toMap());
  drain();
  EXPECT_FALSE(testsupport::data().products().findByBarcode(QStringLiteral("111")));
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("999"))->id, p.id);  // p sorts before q
  await(testsupport::data().boxes().products->put(p.id.toStdString(), norv::Value()));
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("999"))->id, q.id);
}

TEST_F(ProductDBTest, MostUsedGivesTenHighestCounts) {
  for (int n = 0; n <= 10; ++n) save(n, QString(), n);
  auto top = testsupport::data().products().getMostUsedProducts();
  ASSERT_EQ(top.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(top[i].usageCount, 10 - i);

  // Raising the lowest one to the top shows at once.
  const QString lowest = testsupport::data().products().getAllProducts()[0].id;
  for (int i = 0; i < 11; ++i) testsupport::data().products().incrementUsage(lowest);
  top = testsupport::data().products().getMostUsedProducts();
  EXPECT_EQ(top[0].id, lowest);
  EXPECT_EQ(top[0].usageCount, 11);
  EXPECT_EQ(top[9].usageCount, 2);
}

TEST_F(ProductDBTest, MostUsedWithFewProducts) {
  save(1, QString(), 2);
  save(2, QString(), 5);
  save(3, QString(), 2);
  const auto top = testsupport::data().products().getMostUsedProducts();
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].usageCount, 5);
  EXPECT_EQ(top[1].usageCount, 2);
  EXPECT_EQ(top[2].usageCount, 2);
}

TEST_F(ProductDBTest, IncrementUsageReadsTheStoredRecord) {
  const Product p = save(1, QStringLiteral("1"), 4);
  testsupport::data().products().incrementUsage(p.id);
  await(testsupport::data().products().incrementUsage(p.id));
  EXPECT_EQ(testsupport::data().products().getProduct(p.id)->usageCount, 6);

  const auto length = testsupport::data().boxes().products->length();
  auto none = testsupport::data().products().incrementUsage(QStringLiteral("missing"));
  EXPECT_TRUE(none.isDone());
  EXPECT_EQ(testsupport::data().boxes().products->length(), length);
  EXPECT_FALSE(testsupport::data().boxes().products->containsKey("missing"));
}

TEST_F(ProductDBTest, UnreadableRecordsFailTheWalksThatReachThem) {
  const Product a = save(1, QStringLiteral("111"));
  const Product c = save(3, QStringLiteral("333"));
  // A text where an integer belongs, between a and c in key order.
  Product b = make(2, QStringLiteral("222"));
  norv::Map broken = b.toMap();
  broken.set("stock", "ten");
  await(testsupport::data().boxes().products->put(b.id.toStdString(), broken));

  EXPECT_THROW(testsupport::data().products().getAllProducts(), RecordError);
  EXPECT_THROW(testsupport::data().products().getAllProductIds(), RecordError);
  EXPECT_THROW(testsupport::data().products().getProductList(), RecordError);
  EXPECT_THROW(testsupport::data().products().getMostUsedProducts(), RecordError);
  EXPECT_THROW(testsupport::data().products().getProduct(b.id), RecordError);
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("111"))->id, a.id);  // before the bad one
  EXPECT_THROW(testsupport::data().products().findByBarcode(QStringLiteral("333")), RecordError);
  EXPECT_THROW(testsupport::data().products().findByBarcode(QStringLiteral("none")), RecordError);
  EXPECT_EQ(testsupport::data().products().getProduct(c.id)->id, c.id);

  testsupport::data().products().saveProduct(b);  // repaired
  EXPECT_EQ(testsupport::data().products().getAllProducts().size(), 3u);
  EXPECT_EQ(testsupport::data().products().getAllProductIds().size(), 3u);
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("333"))->id, c.id);
}

TEST_F(ProductDBTest, IndexFollowsANewBox) {
  save(1, QStringLiteral("111"));
  ASSERT_TRUE(testsupport::data().products().findByBarcode(QStringLiteral("111")));
  store->reopen();
  EXPECT_TRUE(testsupport::data().products().findByBarcode(QStringLiteral("111")));
  save(2, QStringLiteral("222"));
  EXPECT_TRUE(testsupport::data().products().findByBarcode(QStringLiteral("222")));
}

}  // namespace
