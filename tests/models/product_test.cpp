/*
 * Checks Product and Category records against their stored norv::Map form: constructor and reader
 * defaults, key order and value kinds, round trips, accepted and refused kinds, and two ways of
 * reading the barcode and usage count used for indexing. Product::indexFields reads a decoded
 * value and throws on a bad record. indexFieldsInPlace reads an EncodedRecord's view and returns
 * nothing when it cannot read the record, leaving the full read to report the error. Whenever the
 * in-place read answers, the tests require it to agree with the full read. The fixture pins Clock
 * so that the timestamps equal now.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include <cmath>

#include "models/category.h"
#include "models/product.h"
#include "models/record_error.h"
#include "support/encoded_record.h"
#include "support/record_with.h"
#include "utils/clock.h"

namespace {

class ProductRecord : public ::testing::Test {
 protected:
  void SetUp() override { Clock::setFixed(now); }
  void TearDown() override { Clock::reset(); }
  // createdAt and updatedAt default to Clock's time; the 250 ms part shows that the stored integer
  // keeps milliseconds.
  const QDateTime now{QDate(2025, 3, 12), QTime(10, 30, 15, 250)};
};

// Sets fields that the constructor leaves at their defaults, plus a nested additionalInfo entry,
// so that the round trips cover them too.
Product sample() {
  Product p(QStringLiteral("Milk 1L"), QStringLiteral("6291041500213"), 6.5, 4.25, QStringLiteral("cat1"), 12,
            QStringLiteral("http://127.0.0.1/milk.png"), 7.5);
  p.brand = QStringLiteral("Al Ain");
  p.weight = 1.0;
  p.weightUnit = QStringLiteral("l");
  p.usageCount = 3;
  p.additionalInfo.set("shelf", "A3");
  return p;
}

// Returns the keys in stored order, so that whole key lists can be compared at once.
std::vector<std::string> keysOf(const norv::Map& m) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < m.size(); ++i) keys.push_back(m.keyAt(i).as<std::string>());
  return keys;
}

TEST_F(ProductRecord, ConstructorFillsDefaults) {
  // A new Product gets a 26-character generated id and takes both timestamps from Clock.
  Product p(QStringLiteral("Bread"), QString(), 3.0, 2.0, QString(), 5, QString(), std::nullopt);
  EXPECT_EQ(p.id.size(), 26);
  EXPECT_EQ(p.brand, QString());
  EXPECT_EQ(p.weight, 0.0);
  EXPECT_EQ(p.weightUnit, QStringLiteral("kg"));
  EXPECT_EQ(p.minStockAlert, 5);
  EXPECT_TRUE(p.isActive);
  EXPECT_FALSE(p.isFavorite);
  EXPECT_EQ(p.usageCount, 0);
  EXPECT_TRUE(p.additionalInfo.empty());
  EXPECT_EQ(p.createdAt, now);
  EXPECT_EQ(p.updatedAt, now);
  EXPECT_FALSE(p.tax.has_value());
}

TEST_F(ProductRecord, StoredMapHasEveryKeyInOrderWithExactKinds) {
  const norv::Map m = sample().toMap();
  const std::vector<std::string> expected = {
      "id",        "name",       "barcode",    "price",         "costPrice",     "category", "brand",
      "weight",    "weightUnit", "stock",      "minStockAlert", "imageUrl",      "isActive", "createdAt",
      "updatedAt", "tax",        "isFavorite", "usageCount",    "additionalInfo"};
  EXPECT_EQ(keysOf(m), expected);
  const std::map<std::string, norv::Kind> kinds = {
      {"id", norv::Kind::String},         {"name", norv::Kind::String},       {"barcode", norv::Kind::String},
      {"price", norv::Kind::Double},      {"costPrice", norv::Kind::Double},  {"category", norv::Kind::String},
      {"brand", norv::Kind::String},      {"weight", norv::Kind::Double},     {"weightUnit", norv::Kind::String},
      {"stock", norv::Kind::Int},         {"minStockAlert", norv::Kind::Int}, {"imageUrl", norv::Kind::String},
      {"isActive", norv::Kind::Bool},     {"createdAt", norv::Kind::Int},     {"updatedAt", norv::Kind::Int},
      {"tax", norv::Kind::Double},        {"isFavorite", norv::Kind::Bool},   {"usageCount", norv::Kind::Int},
      {"additionalInfo", norv::Kind::Map}};
  for (const auto& [key, kind] : kinds) {
    ASSERT_NE(m.find(key), nullptr) << key;
    EXPECT_EQ(m.find(key)->kind(), kind) << key;
  }
  // Dates are stored as integer milliseconds since the epoch.
  EXPECT_EQ(m.find("createdAt")->as<std::int64_t>(), now.toMSecsSinceEpoch());
  EXPECT_EQ(m.find("weight")->as<double>(), 1.0);  // a whole number stays floating
}

TEST_F(ProductRecord, RoundTripKeepsEveryField) {
  const Product p = sample();
  const Product back = Product::fromMap(p.toMap());
  // Comparing the written maps checks every field at once; the id is also checked directly,
  // because the reader generates a new one when it is absent.
  EXPECT_EQ(back.toMap(), p.toMap());
  EXPECT_EQ(back.id, p.id);
  EXPECT_EQ(back.additionalInfo.find("shelf")->as<std::string>(), "A3");
}

class ProductTax : public ProductRecord, public ::testing::WithParamInterface<std::optional<double>> {};

// Null and zero are covered separately: no tax is written as null, while a 0.0 rate must read back
// as a present zero, not as absent.
TEST_P(ProductTax, TaxRoundTrips) {
  Product p = sample();
  p.tax = GetParam();
  const norv::Map m = p.toMap();
  if (!GetParam()) {
    EXPECT_TRUE(m.find("tax")->isNull());
  }
  EXPECT_EQ(Product::fromMap(m).tax, GetParam());
}

INSTANTIATE_TEST_SUITE_P(NoneZeroAndRate, ProductTax,
                         ::testing::Values(std::nullopt, std::optional<double>(0.0), std::optional<double>(7.5)),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(ProductRecord, DatesAreCutToWholeMilliseconds) {
  Clock::setFixedMicros(1741775415250999);  // .250999 s
  Product p(QStringLiteral("x"), QString(), 1, 1, QString(), 0, QString(), std::nullopt);
  const norv::Map m = p.toMap();
  // The 999 µs beyond the millisecond are dropped, both in the map and after reading it back.
  EXPECT_EQ(m.find("createdAt")->as<std::int64_t>(), 1741775415250);
  EXPECT_EQ(Product::fromMap(m).createdAt.toMSecsSinceEpoch(), 1741775415250);
}

TEST_F(ProductRecord, MissingOrNullKeysReadTheirDefaults) {
  norv::Map m;
  // Only id is given; every other field is missing or null and must take the defaults below, among
  // them category General, weightUnit kg and the clock's time for both dates.
  m.set("id", "01jp0000000000000000000000");
  m.set("brand", norv::Value());  // null reads as absent
  const Product p = Product::fromMap(m);
  EXPECT_EQ(p.id, QStringLiteral("01jp0000000000000000000000"));
  EXPECT_EQ(p.name, QString());
  EXPECT_EQ(p.barcode, QString());
  EXPECT_EQ(p.price, 0.0);
  EXPECT_EQ(p.costPrice, 0.0);
  EXPECT_EQ(p.category, QStringLiteral("General"));
  EXPECT_EQ(p.brand, QString());
  EXPECT_EQ(p.weightUnit, QStringLiteral("kg"));
  EXPECT_EQ(p.stock, 0);
  EXPECT_EQ(p.minStockAlert, 5);
  EXPECT_TRUE(p.isActive);
  EXPECT_EQ(p.createdAt, now);
  EXPECT_EQ(p.updatedAt, now);
  EXPECT_FALSE(p.tax.has_value());
  EXPECT_FALSE(p.isFavorite);
  EXPECT_EQ(p.usageCount, 0);
  EXPECT_TRUE(p.additionalInfo.empty());

  norv::Map noId;
  // Without an id the reader generates a new one rather than failing.
  EXPECT_EQ(Product::fromMap(noId).id.size(), 26);
}

TEST_F(ProductRecord, IntegersAreAcceptedForDoubleFields) {
  norv::Map m = sample().toMap();
  // price, costPrice, weight and tax accept Int values and convert them; the reverse, a Double for
  // an integer field, is refused in ProductWrongKind.
  m.set("price", 3);
  m.set("costPrice", std::int64_t{2});
  m.set("weight", 1);
  m.set("tax", 5);
  const Product p = Product::fromMap(m);
  EXPECT_EQ(p.price, 3.0);
  EXPECT_EQ(p.costPrice, 2.0);
  EXPECT_EQ(p.weight, 1.0);
  EXPECT_EQ(p.tax, std::optional<double>(5.0));
  // Written back as doubles.
  EXPECT_EQ(p.toMap().find("price")->kind(), norv::Kind::Double);
}

struct WrongKind {
  const char* key;
  norv::Value value;
};

class ProductWrongKind : public ProductRecord, public ::testing::WithParamInterface<WrongKind> {};

TEST_P(ProductWrongKind, Fails) {
  norv::Map m = sample().toMap();
  // Each case replaces one entry of the valid sample, so any throw comes from that entry.
  m.set(GetParam().key, GetParam().value);
  EXPECT_THROW(Product::fromMap(m), RecordError);
  EXPECT_THROW(Product::indexFields(m), RecordError);  // the index refuses it alike
  // Read in place, the record is left to the full read, which gives the error.
  EXPECT_FALSE(Product::indexFieldsInPlace(EncodedRecord(m).view()));
}

// Besides plain mismatches, the table covers near misses: a whole-number double for stock and
// minStockAlert, text that looks numeric or like a date, 1 for a bool, and a list for category.
// Test names join the key and the case index, because several cases share a key.
INSTANTIATE_TEST_SUITE_P(
    Table, ProductWrongKind,
    ::testing::Values(WrongKind{"name", 5}, WrongKind{"barcode", 6291041500213.0}, WrongKind{"price", "6.50"},
                      WrongKind{"stock", 12.0}, WrongKind{"stock", "12"}, WrongKind{"minStockAlert", 5.0},
                      WrongKind{"usageCount", true}, WrongKind{"isActive", 1},
                      WrongKind{"createdAt", "2025-03-12T10:00:00.000"}, WrongKind{"tax", "5"},
                      WrongKind{"additionalInfo", "x"}, WrongKind{"id", 7}, WrongKind{"category", norv::IntList{1}}),
    [](const auto& info) { return std::string(info.param.key) + "_" + std::to_string(info.index); });

TEST_F(ProductRecord, NonMapRecordFails) {
  // Values that are not maps, null included, are refused outright.
  EXPECT_THROW(Product::fromValue(norv::Value("product")), RecordError);
  EXPECT_THROW(Product::fromValue(norv::Value()), RecordError);
}

TEST_F(ProductRecord, AdditionalInfoNeedsTextKeys) {
  norv::Map info;
  // additionalInfo itself is a map, but each of its keys must be text; an integer key fails all
  // three readers.
  info.set(1, "x");
  norv::Map m = sample().toMap();
  m.set("additionalInfo", info);
  EXPECT_THROW(Product::fromMap(m), RecordError);
  EXPECT_THROW(Product::indexFields(m), RecordError);
  EXPECT_FALSE(Product::indexFieldsInPlace(EncodedRecord(m).view()));
}

TEST_F(ProductRecord, IndexFieldsOfReadableRecords) {
  const Product::IndexFields f = Product::indexFields(sample().toMap());
  EXPECT_EQ(f.barcode, "6291041500213");
  EXPECT_EQ(f.usageCount, 3);
  norv::Map sparse;
  // An empty map is readable: the index takes an empty barcode and a usage count of 0.
  const Product::IndexFields empty = Product::indexFields(sparse);
  EXPECT_EQ(empty.barcode, "");
  EXPECT_EQ(empty.usageCount, 0);
  // A value that is not a map throws here, while the in-place read returns nothing for it.
  EXPECT_THROW(Product::indexFields(norv::Value(5)), RecordError);
}

TEST_F(ProductRecord, IndexFieldsReadInPlaceAreThoseOfTheDecodedRecord) {
  const norv::Map good = sample().toMap();
  norv::Map repeated = good;  // a key stored twice: its last value counts
  repeated.append("barcode", "5000112637922");
  repeated.append("usageCount", 9);
  // The first usageCount is text and only the appended 4 is valid; since the last value counts,
  // the record must still read, both in place and decoded.
  norv::Map repeatedBadFirst = withEntry(good, "usageCount", "many");
  repeatedBadFirst.append("usageCount", 4);
  norv::Map otherKeys = good;
  // An integer key and a nested list lie outside the fields the index reads, and both readers must
  // step over them.
  otherKeys.set(7, "an integer key");
  otherKeys.set("note", norv::List{norv::Value(norv::IntList{1, 2})});
  norv::Map nulls = good;
  // Null in these keys reads as absent, so the index falls back to its defaults.
  for (const char* key : {"barcode", "price", "tax", "stock", "isActive", "usageCount", "additionalInfo"}) {
    nulls.set(key, norv::Value());
  }
  const std::vector<std::pair<std::string, norv::Map>> records = {
      {"as written", good},
      {"empty", norv::Map()},
      {"integers for doubles", withEntry(good, "price", 3)},
      {"nulls", nulls},
      {"repeated keys", repeated},
      {"repeated, the first of the wrong kind", repeatedBadFirst},
      {"keys it does not read", otherKeys},
      {"non-ASCII barcode", withEntry(good, "barcode", "ÉAN-٣")},
  };
  for (const auto& [what, m] : records) {
    // Each record is encoded once; the in-place read works on its view and the full read on its
    // decoded value, and both must give the same barcode and count.
    const EncodedRecord stored{norv::Value(m)};
    const auto inPlace = Product::indexFieldsInPlace(stored.view());
    ASSERT_TRUE(inPlace) << what;
    const Product::IndexFields full = Product::indexFields(stored.decoded());
    EXPECT_EQ(inPlace->barcode, full.barcode) << what;
    EXPECT_EQ(inPlace->usageCount, full.usageCount) << what;
  }
  // Checks which value wins in the repeated case, not only that the two reads agree.
  EXPECT_EQ(Product::indexFieldsInPlace(EncodedRecord(norv::Value(repeated)).view())->barcode, "5000112637922");
  // A stored value that is not a map yields nothing when read in place.
  EXPECT_FALSE(Product::indexFieldsInPlace(EncodedRecord(norv::Value(5)).view()));
  // A kind read through an adapter is left to the full read.
  EXPECT_FALSE(
      Product::indexFieldsInPlace(EncodedRecord(norv::Value(withEntry(good, "brand", norv::BigInt{"7"}))).view()));
}

TEST_F(ProductRecord, CopyWithChangesOnlyUsageAndUpdatedAt) {
  const Product p = sample();
  const QDateTime later = now.addSecs(3600);
  Clock::setFixed(later);
  // incrementUsage returns a changed copy, and the const p keeps its own count and time.
  const Product q = p.incrementUsage();
  EXPECT_EQ(q.usageCount, p.usageCount + 1);
  EXPECT_EQ(q.updatedAt, later);
  EXPECT_EQ(q.createdAt, p.createdAt);
  norv::Map a = p.toMap();
  norv::Map b = q.toMap();
  // After zeroing the two fields that are allowed to change, the maps must be equal, so no other
  // field moved.
  a.set("usageCount", 0);
  b.set("usageCount", 0);
  a.set("updatedAt", 0);
  b.set("updatedAt", 0);
  EXPECT_EQ(a, b);
}

TEST_F(ProductRecord, CategoryStoredMapAndDefaults) {
  // Category follows the same pattern as Product: a generated id, a fixed key order, integer
  // millisecond dates and an exact round trip.
  Category c(QStringLiteral("Dairy"));
  EXPECT_EQ(c.id.size(), 26);
  const norv::Map m = c.toMap();
  const std::vector<std::string> expected = {"id",           "name",      "imageUrl",  "description", "isActive",
                                             "displayOrder", "createdAt", "updatedAt", "usageCount",  "additionalInfo"};
  EXPECT_EQ(keysOf(m), expected);
  EXPECT_EQ(m.find("displayOrder")->kind(), norv::Kind::Int);
  EXPECT_EQ(m.find("createdAt")->as<std::int64_t>(), now.toMSecsSinceEpoch());
  EXPECT_EQ(Category::fromMap(m).toMap(), m);

  norv::Map sparse;
  // Only name is given, so the id is generated, isActive is true, displayOrder is 0 and createdAt
  // comes from the clock.
  sparse.set("name", "Bakery");
  const Category back = Category::fromMap(sparse);
  EXPECT_EQ(back.name, QStringLiteral("Bakery"));
  EXPECT_EQ(back.id.size(), 26);
  EXPECT_TRUE(back.isActive);
  EXPECT_EQ(back.displayOrder, 0);
  EXPECT_EQ(back.createdAt, now);

  // displayOrder is an Int field, and a double is refused even when it is whole.
  sparse.set("displayOrder", 1.0);
  EXPECT_THROW(Category::fromMap(sparse), RecordError);
}

}  // namespace
