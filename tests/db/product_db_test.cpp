/*
 * Checks the product store reached through testsupport::data().products() against its box:
 * listings and the search list in box key order, barcode lookup by exact text that follows both
 * the store's own writes and direct box writes, the ten most used products, one product per
 * barcode, archiving, catalogue slices and category moves. make() fixes the clock before building
 * each product, so ids follow the number a test passes and key order is known in advance. Some
 * records are put into the box by hand to reach stored forms saveProduct does not write, such as a
 * shared barcode or an unreadable field. A record that cannot be read fails every walk that
 * reaches it with RecordError.
 */
#include <gtest/gtest.h>

#include "db/bill.h"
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
    // Instants 1000 microseconds apart per n (n = 3 gives 1741775415003000), so the product built
    // next gets an id after those of smaller n.
    Clock::setFixedMicros(1741775415000000 + qint64{n} * 1000);
    // Price is 1.0 + n and the name "Product n"; the BarcodeTaken message and bill line checks
    // below rely on "Product 1".
    Product p(QStringLiteral("Product %1").arg(n), barcode, 1.0 + n, 0.5, QString(), 10, QString(), std::nullopt);
    p.usageCount = usage;
    return p;
  }
  // Awaits the write, so the product is stored before the next step; make() alone stores nothing.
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

// b is saved before a, so the order seen below comes from keys, not from insertion.
TEST_F(ProductDBTest, ListsInKeyOrderAndSkipsNull) {
  const Product b = save(2, QStringLiteral("b"));
  const Product a = save(1, QStringLiteral("a"));
  // A null value under a key after both ids: listings and getProduct must skip it, not fail on it.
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
  // b keeps its own id as key but holds a null name and an integer price.
  norv::Map odd = b.toMap();
  odd.set("name", norv::Value());
  odd.set("price", 7);
  await(testsupport::data().boxes().products->put(b.id.toStdString(), odd));
  // A barcode of non-Latin digits and a name with a dash outside ASCII, stored under a key that is
  // not c's id.
  Product c = make(3, QStringLiteral("٣٣٣"));
  c.name = QStringLiteral("Laban Up — 1 L");
  await(testsupport::data().boxes().products->put("zz-other-key", c.toMap()));
  await(testsupport::data().boxes().products->put("zzz-null", norv::Value()));

  const auto list = testsupport::data().products().getProductList();
  const auto all = testsupport::data().products().getAllProducts();
  const auto ids = testsupport::data().products().getAllProductIds();
  // The list, the full read and the ids are compared position by position, so all three walks must
  // share one order.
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
  // A null name appears as an empty QString.
  EXPECT_EQ(list[1].name, QString());
  // The entry carries the box key, not the id inside the record; getProduct above found it by that
  // key.
  EXPECT_EQ(list[2].id, QStringLiteral("zz-other-key"));
  EXPECT_EQ(list[2].name, c.name);

  // The list follows the box's changes in key order: a renamed product, one
  // stored under a key before all others, one deleted, a sale's count.
  Product renamed = a;
  renamed.name = QStringLiteral("Al Ain Water 1.5 L");
  renamed.barcode = QStringLiteral("6291041500299");
  // Saving a with a new name and barcode must replace its entry, not add one.
  await(testsupport::data().products().saveProduct(renamed));
  Product first = make(9, QStringLiteral("111"));
  // "0000-first" sorts before every clock id, so it leads the list below; removing "zz-other-key"
  // leaves three entries.
  await(testsupport::data().boxes().products->put("0000-first", first.toMap()));
  await(testsupport::data().boxes().products->deleteKey("zz-other-key"));
  // incrementUsage gives a copy with a higher count; saving it must not change the count of
  // entries.
  await(testsupport::data().products().saveProduct(renamed.incrementUsage()));
  const auto after = testsupport::data().products().getProductList();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].id, QStringLiteral("0000-first"));
  EXPECT_EQ(after[1].id, a.id);
  EXPECT_EQ(after[1].name, renamed.name);
  EXPECT_EQ(after[1].barcode, renamed.barcode);
  EXPECT_EQ(after[2].id, b.id);
  const auto idsAfter = testsupport::data().products().getAllProductIds();
  ASSERT_EQ(idsAfter.size(), after.size());
  for (std::size_t i = 0; i < idsAfter.size(); ++i) EXPECT_EQ(after[i].id, idsAfter[i]);
}

