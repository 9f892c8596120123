/*
 * Checks the bill and bill-line models: the values that creation fills in, the conversion to and
 * from norv::Map with a fixed key order and exact value kinds, and the optional keys of payment,
 * per-line VAT and returns, which are appended only when set. Totals are worked out three ways: by
 * the model's getters and figures(), by totalsOf on a map, and by totalsInPlace on encoded bytes,
 * and the three must agree. Wrongly typed fields are refused with RecordError. The isotime helpers
 * are checked for parsing and formatting timestamps. The fixture pins the clock so that creation
 * times are known.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include "models/bill.h"
#include "models/iso_time.h"
#include "models/record_error.h"
#include "support/encoded_record.h"
#include "support/record_with.h"
#include "utils/clock.h"
#include "utils/ids.h"

namespace {

class BillRecord : public ::testing::Test {
 protected:
  // With the clock pinned, a new bill's createdAt reads "2025-03-12T18:45:01.007". TearDown resets
  // the clock, so tests that set their own micros do not affect later tests.
  void SetUp() override { Clock::setFixed(QDateTime(QDate(2025, 3, 12), QTime(18, 45, 1, 7))); }
  void TearDown() override { Clock::reset(); }
};

// Takes price, tax, quantity in that order, while fromProduct takes price, quantity, tax.
BillItemModel line(double price, double tax, double quantity) {
  return BillItemModel::fromProduct(QStringLiteral("123"), QStringLiteral("Tea"), QStringLiteral("p1"),
                                    QStringLiteral("pack"), price, quantity, tax);
}

// Two lines: 4.76 x 2.5 = 11.9 with tax 0.24 x 2.5 = 0.6, and one unit at 10 with tax 0.5.
BillModel sample() {
  return BillModel::create(QStringLiteral("INV-1000"), QStringLiteral("c1"), QStringLiteral("Fatima"),
                           {line(4.76, 0.24, 2.5), line(10, 0.5, 1)});
}

TEST_F(BillRecord, CreateFillsCreationValues) {
  const BillModel b = sample();
  // A new id is 26 characters long.
  EXPECT_EQ(b.id.size(), 26);
  EXPECT_EQ(b.createdAt(), Clock::now());
  EXPECT_FALSE(b.isFinalized);
  EXPECT_EQ(b.paymentMethod, PaymentMethod::cash);
  EXPECT_EQ(b.deliveryType, DeliveryType::inShop);
  EXPECT_EQ(b.paidAmount, 0.0);
  EXPECT_EQ(b.discountOverall, 0.0);
  EXPECT_EQ(b.notes, QString());
  EXPECT_FALSE(b.cashierId);
  EXPECT_FALSE(b.storeId);
  EXPECT_EQ(b.items.size(), 2u);
  EXPECT_EQ(b.items[0].discount, 0.0);
}

// toMap writes the 14 keys in exactly this order, and fromMap(toMap) gives back an equal map,
// order included. Enums are written as names and an absent cashier or store as an explicit null.
TEST_F(BillRecord, StoredMapsInDeclarationOrderWithExactKinds) {
  const norv::Map m = sample().toMap();
  const char* keys[] = {"id",          "billNo",        "customerId",   "customerName", "items",           "createdAt",
                        "isFinalized", "paymentMethod", "deliveryType", "paidAmount",   "discountOverall", "notes",
                        "cashierId",   "storeId"};
  ASSERT_EQ(m.size(), std::size(keys));
  for (std::size_t i = 0; i < m.size(); ++i) EXPECT_EQ(m.keyAt(i).as<std::string>(), keys[i]);
  EXPECT_EQ(m.find("paymentMethod")->as<std::string>(), "cash");
  EXPECT_EQ(m.find("deliveryType")->as<std::string>(), "inShop");
  EXPECT_TRUE(m.find("cashierId")->isNull());
  EXPECT_TRUE(m.find("storeId")->isNull());
  EXPECT_EQ(m.find("paidAmount")->kind(), norv::Kind::Double);
  // createdAt is text in local time with milliseconds, not a number.
  EXPECT_EQ(m.find("createdAt")->as<std::string>(), "2025-03-12T18:45:01.007");

  const auto& items = m.find("items")->as<norv::List>();
  ASSERT_EQ(items.size(), 2u);
  const auto& l = items[1].as<norv::Map>();
  const char* lineKeys[] = {"id", "name", "productId", "barcode", "price", "tax", "quantity", "unit", "discount"};
  ASSERT_EQ(l.size(), std::size(lineKeys));
  for (std::size_t i = 0; i < l.size(); ++i) EXPECT_EQ(l.keyAt(i).as<std::string>(), lineKeys[i]);
  for (const char* k : {"price", "tax", "quantity", "discount"}) {
    EXPECT_EQ(l.find(k)->kind(), norv::Kind::Double) << k;  // 10, 1 and 0 stay floating
  }
  // Reading back the map and writing it out again gives the same map.
  EXPECT_EQ(BillModel::fromMap(m).toMap(), m);
}

// Bills sold since VAT is worked out per line and payment is taken carry a
// few more keys after the 14 (and their lines after the 9); each reads back.
TEST_F(BillRecord, KeysOfPaymentAndPerLineVatFollowTheFormerOnes) {
  BillModel b = sample();
  b.taxMethod = QStringLiteral("inclusive");
  b.taxRate = 5.0;
  b.discountPercent = 10.0;
  b.amountReceived = 50.0;
  b.changeGiven = 3.25;
  b.items[0].unitPrice = 12.5;
  b.items[0].priceChanged = true;
  b.items[0].discountPercent = 5.0;
  b.items[0].taxRate = 0.0;
  b.items[0].lineNet = 11.88;
  b.items[0].lineTax = 0.0;
  const norv::Map m = b.toMap();
  ASSERT_EQ(m.size(), 19u);
  const char* added[] = {"taxMethod", "taxRate", "discountPercent", "amountReceived", "changeGiven"};
  for (std::size_t i = 0; i < std::size(added); ++i) EXPECT_EQ(m.keyAt(14 + i).as<std::string>(), added[i]);
  const auto& line0 = m.find("items")->as<norv::List>()[0].as<norv::Map>();
  const char* lineAdded[] = {"unitPrice", "priceChanged", "discountPercent", "taxRate", "lineNet", "lineTax"};
  ASSERT_EQ(line0.size(), 15u);
  for (std::size_t i = 0; i < std::size(lineAdded); ++i) EXPECT_EQ(line0.keyAt(9 + i).as<std::string>(), lineAdded[i]);
  EXPECT_EQ(m.find("items")->as<norv::List>()[1].as<norv::Map>().size(), 9u);  // nothing set, nothing added
  const BillModel back = BillModel::fromMap(m);
  EXPECT_EQ(back.toMap(), m);
  EXPECT_EQ(back.changeGiven, 3.25);
  EXPECT_EQ(back.items[0].lineNet, 11.88);
  EXPECT_TRUE(back.items[0].priceChanged);
  // A per-line value that was never set reads back as absent, not as zero.
  EXPECT_FALSE(back.items[1].lineNet);
}

// A return's keys come last, after those of payment; a sale has none of them.
TEST_F(BillRecord, ReturnKeysFollowTheOthers) {
  // taxMethod is set too, so it sits at position 14, ahead of the three return keys, for 18 keys
  // in all.
  BillModel r = sample();
  r.taxMethod = QStringLiteral("exclusive");
  r.kind = QStringLiteral("return");
  r.returnOf = QStringLiteral("sold-id");
  r.returnOfBillNo = QStringLiteral("INV-0999");
  const norv::Map m = r.toMap();
  ASSERT_EQ(m.size(), 18u);
  const char* added[] = {"taxMethod", "kind", "returnOf", "returnOfBillNo"};
  for (std::size_t i = 0; i < std::size(added); ++i) EXPECT_EQ(m.keyAt(14 + i).as<std::string>(), added[i]);
  const BillModel back = BillModel::fromMap(m);
  EXPECT_TRUE(back.isReturn());
  EXPECT_EQ(back.returnOfBillNo, QStringLiteral("INV-0999"));
  EXPECT_EQ(back.toMap(), m);
  // Reading in place also accepts a return's encoded record.
  EXPECT_TRUE(BillModel::totalsInPlace(EncodedRecord(norv::Value(m)).view()));
  const BillModel sale = BillModel::fromMap(sample().toMap());
  EXPECT_FALSE(sale.isReturn() || sale.returnOf || sale.returnOfBillNo);
}

// An absent customer is written as explicit null keys, not left out, and reads back as absent.
TEST_F(BillRecord, AbsentCustomerIsNull) {
  const BillModel b = BillModel::create(QStringLiteral("INV-1"), std::nullopt, std::nullopt, {});
  const norv::Map m = b.toMap();
  EXPECT_TRUE(m.find("customerId")->isNull());
  EXPECT_TRUE(m.find("customerName")->isNull());
  const BillModel back = BillModel::fromMap(m);
  EXPECT_FALSE(back.customerId);
  EXPECT_FALSE(back.customerName);
}

TEST_F(BillRecord, Totals) {
  const BillModel empty = BillModel::create(QStringLiteral("INV-1"), std::nullopt, std::nullopt, {});
  EXPECT_EQ(empty.subtotal(), 0.0);
  EXPECT_EQ(empty.totalTax(), 0.0);
  EXPECT_EQ(empty.totalDiscount(), 0.0);

  BillModel b = BillModel::create(QStringLiteral("INV-2"), std::nullopt, std::nullopt, {line(4.76, 0.24, 2.5)});
  // 4.76 x 2.5 = 11.9 and 0.24 x 2.5 = 0.6. The line's taxAmount is its per-unit tax times its
  // quantity.
  EXPECT_DOUBLE_EQ(b.subtotal(), 11.9);
  EXPECT_DOUBLE_EQ(b.totalTax(), 0.6);
  EXPECT_DOUBLE_EQ(b.items[0].taxAmount(), 0.6);

  b.items.push_back(line(1, 0, 1));
  b.items[1].discount = 0.25;
  b.discountOverall = 20;
  // The total discount adds line discounts to the overall one: 0.25 + 20.
  EXPECT_DOUBLE_EQ(b.totalDiscount(), 20.25);
  EXPECT_DOUBLE_EQ(b.total(), 11.9 + 1 + 0.6 - 20.25);  // a discount above the sum goes negative
}

TEST_F(BillRecord, CreatedAtKeepsMicroseconds) {
  struct Case {
    qint64 extraMicros;
    int fractionDigits;
  };
  // The base instant is a whole millisecond. Three fraction digits are written only when no
  // microseconds remain, so +500 still writes six (.007500). Every case reads back to the same
  // createdAtMicros.
  for (const Case& c : {Case{0, 3}, Case{1, 6}, Case{999, 6}, Case{500, 6}}) {
    Clock::setFixedMicros(1741805101007000 + c.extraMicros);
    const BillModel b = sample();
    const QString stored = QString::fromStdString(b.toMap().find("createdAt")->as<std::string>());
    const int dot = stored.indexOf(QLatin1Char('.'));
    EXPECT_EQ(stored.size() - dot - 1, c.fractionDigits) << stored.toStdString();
    EXPECT_EQ(BillModel::fromMap(b.toMap()).createdAtMicros, b.createdAtMicros);
  }
}

TEST_F(BillRecord, ReadDefaults) {
  norv::Map m;
  m.set("id", "b1");
  m.set("billNo", "INV-1000");
  m.set("createdAt", "2025-03-12T10:00:00.000");
  // An unknown payment method reads as cash, not as an error.
  m.set("paymentMethod", "bitcoin");
  BillModel b = BillModel::fromMap(m);
  EXPECT_TRUE(b.items.empty());
  EXPECT_FALSE(b.customerId);
  EXPECT_FALSE(b.isFinalized);
  EXPECT_EQ(b.paymentMethod, PaymentMethod::cash);
  EXPECT_EQ(b.deliveryType, DeliveryType::inShop);
  EXPECT_EQ(b.paidAmount, 0.0);
  EXPECT_EQ(b.notes, QString());

  m.set("paymentMethod", "card");
  m.set("deliveryType", "pickup");
  // An integer paidAmount is taken as a double, and null items read as an empty list.
  m.set("paidAmount", 50);
  m.set("items", norv::Value());
  b = BillModel::fromMap(m);
  EXPECT_EQ(b.paymentMethod, PaymentMethod::card);
  EXPECT_EQ(b.deliveryType, DeliveryType::pickup);
  EXPECT_EQ(b.paidAmount, 50.0);
  EXPECT_TRUE(b.items.empty());
  // Display strings take the form Type.value.
  EXPECT_EQ(toDisplayString(PaymentMethod::cash), QStringLiteral("PaymentMethod.cash"));
  EXPECT_EQ(toDisplayString(DeliveryType::inShop), QStringLiteral("DeliveryType.inShop"));
}

TEST_F(BillRecord, LineReadDefaults) {
  norv::Map l;
  l.set("id", "[#00001]");
  l.set("name", "Tea");
  l.set("productId", "p1");
  l.set("price", 4);
  // A null tax reads as 0. A missing quantity reads as 1, a missing discount as 0, a missing unit
  // as "pc" and a missing barcode as empty. An integer price is taken as 4.0.
  l.set("tax", norv::Value());
  const BillItemModel item = BillItemModel::fromMap(l);
  EXPECT_EQ(item.price, 4.0);
  EXPECT_EQ(item.tax, 0.0);
  EXPECT_EQ(item.quantity, 1.0);
  EXPECT_EQ(item.discount, 0.0);
  EXPECT_EQ(item.unit, QStringLiteral("pc"));
  EXPECT_EQ(item.barcode, QString());
  l.set("quantity", 3);
  EXPECT_EQ(BillItemModel::fromMap(l).quantity, 3.0);
}

TEST_F(BillRecord, UnreadableBillsFail) {
  const norv::Map good = sample().toMap();
  // Builds a bill whose only line is the first line of the good bill with one key replaced.
  auto lineWith = [&](const char* key, norv::Value v) {
    norv::Map l = good.find("items")->as<norv::List>()[0].as<norv::Map>();
    l.set(key, std::move(v));
    return withEntry(good, "items", norv::List{norv::Value(l)});
  };
  // Each case changes one key of a good bill. Wrong types are refused even where a lenient reading
  // is possible: an integer createdAt, the text "false" for isFinalized, and the text "5" for an
  // amount. A missing price or productId on a line is also refused.
  const std::vector<std::pair<std::string, norv::Map>> bad = {
      {"id null", withEntry(good, "id", norv::Value())},
      {"billNo number", withEntry(good, "billNo", 1000)},
      {"createdAt missing", withEntry(good, "createdAt", norv::Value())},
      {"createdAt not a date", withEntry(good, "createdAt", "12/03/2025")},
      {"createdAt as integer", withEntry(good, "createdAt", std::int64_t{1741805101007})},
      {"items not a list", withEntry(good, "items", "none")},
      {"item not a map", withEntry(good, "items", norv::List{norv::Value("x")})},
      {"customerId number", withEntry(good, "customerId", 5)},
      {"isFinalized text", withEntry(good, "isFinalized", "false")},
      {"paidAmount text", withEntry(good, "paidAmount", "5")},
      {"line without price", lineWith("price", norv::Value())},
      {"line without productId", lineWith("productId", norv::Value())},
      {"line name number", lineWith("name", 1)},
      {"line quantity text", lineWith("quantity", "2")},
      {"kind number", withEntry(good, "kind", 1)},
      {"returnOf list", withEntry(good, "returnOf", norv::List{})},
      {"returnOfBillNo number", withEntry(good, "returnOfBillNo", 999)},
  };
  for (const auto& [what, m] : bad) {
    EXPECT_THROW(BillModel::fromMap(m), RecordError) << what;
    EXPECT_THROW(BillModel::totalsOf(m), RecordError) << what;  // the index refuses it alike
    // Read in place, the bill is left to the full read, which gives the error.
    EXPECT_FALSE(BillModel::totalsInPlace(EncodedRecord(norv::Value(m)).view())) << what;
  }
  // A null value, not a map at all, is refused by both readers.
  EXPECT_THROW(BillModel::fromValue(norv::Value()), RecordError);
  EXPECT_THROW(BillModel::totalsOf(norv::Value()), RecordError);
}

TEST_F(BillRecord, TotalsOfAStoredBillMatchTheGetters) {
  BillModel b = sample();
  b.items.push_back(line(0.1, 0.2, 3));
  b.items[2].discount = 0.3;
  b.discountOverall = 1.5;
  Clock::setFixedMicros(1741805101007123);
  b.createdAtMicros = Clock::nowMicros();
  // totalsOf reads a map without building a BillModel, and must give the same figures as the
  // getters.
  const BillModel::Totals t = BillModel::totalsOf(b.toMap());
  EXPECT_EQ(t.createdAtMicros, b.createdAtMicros);
  const BillFigures f = b.figures();
  EXPECT_EQ(t.figures.subtotal, f.subtotal);
  EXPECT_EQ(t.figures.tax, f.tax);
  EXPECT_EQ(t.figures.discount, f.discount);
  EXPECT_EQ(t.figures.total, f.total);
  // 0.3 on the third line plus the overall 1.5.
  EXPECT_EQ(f.discount, 1.8);
  norv::Map sparse;
  sparse.set("id", "b");
  sparse.set("billNo", "1");
  sparse.set("createdAt", "2025-03-12");
  // A map with only id, billNo and a date-only createdAt gives zero figures and the same creation
  // time that fromMap reads, midnight of that day.
  const BillModel::Totals z = BillModel::totalsOf(sparse);
  EXPECT_EQ(z.figures.subtotal, 0.0);
  EXPECT_EQ(z.figures.discount, 0.0);
  EXPECT_EQ(z.figures.total, 0.0);
  EXPECT_EQ(z.createdAtMicros, BillModel::fromMap(sparse).createdAtMicros);
}

TEST_F(BillRecord, TotalsReadInPlaceAreThoseOfTheDecodedBill) {
  BillModel b = sample();
  b.items.push_back(line(0.1, 0.2, 3));
  b.items[2].discount = 0.3;
  b.discountOverall = 1.5;
  const norv::Map good = b.toMap();
  norv::Map sparseLine;
  sparseLine.set("id", "l");
  sparseLine.set("name", "Tea");
  sparseLine.set("productId", "p1");
  // The in-place reader must apply the same defaults as the full one: an integer price, tax 0,
  // quantity 1 and discount 0.
  sparseLine.set("price", 4);  // an integer, no tax, quantity or discount
  norv::Map repeated = good;
  // append adds a second entry under a key already present, unlike set.
  repeated.append("discountOverall", 2.25);
  repeated.append("createdAt", "2024-02-29T23:59:59.999");
  norv::Map otherKeys =
      withEntry(good, "items", norv::List{norv::Value(sparseLine), good.find("items")->as<norv::List>()[0]});
  // An integer key and a string-list value are keys and values the readers do not use, and both
  // readers must step over them.
  otherKeys.set(1, norv::Map());
  otherKeys.set("loyalty", norv::StringList{"a", "b"});
  const std::vector<std::pair<std::string, norv::Map>> bills = {
      {"as written", good},
      {"no items", withEntry(good, "items", norv::Value())},
      {"empty items", withEntry(good, "items", norv::List{})},
      {"a line with defaults", withEntry(good, "items", norv::List{norv::Value(sparseLine)})},
      {"repeated keys", repeated},
      {"keys it does not read", otherKeys},
      {"date in another form", withEntry(good, "createdAt", "2025-03-12 10:05:01Z")},
  };
  for (const auto& [what, m] : bills) {
    const EncodedRecord stored{norv::Value(m)};
    const auto inPlace = BillModel::totalsInPlace(stored.view());
    const BillModel::Totals full = BillModel::totalsOf(stored.decoded());
    ASSERT_TRUE(inPlace) << what;
    EXPECT_EQ(inPlace->createdAtMicros, full.createdAtMicros) << what;
    EXPECT_EQ(inPlace->figures.subtotal, full.figures.subtotal) << what;
    EXPECT_EQ(inPlace->figures.tax, full.figures.tax) << what;
    EXPECT_EQ(inPlace->figures.discount, full.figures.discount) << what;
    EXPECT_EQ(inPlace->figures.total, full.figures.total) << what;
  }
  // Both readers take the last of the repeated keys, so the discount is 1.8 - 1.5 + 2.25 = 2.55.
  EXPECT_DOUBLE_EQ(BillModel::totalsInPlace(EncodedRecord(norv::Value(repeated)).view())->figures.discount,
                   b.figures().discount - 1.5 + 2.25);
}

TEST_F(BillRecord, LineCopyKeepsIdentity) {
  const BillItemModel a = line(10, 0.5, 1);
  // copyWith takes price, quantity, tax in that order and keeps the line's id, name, productId and
  // unit.
  const BillItemModel b = a.copyWith(20, 3, 1);
  EXPECT_EQ(b.id, a.id);
  EXPECT_EQ(b.name, a.name);
  EXPECT_EQ(b.productId, a.productId);
  EXPECT_EQ(b.unit, a.unit);
  EXPECT_EQ(b.price, 20.0);
  EXPECT_EQ(b.quantity, 3.0);
  EXPECT_EQ(b.tax, 1.0);
}

// utc is set when the text carries Z or an offset. The expected instant is then built in UTC and
// the offset in minutes is taken away. Otherwise the text is read as local time.
struct IsoCase {
  const char* text;
  bool utc;
  int y, mo, d, h, mi, s;
  qint64 micros;  // below the second
  int offsetMinutes;
};

class IsoParse : public ::testing::TestWithParam<IsoCase> {};

TEST_P(IsoParse, ReadsTheInstant) {
  const IsoCase& c = GetParam();
  const auto got = isotime::parse(QString::fromLatin1(c.text));
  ASSERT_TRUE(got) << c.text;
  const QDateTime base = c.utc ? QDateTime(QDate(c.y, c.mo, c.d), QTime(c.h, c.mi, c.s), Qt::UTC)
                               : QDateTime(QDate(c.y, c.mo, c.d), QTime(c.h, c.mi, c.s));
  // For "+04:00" (240), 18:45:01 UTC minus four hours. For "-0130" (-90), ninety minutes are
  // added. Seven fraction digits are cut to six (1234567 gives 123456, not 123457), and ".5" gives
  // 500000.
  const qint64 expected = base.toMSecsSinceEpoch() * 1000 + c.micros - qint64{c.offsetMinutes} * 60'000'000;
  EXPECT_EQ(*got, expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, IsoParse,
    ::testing::Values(IsoCase{"2025-03-12T18:45:01.007", false, 2025, 3, 12, 18, 45, 1, 7000, 0},
                      IsoCase{"2025-03-12T18:45:01.007123", false, 2025, 3, 12, 18, 45, 1, 7123, 0},
                      IsoCase{"2025-03-12 18:45:01", false, 2025, 3, 12, 18, 45, 1, 0, 0},
                      IsoCase{"2025-03-12", false, 2025, 3, 12, 0, 0, 0, 0, 0},
                      IsoCase{"2025-03-12T18:45", false, 2025, 3, 12, 18, 45, 0, 0, 0},
                      IsoCase{"20250312T184501", false, 2025, 3, 12, 18, 45, 1, 0, 0},
                      IsoCase{"2025-03-12T18:45:01.5Z", true, 2025, 3, 12, 18, 45, 1, 500000, 0},
                      IsoCase{"2025-03-12T18:45:01.1234567Z", true, 2025, 3, 12, 18, 45, 1, 123456, 0},
                      IsoCase{"2025-03-12T18:45:01+04:00", true, 2025, 3, 12, 18, 45, 1, 0, 240},
                      IsoCase{"2025-03-12T18:45:01-0130", true, 2025, 3, 12, 18, 45, 1, 0, -90}),
    [](const auto& info) { return "form" + std::to_string(info.index); });

TEST(IsoParseRefuses, NonDates) {
  // Refused: empty text, words, month 13, February 30, a slashed date, hour 25, a dot with no
  // digits, and anything left over after the time.
  for (const char* t : {"", "yesterday", "2025-13-01", "2025-02-30", "12/03/2025", "2025-03-12T25:00:00",
                        "2025-03-12T10:00:00.", "2025-03-12T10:00:00 junk"}) {
    EXPECT_FALSE(isotime::parse(QString::fromLatin1(t))) << t;
  }
}

TEST(IsoFormat, BeforeTheEpochKeepsPositiveFractions) {
  // 1969-12-31T23:59:59.999999 UTC: the fraction must not go negative.
  const qint64 t = -1;
  // Minus one microsecond, one step before the epoch. Formatting it and parsing the text back must
  // give -1 again.
  const QString s = isotime::format(t);
  EXPECT_TRUE(s.endsWith(QStringLiteral(".999999"))) << s.toStdString();
  EXPECT_EQ(isotime::parse(s), std::optional<qint64>(t));
}

}  // namespace
