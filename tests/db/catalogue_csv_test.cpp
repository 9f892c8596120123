// The catalogue as CSV: reading files as spreadsheet programs write them,
// planning an import (rows taken, changed, refused with a reason), storing a
// plan whole or not at all, and export then import giving the catalogue back.
#include <gtest/gtest.h>

#include "db/catalogue_csv.h"
#include "db/category.h"
#include "db/product.h"
#include "store/fault_file_system.h"
#include "support/test_store.h"
#include "utils/clock.h"

namespace {

using testsupport::StoreTest;
namespace csv = catalogue_csv;

// Wraps a NUL-terminated literal, so the byte array ends at the first NUL byte; none of the test
// files contain one.
QByteArray bytes(const char* s) { return QByteArray(s); }

// Plans an import against the shared test store's products and categories. It repeats
// planner.step(3) until that returns true, and only then takes the finished plan.
csv::Plan planOf(const QByteArray& file) {
  csv::Planner planner(csv::parse(file), testsupport::data().products(), testsupport::data().categories());
  while (!planner.step(3)) {
  }
  return planner.plan();
}

// Each case gives the raw file bytes, the separator that parse must detect and the cells expected
// in each record. The case label is streamed into every check, so a failure names its case.
TEST(CatalogueCsvParse, ReadsWhatSpreadsheetsWrite) {
  struct Case {
    const char* what;
    QByteArray file;
    QChar separator;
    std::vector<QStringList> records;
  };
  const std::vector<Case> cases = {
      {"plain, LF", bytes("a,b\n1,2\n"), ',', {{"a", "b"}, {"1", "2"}}},
      {"byte-order mark and CRLF",
       bytes("\xEF\xBB\xBF"
             "a,b\r\n1,2\r\n"),
       ',',
       {{"a", "b"}, {"1", "2"}}},
      {"no line end at the end", bytes("a,b\n1,2"), ',', {{"a", "b"}, {"1", "2"}}},
      {"semicolons", bytes("a;b\n\"1,5\";2\n"), ';', {{"a", "b"}, {"1,5", "2"}}},
      {"quoted comma and doubled quote", bytes("a,b\n\"x, \"\"y\"\"\",2\n"), ',', {{"a", "b"}, {"x, \"y\"", "2"}}},
      {"quoted line break", bytes("a,b\n\"line 1\r\nline 2\",2\n"), ',', {{"a", "b"}, {"line 1\r\nline 2", "2"}}},
      {"blank lines and empty rows skipped", bytes("a,b\n\n,\n1,\n"), ',', {{"a", "b"}, {"1", ""}}},
      {"Arabic", bytes("name\n\xd8\xad\xd9\x84\xd9\x8a\xd8\xa8\n"), ',', {{"name"}, {QString::fromUtf8("حليب")}}},
  };
  for (const Case& c : cases) {
    const csv::Table t = csv::parse(c.file);
    EXPECT_EQ(t.separator, c.separator) << c.what;
    // The ASSERT ends the whole test when the counts differ, before the loop below could index
    // past the shorter vector.
    ASSERT_EQ(t.records.size(), c.records.size()) << c.what;
    for (std::size_t i = 0; i < t.records.size(); ++i) EXPECT_EQ(t.records[i].cells, c.records[i]) << c.what;
  }
  // Lines are counted across quoted line breaks.
  const csv::Table t = csv::parse(bytes("h\n\"a\nb\"\nc\n"));
  ASSERT_EQ(t.records.size(), 3u);
  EXPECT_EQ(t.records[1].line, 2);
  EXPECT_EQ(t.records[2].line, 4);
}

// Fixture whose saved() stores a product in the shared store and returns it with its assigned id.
class CatalogueCsvTest : public StoreTest {
 protected:
  Product saved(const QString& name, const QString& barcode, double price, qint64 stock = 10) {
    // n_ is incremented before use, so the first call fixes the clock 1000 µs after the base and
    // each later call 1000 µs after the previous one. Products therefore get distinct, ordered
    // timestamps.
    Clock::setFixedMicros(1741775415000000 + qint64{++n_} * 1000);
    // Cost is always set to half the price, for example 3.25 for a price of 6.5.
    Product p(name, barcode, price, price / 2, QString(), stock, QString(), std::nullopt);
    await(testsupport::data().products().saveProduct(p));
    return p;
  }
  // Counts saved() calls; each test gets a new fixture, so it starts at 0.
  int n_ = 0;
};

TEST_F(CatalogueCsvTest, ACleanFileAddsAndChangesByBarcode) {
  Category dairy(QStringLiteral("Dairy"));
  await(testsupport::data().categories().saveCategory(dairy));
  const Product milk = saved(QStringLiteral("Milk"), QStringLiteral("111"), 6.5);
  const Product tea = saved(QStringLiteral("Tea"), QStringLiteral("222"), 4, 10);
  // Milk's lowercase "dairy" must match the stored "Dairy". Its price and alert also differ from
  // the store. The Tea row must compare equal to what saved() stored.
  const csv::Plan plan =
      planOf(bytes("barcode,name,category,unit,price,cost,tax,stock,alert,image\n"
                   "111,Milk,dairy,pc,7.25,3,,12,3,\n"              // changed, the category found in any case
                   "222,Tea,,kg,4,2,,10,5,\n"                       // as stored
                   "333,Dates,Sweets,kg,15,,5,4,,http://x/d.png\n"  // added, with a new category
                   ",Loose bread,,Piece,2.5,,0,,,\n"));             // added, no barcode, unit by name
  EXPECT_TRUE(plan.fileError.isEmpty());
  // rows counts only the data lines after the header, including the unchanged one.
  EXPECT_EQ(plan.rows, 4);
  EXPECT_TRUE(plan.bad.empty());
  // An unchanged row is only counted, while changed keeps before/after pairs and added keeps whole
  // products.
  EXPECT_EQ(plan.unchanged, 1u);
  ASSERT_EQ(plan.changed.size(), 1u);
  EXPECT_EQ(plan.changed[0].after.id, milk.id);
  EXPECT_EQ(plan.changed[0].after.price, 7.25);
  EXPECT_EQ(plan.changed[0].after.category, dairy.id);
  EXPECT_EQ(plan.changed[0].after.minStockAlert, 3);
  ASSERT_EQ(plan.added.size(), 2u);
  // added keeps file order: Dates first, then the loose bread.
  EXPECT_EQ(plan.added[0].weightUnit, QStringLiteral("kg"));
  EXPECT_EQ(plan.added[0].tax, std::optional<double>(5.0));
  // The Dates row leaves the alert cell empty, yet minStockAlert reads 5, so an empty alert takes
  // that value.
  EXPECT_EQ(plan.added[0].minStockAlert, 5);
  // The file's "Piece" is stored as the unit "pc".
  EXPECT_EQ(plan.added[1].weightUnit, QStringLiteral("pc"));
  // An explicit 0 tax is kept as a present value of 0 rather than as no tax.
  EXPECT_EQ(plan.added[1].tax, std::optional<double>(0.0));
  ASSERT_EQ(plan.newCategories.size(), 1u);
  EXPECT_EQ(plan.newCategories[0].name, QStringLiteral("Sweets"));
  // The new category's id is assigned during planning and is already set on the added product, so
  // apply must store both for the link to hold.
  EXPECT_EQ(plan.added[0].category, plan.newCategories[0].id);
  // Nothing is stored before the plan is applied.
  EXPECT_EQ(testsupport::data().products().getAllProducts().size(), 2u);

  // After apply there are 2 stored + 2 added = 4 products, and Dairy plus the new Sweets = 2
  // categories.
  await(csv::apply(plan, testsupport::data().products(), testsupport::data().categories()));
  EXPECT_EQ(testsupport::data().products().getAllProducts().size(), 4u);
  EXPECT_EQ(testsupport::data().products().getProduct(milk.id)->price, 7.25);
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("333"))->name, QStringLiteral("Dates"));
  EXPECT_EQ(testsupport::data().categories().getAllCategories().size(), 2u);
  (void)tea;
}