TEST_F(ProductDBTest, FindByBarcodeGivesTheFirstInKeyOrder) {
  // Saved first, but its key sorts after older's, so it is not the one found.
  const Product newer = save(5, QStringLiteral("6291041500213"));
  // A barcode held twice can only come from a catalogue stored before saves
  // were checked: written into the box directly.
  const Product older = make(3, QStringLiteral("6291041500213"));
  // Put straight into the box, as saveProduct would refuse the shared barcode.
  await(testsupport::data().boxes().products->put(older.id.toStdString(), older.toMap()));
  // Two products without barcode: an empty barcode is looked up like any other and gives the
  // first, blankA.
  const Product blankA = save(7, QString());
  save(8, QString());
  save(4, QStringLiteral(" 6291041500213"));

  struct Case {
    QString barcode;
    std::optional<QString> id;
  };
  // A trailing space and a one-digit-short prefix both miss: only the whole exact text matches.
  const std::vector<Case> cases = {
      {QStringLiteral("6291041500213"), older.id},
      {QString(), blankA.id},
      {QStringLiteral("6291041500213 "), std::nullopt},  // spaces count
      {QStringLiteral("629104150021"), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = testsupport::data().products().findByBarcode(c.barcode);
    EXPECT_EQ(found ? std::optional<QString>(found->id) : std::nullopt, c.id) << c.barcode.toStdString();
  }
  // The leading space makes it a barcode of its own, held only by product 4.
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral(" 6291041500213"))->name,
            QStringLiteral("Product 4"));
  (void)newer;
}

TEST_F(ProductDBTest, FindByBarcodeIsCaseSensitive) {
  save(1, QStringLiteral("abc"));
  EXPECT_TRUE(testsupport::data().products().findByBarcode(QStringLiteral("abc")));
  // Only "abc" as written matches.
  EXPECT_FALSE(testsupport::data().products().findByBarcode(QStringLiteral("ABC")));
}

TEST_F(ProductDBTest, WritesAreSeenAtOnceWithoutWaiting) {
  Product p = make(1, QStringLiteral("111"));
  // The returned result is not awaited, so the lookup right after shows the store's index changes
  // within the call itself.
  testsupport::data().products().saveProduct(p);  // not waited for
  ASSERT_TRUE(testsupport::data().products().findByBarcode(QStringLiteral("111")));
  p.barcode = QStringLiteral("222");
  testsupport::data().products().saveProduct(p);
  // The old barcode is gone at once after the second save, before either write has completed.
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
  // Not awaited: q's new record and p's move onto "999" reach the lookup only through the box's
  // change events, delivered by drain().
  testsupport::data().boxes().products->put(q.id.toStdString(), q.toMap());
  Product moved = p;
  moved.barcode = QStringLiteral("999");
  testsupport::data().boxes().products->put(p.id.toStdString(), moved.toMap());
  drain();
  EXPECT_FALSE(testsupport::data().products().findByBarcode(QStringLiteral("111")));
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("999"))->id, p.id);  // p sorts before q
  // p's record set to null counts as removed, so "999" falls to q.
  await(testsupport::data().boxes().products->put(p.id.toStdString(), norv::Value()));
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("999"))->id, q.id);
}

TEST_F(ProductDBTest, MostUsedGivesTenHighestCounts) {
  // Eleven products with counts 0 to 10; the ten shown are 10 down to 1, so product 0 is left out.
  for (int n = 0; n <= 10; ++n) save(n, QString(), n);
  auto top = testsupport::data().products().getMostUsedProducts();
  ASSERT_EQ(top.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(top[i].usageCount, 10 - i);

  // Raising the lowest one to the top shows at once.
  const QString lowest = testsupport::data().products().getAllProducts()[0].id;
  // Eleven increments give 11, putting it first; counts now run 11 down to 1, so the tenth is 2.
  for (int i = 0; i < 11; ++i) testsupport::data().products().incrementUsage(lowest);
  top = testsupport::data().products().getMostUsedProducts();
  EXPECT_EQ(top[0].id, lowest);
  EXPECT_EQ(top[0].usageCount, 11);
  EXPECT_EQ(top[9].usageCount, 2);
}

// Fewer than ten products: all come back, highest count first, both products with count 2 kept.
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
  // Not awaited; the awaited second call still ends at 6 from 4, so it read the record as the
  // first had left it.
  testsupport::data().products().incrementUsage(p.id);
  await(testsupport::data().products().incrementUsage(p.id));
  EXPECT_EQ(testsupport::data().products().getProduct(p.id)->usageCount, 6);

  const auto length = testsupport::data().boxes().products->length();
  // For an unknown id the result is done at once, and no record is created for it.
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
  // A text where stock's integer belongs; b's key sorts between a's and c's.
  broken.set("stock", "ten");
  await(testsupport::data().boxes().products->put(b.id.toStdString(), broken));

  EXPECT_THROW(testsupport::data().products().getAllProducts(), RecordError);
  EXPECT_THROW(testsupport::data().products().getAllProductIds(), RecordError);
  EXPECT_THROW(testsupport::data().products().getProductList(), RecordError);
  EXPECT_THROW(testsupport::data().products().getMostUsedProducts(), RecordError);
  // Walks over every record and the read of b itself all throw.
  EXPECT_THROW(testsupport::data().products().getProduct(b.id), RecordError);
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("111"))->id, a.id);  // before the bad one
  // Both lookups must pass b before finding c or nothing, so they throw; "111" is found at a,
  // before b.
  EXPECT_THROW(testsupport::data().products().findByBarcode(QStringLiteral("333")), RecordError);
  EXPECT_THROW(testsupport::data().products().findByBarcode(QStringLiteral("none")), RecordError);
  // Reading c by id does not touch b.
  EXPECT_EQ(testsupport::data().products().getProduct(c.id)->id, c.id);

  // Overwriting b with a readable record makes every walk succeed again.
  testsupport::data().products().saveProduct(b);  // repaired
  EXPECT_EQ(testsupport::data().products().getAllProducts().size(), 3u);
  EXPECT_EQ(testsupport::data().products().getAllProductIds().size(), 3u);
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("333"))->id, c.id);
}

TEST_F(ProductDBTest, ABarcodeBelongsToOneProduct) {
  const Product tea = save(1, QStringLiteral("111"));
  save(2, QString());
  struct Case {
    const char* what;
    // n == 0 reuses tea itself, so the same id keeps its barcode.
    int n;  // 0: a change of tea itself
    QString barcode;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"a new product with a taken barcode", 3, QStringLiteral("111"), true},
      {"a second product without barcode", 4, QString(), false},
      {"a barcode differing by a space", 5, QStringLiteral("111 "), false},
      {"tea saved again with its own barcode", 0, QStringLiteral("111"), false},
  };
  for (const Case& c : cases) {
    // Saving a product on a barcode that is already its own is allowed; only another product
    // holding it counts.
    Product p = c.n == 0 ? tea : make(c.n, c.barcode);
    p.barcode = c.barcode;
    if (c.refused) {
      try {
        // The refusal is thrown by the call itself, so no await is needed inside the try.
        testsupport::data().products().saveProduct(p);
        ADD_FAILURE() << c.what << ": saved";
      } catch (const BarcodeTaken& e) {
        EXPECT_STREQ(e.what(), "Barcode already used by Product 1") << c.what;
        EXPECT_EQ(e.ownerName, QStringLiteral("Product 1"));
      }
      // A refused save writes nothing.
      EXPECT_FALSE(testsupport::data().products().getProduct(p.id)) << c.what << ": nothing stored";
    } else {
      EXPECT_NO_THROW(await(testsupport::data().products().saveProduct(p))) << c.what;
    }
  }
  // Another product moving onto tea's barcode is refused; tea moving off it
  // frees it.
  Product other = save(6, QStringLiteral("222"));
  other.barcode = QStringLiteral("111");
  // other moving onto tea's barcode is refused; once tea moves to "333", the same save succeeds.
  EXPECT_THROW(testsupport::data().products().saveProduct(other), BarcodeTaken);
  Product moved = tea;
  moved.barcode = QStringLiteral("333");
  await(testsupport::data().products().saveProduct(moved));
  EXPECT_NO_THROW(await(testsupport::data().products().saveProduct(other)));
  EXPECT_EQ(testsupport::data().products().barcodeOwner(QStringLiteral("111"))->id, other.id);
  // The second argument leaves that product out, so "111" has no other owner than other.
  EXPECT_FALSE(testsupport::data().products().barcodeOwner(QStringLiteral("111"), other.id));
  // An empty barcode has no owner, though product 2 has none.
  EXPECT_FALSE(testsupport::data().products().barcodeOwner(QString()));
}