TEST_F(CatalogueCsvTest, RowsThatCannotBeTakenSayWhy) {
  saved(QStringLiteral("Old"), QStringLiteral("999"), 1);
  const csv::Plan plan =
      planOf(bytes("name,price,stock,barcode,unit,tax,alert\n"
                   "Good,1,1,100,,,\n"
                   ",1,1,101,,,\n"
                   "No price,,1,102,,,\n"
                   "Bad price,abc,1,103,,,\n"
                   "Three decimals,1.005,1,104,,,\n"
                   "Half stock,1,12.5,105,,,\n"
                   "Odd unit,1,1,106,dozen,,\n"
                   "Big tax,1,1,107,,150,\n"
                   "Twice,2,1,100,,,\n"
                   "Bad alert,1,1,108,,,x\n"));
  const std::vector<std::pair<int, QString>> expected = {
      {3, QStringLiteral("Name is empty")},
      {4, QStringLiteral("Price is empty")},
      {5, QStringLiteral("Price \"abc\" is not a number")},
      {6, QStringLiteral("Price \"1.005\" has more than 2 decimals")},
      {7, QStringLiteral("Stock \"12.5\" is not a whole number")},
      {8, QStringLiteral("Unit \"dozen\" is not one of g, kg, ml, l, pc, pack, bottle")},
      {9, QStringLiteral("Tax \"150\" is above 100%")},
      {10, QStringLiteral("Barcode 100 is also on line 2")},
      {11, QStringLiteral("Alert \"x\" is not a whole number")},
  };
  ASSERT_EQ(plan.bad.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(plan.bad[i].line, expected[i].first);
    EXPECT_EQ(plan.bad[i].reason, expected[i].second);
  }
  // The duplicate does not replace Good; it is the single added product.
  ASSERT_EQ(plan.added.size(), 1u);
  EXPECT_EQ(plan.added[0].name, QStringLiteral("Good"));
}

// An empty file and a header without name and price are refused as a whole through fileError, not
// through per-row entries, and leave nothing to write.
TEST_F(CatalogueCsvTest, AFileWithoutTheNeededColumnsIsRefusedWhole) {
  EXPECT_EQ(planOf(bytes("")).fileError, QStringLiteral("The file is empty"));
  const csv::Plan plan = planOf(bytes("Product,Cost\nTea,1\n"));
  EXPECT_TRUE(
      plan.fileError.startsWith(QStringLiteral("The first line must name the columns; \"name\", \"price\" is missing")))
      << plan.fileError.toStdString();
  EXPECT_FALSE(plan.hasWrites());
}

// With ';' as the separator, a comma inside a number is the decimal point, both unquoted (12,50
// gives 12.5) and quoted ("7,5" gives 7.5). The quoted name keeps its semicolon, and title-case
// headers still match.
TEST_F(CatalogueCsvTest, SemicolonFilesTakeADecimalComma) {
  const csv::Plan plan =
      planOf(bytes("\xEF\xBB\xBF"
                   "Barcode;Name;Price;Cost;Stock\r\n"
                   "629;\"Dates; Medjool\";12,50;\"7,5\";3\r\n"));
  // On failure, prints the first refusal reason to explain why the row is missing.
  ASSERT_EQ(plan.added.size(), 1u) << (plan.bad.empty() ? "" : plan.bad[0].reason.toStdString());
  EXPECT_EQ(plan.added[0].name, QStringLiteral("Dates; Medjool"));
  EXPECT_EQ(plan.added[0].price, 12.5);
  EXPECT_EQ(plan.added[0].costPrice, 7.5);
}

TEST_F(CatalogueCsvTest, ExportThenImportGivesTheSameCatalogue) {
  Category c1(QStringLiteral("ألبان"));  // Arabic category
  await(testsupport::data().categories().saveCategory(c1));
  // saved() stores the product once; the fields set below reach the store through a second save
  // with the same id.
  Product a = saved(QStringLiteral("حليب طازج"), QStringLiteral("6291"), 6.5);
  a.category = c1.id;
  a.tax = 0.0;
  a.weightUnit = QStringLiteral("l");
  a.minStockAlert = 2;
  a.imageUrl = QStringLiteral("http://example.ae/milk.png");
  await(testsupport::data().products().saveProduct(a));
  // The name holds a comma, quotes and a line break, and there is no barcode, so export must quote
  // the cell and import must read it back whole.
  Product b = saved(QStringLiteral("Cheese, \"aged\"\nblock"), QString(), 19.99);
  b.costPrice = 9.5;
  b.tax = 7.5;
  await(testsupport::data().products().saveProduct(b));
  saved(QStringLiteral("Tea"), QStringLiteral("7"), 3);

  const auto before = testsupport::data().products().getAllProducts();
  const QByteArray file = csv::exportCsv(before, testsupport::data().categories().getAllCategories());
  // The export begins with a byte-order mark and the full ten-column header, ending in CRLF.
  EXPECT_TRUE(
      file.startsWith("\xEF\xBB\xBF"
                      "barcode,name,category,unit,price,cost,tax,stock,alert,image\r\n"));

  // Into the same store: rows with a barcode are unchanged.
  const csv::Plan same = planOf(file);
  // Both barcoded products compare equal to their stored records. The barcode-less product has
  // nothing to match on, so it is planned as new.
  EXPECT_TRUE(same.bad.empty());
  EXPECT_EQ(same.unchanged, 2u);
  EXPECT_TRUE(same.changed.empty());
  EXPECT_EQ(same.added.size(), 1u);  // the product without barcode cannot be matched

  // Into an empty store: the same products and categories.
  store = std::make_unique<testsupport::TestStore>();
  // The plan is made against the replaced, empty store, so all three rows are planned as added.
  const csv::Plan fresh = planOf(file);
  ASSERT_EQ(fresh.added.size(), 3u);
  await(csv::apply(fresh, testsupport::data().products(), testsupport::data().categories()));
  const auto after = testsupport::data().products().getAllProducts();
  ASSERT_EQ(after.size(), before.size());
  const auto cats = testsupport::data().categories().getAllCategories();
  // The category named in the rows is created once, by name, and gets a new id. Products are
  // therefore compared against cats[0].id, not c1.id.
  ASSERT_EQ(cats.size(), 1u);
  EXPECT_EQ(cats[0].name, c1.name);
  for (const Product& p : before) {
    // Products are matched by name because ids are not carried over by the import.
    auto it = std::find_if(after.begin(), after.end(), [&](const Product& q) { return q.name == p.name; });
    ASSERT_NE(it, after.end()) << p.name.toStdString();
    EXPECT_EQ(it->barcode, p.barcode);
    EXPECT_EQ(it->price, p.price);
    EXPECT_EQ(it->costPrice, p.costPrice);
    EXPECT_EQ(it->tax, p.tax);
    EXPECT_EQ(it->stock, p.stock);
    EXPECT_EQ(it->minStockAlert, p.minStockAlert);
    EXPECT_EQ(it->weightUnit, p.weightUnit);
    EXPECT_EQ(it->imageUrl, p.imageUrl);
    EXPECT_EQ(it->category.isEmpty(), p.category.isEmpty());
    if (!p.category.isEmpty()) {
      EXPECT_EQ(it->category, cats[0].id);
    }
  }
}