TEST_F(ProductDBTest, AnArchivedProductKeepsItsBarcode) {
  const Product tea = save(1, QStringLiteral("111"));
  // Archived tea still counts as holding "111" for the uniqueness check.
  await(testsupport::data().products().setActive(tea.id, false));
  EXPECT_THROW(testsupport::data().products().saveProduct(make(2, QStringLiteral("111"))), BarcodeTaken);
}

TEST_F(ProductDBTest, ABarcodeHeldTwiceFromBeforeStillSaves) {
  const Product a = save(1, QStringLiteral("111"));
  Product b = make(2, QStringLiteral("111"));
  // Put directly so a and b share "111" as an older catalogue could.
  await(testsupport::data().boxes().products->put(b.id.toStdString(), b.toMap()));
  // Both can still be sold and changed, as long as no new sharing is made.
  EXPECT_NO_THROW(await(testsupport::data().products().incrementUsage(b.id)));
  b.price = 9;
  EXPECT_NO_THROW(await(testsupport::data().products().saveProduct(b)));
  // Lookup still gives a, first in key order.
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("111"))->id, a.id);
}

TEST_F(ProductDBTest, AnArchivedProductIsNoLongerSoldButStaysStored) {
  const Product tea = save(1, QStringLiteral("111"), 50);
  const Product milk = save(2, QStringLiteral("222"), 10);
  await(testsupport::data().products().setActive(tea.id, false));

  // Archiving hides tea from barcode lookup, the most used list and the product list, while
  // getProduct and getAllProducts keep it.
  EXPECT_FALSE(testsupport::data().products().findByBarcode(QStringLiteral("111")));
  const auto top = testsupport::data().products().getMostUsedProducts();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].id, milk.id);
  const auto listed = testsupport::data().products().getProductList();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, milk.id);
  // Old bills read the product by id: it is still there, marked.
  ASSERT_TRUE(testsupport::data().products().getProduct(tea.id));
  EXPECT_FALSE(testsupport::data().products().getProduct(tea.id)->isActive);
  EXPECT_EQ(testsupport::data().products().getAllProducts().size(), 2u);

  // The same after a restart (the index read from the file).
  store->reopen();
  EXPECT_FALSE(testsupport::data().products().findByBarcode(QStringLiteral("111")));
  EXPECT_EQ(testsupport::data().products().getMostUsedProducts().size(), 1u);

  // Reactivating brings it back everywhere; with count 50 it heads the most used list again.
  await(testsupport::data().products().setActive(tea.id, true));
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("111"))->id, tea.id);
  EXPECT_EQ(testsupport::data().products().getMostUsedProducts()[0].id, tea.id);
  EXPECT_EQ(testsupport::data().products().getProductList().size(), 2u);
}

TEST_F(ProductDBTest, AnArchivedProductStillShowsOnItsOldBills) {
  const Product tea = save(1, QStringLiteral("111"));
  // Built on the bills box, apart from testsupport::data().
  BillDB bills(testsupport::data().boxes().bills);
  const BillModel bill =
      BillModel::create(QStringLiteral("INV-1"), std::nullopt, std::nullopt,
                        {BillItemModel::fromProduct(tea.barcode, tea.name, tea.id, tea.weightUnit, 2.0, 3, 0.1)});
  await(bills.saveBill(bill));
  await(testsupport::data().products().setActive(tea.id, false));
  EXPECT_FALSE(testsupport::data().products().findByBarcode(QStringLiteral("111")));
  // Page 1 of 50 bills; the line keeps the name it was sold under.
  const auto page = bills.getPaginatedBills(1, 50);
  ASSERT_EQ(page.size(), 1u);
  ASSERT_EQ(page[0].items.size(), 1u);
  EXPECT_EQ(page[0].items[0].name, QStringLiteral("Product 1"));
  // The line's product is still there to look up.
  const auto product = testsupport::data().products().getProduct(page[0].items[0].productId);
  ASSERT_TRUE(product);
  EXPECT_EQ(product->name, QStringLiteral("Product 1"));
}

TEST_F(ProductDBTest, AScanFindsTheActiveOneOfABarcodeHeldTwice) {
  const Product older = save(1, QStringLiteral("111"));
  const Product newer = make(2, QStringLiteral("111"));
  await(testsupport::data().boxes().products->put(newer.id.toStdString(), newer.toMap()));
  await(testsupport::data().products().setActive(older.id, false));
  // The archived older product is skipped, though its key comes first, so newer is found.
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("111"))->id, newer.id);
}