// Runs once for each box. A failed append to either the products or the categories must leave both
// unchanged, in memory and on disk, so apply stores all of it or none.
TEST(CatalogueCsvFailedWrite, LeavesTheCatalogueAsItWas) {
  using Op = norv::FaultInjectingFileSystem::Op;
  for (const char* box : {"products", "categories"}) {
    auto fs = std::make_shared<norv::FaultInjectingFileSystem>();
    // A store of its own, built over the fault-injecting file system.
    testsupport::TestStore store(QString(), fs);
    Product milk(QStringLiteral("Milk"), QStringLiteral("111"), 6.5, 3, QString(), 4, QString(), std::nullopt);
    store.await(store.data().products().saveProduct(milk));
    // The plan changes Milk (price 9, category Dairy), adds Tea, and names two categories that are
    // not yet stored.
    csv::Planner planner(csv::parse(bytes("barcode,name,price,category\n111,Milk,9,Dairy\n222,Tea,4,Drinks\n")),
                         store.data().products(), store.data().categories());
    while (!planner.step(100)) {
    }
    ASSERT_EQ(planner.plan().added.size(), 1u);
    ASSERT_EQ(planner.plan().changed.size(), 1u);
    // The one write of the products, or of the categories, fails.
    if (std::string(box) == "products") {
      // Appends are counted from 1. Because the categories' append comes first, failing the second
      // one hits the products' write.
      fs->failNth(Op::Append, 2, 28 /* ENOSPC */);  // the categories' write goes first
    } else {
      fs->failNth(Op::Append, 1, 28);
    }
    auto done = csv::apply(planner.plan(), store.data().products(), store.data().categories());
    EXPECT_THROW(store.await(done), std::exception) << box;
    // Lets the undo of the refused writes run before the state is read.
    store.drain();
    // Stops injecting faults so that the reads and the reopen below work normally.
    fs->clear();
    const auto all = store.data().products().getAllProducts();
    ASSERT_EQ(all.size(), 1u) << box;
    // Milk keeps 6.5 rather than the planned 9.
    EXPECT_EQ(all[0].price, 6.5) << box;
    EXPECT_FALSE(store.data().products().findByBarcode(QStringLiteral("222"))) << box;
    EXPECT_TRUE(store.data().categories().getAllCategories().empty()) << box;
    // And so it stays on the disk.
    store.reopen();
    // The same state after reading back from the files shows that nothing of the failed apply
    // reached the disk.
    EXPECT_EQ(store.data().products().getAllProducts().size(), 1u) << box;
    EXPECT_EQ(store.data().products().getAllProducts()[0].price, 6.5) << box;
    EXPECT_TRUE(store.data().categories().getAllCategories().empty()) << box;
  }
}

// 10000 rows with distinct barcodes 100000 to 109999 must all be planned as added and then stored.
TEST_F(CatalogueCsvTest, TenThousandRowsPlanInOneStep) {
  QByteArray file("barcode,name,price,stock\n");
  for (int i = 0; i < 10000; ++i)
    file += QByteArray::number(100000 + i) + ",Item " + QByteArray::number(i) + ",1.5,3\n";
  const csv::Plan plan = planOf(file);
  EXPECT_EQ(plan.added.size(), 10000u);
  await(csv::apply(plan, testsupport::data().products(), testsupport::data().categories()));
  // The last row, i = 9999, has barcode 100000 + 9999 = 109999 and name "Item 9999".
  EXPECT_EQ(testsupport::data().products().getAllProductIds().size(), 10000u);
  EXPECT_EQ(testsupport::data().products().findByBarcode(QStringLiteral("109999"))->name, QStringLiteral("Item 9999"));
}

}  // namespace