TEST_F(ProductDBTest, CatalogueRowsInSlices) {
  Product a = make(1, QStringLiteral("111"));
  a.stock = 3;
  a.minStockAlert = 4;
  a.category = QStringLiteral("cat-1");
  // Archived, yet the catalogue still lists it, unlike getProductList.
  a.isActive = false;
  await(testsupport::data().products().saveProduct(a));
  const Product b = save(2, QStringLiteral("222"));
  const Product c = save(3, QString());
  // A record the in-place read cannot take (an integer price) reads through the decoder.
  Product d = make(4, QStringLiteral("444"));
  norv::Map m = d.toMap();
  // d reaches the catalogue through the decoder; its barcode is checked below.
  m.set("price", norv::Value(std::int64_t{3}));
  await(testsupport::data().boxes().products->put(d.id.toStdString(), m));

  const auto all = testsupport::data().products().getCatalogue();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].id, a.id);
  EXPECT_EQ(all[0].category, QStringLiteral("cat-1"));
  EXPECT_EQ(all[0].stock, 3);
  EXPECT_EQ(all[0].minStockAlert, 4);
  EXPECT_FALSE(all[0].isActive);
  EXPECT_TRUE(all[1].isActive);
  EXPECT_EQ(all[3].barcode, QStringLiteral("444"));

  // Slices of two: the id of a slice's last row starts the next one after it, so the second slice
  // begins at c, and after d nothing is left.
  const auto first = testsupport::data().products().getCatalogue({}, 2);
  ASSERT_EQ(first.size(), 2u);
  const auto rest = testsupport::data().products().getCatalogue(first.back().id, 2);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].id, c.id);
  EXPECT_TRUE(testsupport::data().products().getCatalogue(rest.back().id, 2).empty());
  (void)b;
}

TEST_F(ProductDBTest, SavingManyChecksBarcodesAmongThemselves) {
  save(1, QStringLiteral("111"));
  // Two products of one batch sharing "222" are refused, as is a batch product taking saved "111".
  std::vector<Product> batch = {make(2, QStringLiteral("222")), make(3, QStringLiteral("222"))};
  EXPECT_THROW(testsupport::data().products().saveProducts(batch), BarcodeTaken);
  batch = {make(4, QStringLiteral("333")), make(5, QStringLiteral("111"))};
  EXPECT_THROW(testsupport::data().products().saveProducts(batch), BarcodeTaken);
  // A refused batch stores none of its products, not even product 4 with a free barcode.
  EXPECT_EQ(testsupport::data().products().getAllProducts().size(), 1u);
  // Several products without barcode pass together.
  batch = {make(6, QStringLiteral("444")), make(7, QString()), make(8, QString())};
  await(testsupport::data().products().saveProducts(batch));
  EXPECT_EQ(testsupport::data().products().getAllProducts().size(), 4u);
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("444"))->id, batch[0].id);
}

TEST_F(ProductDBTest, MovingACategoryRewritesItsProductsOnly) {
  Product a = make(1, QStringLiteral("1"));
  a.category = QStringLiteral("old");
  Product b = make(2, QStringLiteral("2"));
  b.category = QStringLiteral("other");
  await(testsupport::data().products().saveProducts({a, b}));
  // Only products in "old" change; b in "other" keeps its category.
  await(testsupport::data().products().moveCategory(QStringLiteral("old"), QStringLiteral("new")));
  EXPECT_EQ(testsupport::data().products().getProduct(a.id)->category, QStringLiteral("new"));
  EXPECT_EQ(testsupport::data().products().getProduct(b.id)->category, QStringLiteral("other"));
  // Nothing in the category: nothing written, already done.
  EXPECT_TRUE(testsupport::data().products().moveCategory(QStringLiteral("none"), QString()).isDone());
}

TEST_F(ProductDBTest, IndexFollowsANewBox) {
  // The index answers after a reopen and then follows new saves.
  save(1, QStringLiteral("111"));
  ASSERT_TRUE(testsupport::data().products().findByBarcode(QStringLiteral("111")));
  store->reopen();
  EXPECT_TRUE(testsupport::data().products().findByBarcode(QStringLiteral("111")));
  save(2, QStringLiteral("222"));
  EXPECT_TRUE(testsupport::data().products().findByBarcode(QStringLiteral("222")));
}

}  // namespace
