/*
 * Pins down the exact ESC/POS bytes that receiptBytes builds from a Receipt, mostly by comparing
 * whole byte strings assembled with B (raw byte values) and T (text) and compared through show.
 * Each test starts from sample(), a cash sale with every setting at its default, changes one
 * thing, and calls build, which also fails the test if the builder reports an error. Fixed
 * fragments such as kHome, kNoKanji, the 48-character rule and the drawer pulse recur before
 * nearly every row. So the item and amount tests cut out only the bytes between two rules and
 * compare those. Further groups cover number text, the 12-hour date, turning a bill into a
 * Receipt, and the error path.
 */
#include "receipt/receipt.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "byte_text.h"
#include "receipt/escpos.h"

using bytetext::B;
using bytetext::show;
using bytetext::T;

// Compares the show forms of both byte strings, so a failure prints those two forms rather than
// raw arrays.
#define EXPECT_BYTES(actual, expected) EXPECT_EQ(show(actual), show(expected))

namespace {

const QByteArray kNoKanji = B({28, 46});
const QByteArray kHome = B({27, 36, 0, 0});  // print position 0
// One rule is 48 dashes, the default paper's width in characters, followed by a line feed.
const QByteArray kRule = QByteArray(48, '-') + B({10});
// Cash receipts with the default settings begin with these bytes, before the store name.
const QByteArray kDrawer = B({27, 112, 0, 25, 250});

// Tax defaults to 0; sample() passes 0.5 for 2 x 10 at 5 %.
BillItemModel line(const QString& name, double quantity, double price, double tax = 0.0,
                   const QString& barcode = QStringLiteral("6291000000001")) {
  return BillItemModel::fromProduct(barcode, name, QStringLiteral("p1"), QStringLiteral("pc"), price, quantity, tax);
}

// The printed row of one bill line, all columns fitting, from a plain style.
QByteArray itemRow(const char* sl, const char* name, const char* qty, const char* price) {
  // Each column start follows 27, 36 as a low and a high byte: 47, 127 + 1 x 256 = 383 and 223 +
  // 256 = 479 dots. At 12 dots a character, these are characters 3, 31 and 39. Every column
  // re-sends kNoKanji before its text.
  return kHome + kNoKanji + T(sl) + B({27, 36, 47, 0}) + kNoKanji + T(name) + B({27, 36, 127, 1}) + kNoKanji + T(qty) +
         B({27, 36, 223, 1}) + kNoKanji + T(price) + B({10});
}
// A code row positions straight to the item column and prints the barcode with no serial, quantity
// or price.
QByteArray codeRow(const char* code) { return kHome + kNoKanji + B({27, 36, 47, 0}) + kNoKanji + T(code) + B({10}); }

// A cash sale of 2 x Milk at 10 + 5 % VAT, with every setting at its default.
Receipt sample() {
  Receipt r;
  r.store = {QStringLiteral("Corner Grocery"), QStringLiteral("Al Quoz, Dubai"), QStringLiteral("100234567800003")};
  r.invoiceNo = QStringLiteral("INV-1000");
  r.issuedAt = QDateTime(QDate(2025, 1, 31), QTime(14, 5, 30));
  r.lines = {line(QStringLiteral("Milk"), 2, 10, 0.5)};
  // The figures are subtotal 20, no discount, tax 1 and total 21, matching 2 x 10 at 5 %.
  r.figures = {20, 0, 1, 21};
  r.taxRate = 5;
  r.paid = 21;
  return r;
}

// Returns the bytes even when the build fails, so byte comparisons still run and show what came
// out.
QByteArray build(const Receipt& r) {
  const ReceiptResult result = receiptBytes(r);
  EXPECT_TRUE(result.ok) << result.error.toStdString();
  EXPECT_TRUE(result.error.isEmpty());
  return result.bytes;
}

}  // namespace

TEST(Receipt, DefaultsByteForByte) {
  // Every row restarts from kHome, and alignment and style bytes appear only where they change
  // from the row before. The rule after the heading therefore carries bold-off, because the
  // heading turned bold on.
  const QByteArray expected =
      kDrawer +
      // store name: centre, bold, 2 x 2
      kHome + B({27, 97, 49, 27, 69, 1, 29, 33, 17}) + kNoKanji + T("Corner Grocery") + B({10}) +
      // address: centre, plain, 1 x 1, one empty line after
      kHome + B({27, 69, 0, 29, 33, 0}) + kNoKanji + T("Al Quoz, Dubai") + B({10, 10}) +
      // the invoice title: centre, bold
      kHome + B({27, 69, 1}) + kNoKanji + T("INVOICE") + B({10}) +
      // date, invoice number, the store's TRN: left
      kHome + B({27, 97, 48, 27, 69, 0}) + kNoKanji + T("Date: 2025-01-31 02:05 PM") + B({10}) +  //
      kHome + kNoKanji + T("Invoice No: INV-1000") + B({10}) +                                    //
      kHome + kNoKanji + T("TRN: 100234567800003") + B({10}) +                                    //
      kHome + kNoKanji + kRule +
      // heading row, bold
      kHome + B({27, 69, 1}) + kNoKanji + T("Sl.") + B({27, 36, 47, 0}) + kNoKanji + T("Item") + B({27, 36, 127, 1}) +
      kNoKanji + T("Qty") + B({27, 36, 223, 1}) + kNoKanji + T("Price") + B({10}) +
      // rule back in the default style
      kHome + B({27, 69, 0}) + kNoKanji + kRule +  //
      itemRow("1.", "Milk", "2", "10") + codeRow("6291000000001") + kHome + kNoKanji + kRule +
      // totals, right
      kHome + B({27, 97, 50}) + kNoKanji + T("Subtotal: 20.00 AED") + B({10}) +  //
      kHome + kNoKanji + T("VAT (5.0%): 1 AED") + B({10}) +                      //
      kHome + B({27, 69, 1}) + kNoKanji + T("Total: 21 AED") + B({10}) +         //
      kHome + B({27, 97, 48, 27, 69, 0}) + kNoKanji + kRule +
      // footer: centre bold, one empty line after
      kHome + B({27, 97, 49, 27, 69, 1}) + kNoKanji + T("Thank you for your business!") + B({10, 10}) +
      // feed 3, cut
      B({27, 100, 3}) + B({10, 10, 10, 10, 10, 29, 86, 48});
  EXPECT_BYTES(build(sample()), expected);
}

// 58 mm paper (384 dots, 32 characters), every display switch on, a named
// customer with a TRN, paid by card (no drawer pulse), a QR code.
TEST(Receipt, FiftyEightMillimetreCardSaleByteForByte) {
  Receipt r = sample();
  r.settings.paper = escpos::Paper::mm58();
  r.settings.title = QStringLiteral("TAX INVOICE");
  r.settings.showPaymentMethod = true;
  r.settings.showQrCode = true;
  r.settings.footer = QStringLiteral("Thank you");
  r.customerName = QStringLiteral("Fatima");
  r.customerTaxNumber = QStringLiteral("100777");
  r.paymentMethod = PaymentMethod::card;
  // With the address cleared, its slot still prints: a restyled row with no text and then the
  // empty line, as B({10, 10}) below shows.
  r.store.address.clear();
  // The payload writes the amounts with two decimals (21.00, 1.00), while the total row prints
  // "Total: 21 AED".
  const QByteArray qr =
      "Seller: Corner Grocery\nTRN: 100234567800003\nInvoice: INV-1000\nTime: 2025-01-31T14:05:30\n"
      "Total: 21.00 AED\nVAT: 1.00 AED";
  // On 58 mm the rule is 32 dashes, the paper's width in characters.
  const QByteArray rule = QByteArray(32, '-') + B({10});
  // Columns start at dots 0, 63 (unit 2), 223 (unit 7) and 287 (unit 9).
  auto row = [](const char* sl, const char* item, const char* qty, const char* price) {
    return kHome + kNoKanji + T(sl) + B({27, 36, 63, 0}) + kNoKanji + T(item) + B({27, 36, 223, 0}) + kNoKanji +
           T(qty) + B({27, 36, 31, 1}) + kNoKanji + T(price) + B({10});
  };
  // Unlike the defaults, there is no drawer pulse for card. The customer rows follow the store
  // TRN, "Payment: Card" follows the total, and the QR commands come after the footer, just before
  // the feed and cut. The payload command's length byte is the payload size plus 3.
  const QByteArray expected =
      kHome + B({27, 97, 49, 27, 69, 1, 29, 33, 17}) + kNoKanji + T("Corner Grocery") + B({10}) + kHome +
      B({27, 69, 0, 29, 33, 0}) + kNoKanji + B({10, 10}) + kHome + B({27, 69, 1}) + kNoKanji + T("TAX INVOICE") +
      B({10}) + kHome + B({27, 97, 48, 27, 69, 0}) + kNoKanji + T("Date: 2025-01-31 02:05 PM") + B({10}) + kHome +
      kNoKanji + T("Invoice No: INV-1000") + B({10}) + kHome + kNoKanji + T("TRN: 100234567800003") + B({10}) + kHome +
      kNoKanji + T("Customer: Fatima") + B({10}) + kHome + kNoKanji + T("Customer TRN: 100777") + B({10}) + kHome +
      kNoKanji + rule + kHome + B({27, 69, 1}) + kNoKanji + T("Sl.") + B({27, 36, 63, 0}) + kNoKanji + T("Item") +
      B({27, 36, 223, 0}) + kNoKanji + T("Qty") + B({27, 36, 31, 1}) + kNoKanji + T("Price") + B({10}) + kHome +
      B({27, 69, 0}) + kNoKanji + rule + row("1.", "Milk", "2", "10") + kHome + kNoKanji + B({27, 36, 63, 0}) +
      kNoKanji + T("6291000000001") + B({10}) + kHome + kNoKanji + rule + kHome + B({27, 97, 50}) + kNoKanji +
      T("Subtotal: 20.00 AED") + B({10}) + kHome + kNoKanji + T("VAT (5.0%): 1 AED") + B({10}) + kHome +
      B({27, 69, 1}) + kNoKanji + T("Total: 21 AED") + B({10}) + kHome + B({27, 69, 0}) + kNoKanji +
      T("Payment: Card") + B({10}) + kHome + B({27, 97, 48}) + kNoKanji + rule + kHome + B({27, 97, 49, 27, 69, 1}) +
      kNoKanji + T("Thank you") + B({10, 10}) + B({27, 69, 0}) + kNoKanji + B({29, 40, 107, 3, 0, 49, 67, 3}) +
      B({29, 40, 107, 3, 0, 49, 69, 48}) + B({29, 40, 107, static_cast<int>(qr.size()) + 3, 0, 49, 80, 48}) + qr +
      B({29, 40, 107, 3, 0, 49, 81, 48}) + B({27, 100, 3}) + B({10, 10, 10, 10, 10, 29, 86, 48});
  EXPECT_BYTES(build(r), expected);
}

TEST(Receipt, RefundIsACreditNoteNamingTheOriginalInvoice) {
  Receipt r = sample();
  r.kind = Receipt::Kind::refund;
  r.invoiceNo = QStringLiteral("INV-1007");
  r.originalInvoiceNo = QStringLiteral("INV-1000");
  const QByteArray bytes = build(r);
  EXPECT_TRUE(bytes.contains(kNoKanji + T("CREDIT NOTE") + B({10}))) << show(bytes);
  // No row ends in INVOICE, so the sale title is fully replaced by CREDIT NOTE.
  EXPECT_FALSE(bytes.contains(T("INVOICE") + B({10})));
  EXPECT_TRUE(bytes.contains(kNoKanji + T("Credit Note No: INV-1007") + B({10})));
  EXPECT_TRUE(bytes.contains(kNoKanji + T("Original Invoice: INV-1000") + B({10})));
  // The refund amount uses the total's shortest form, 21, not 21.00.
  EXPECT_TRUE(bytes.contains(kNoKanji + T("REFUND: 21 AED") + B({10})));
  EXPECT_FALSE(bytes.contains(T("Total: ")));
  // Cash handed back opens the drawer too.
  EXPECT_TRUE(bytes.startsWith(kDrawer));
}

struct AmountCase {
  const char* label;
  // The figures are given as subtotal, discount, tax and total, and printed without being
  // recomputed.
  BillFigures figures;
  // An empty rate prints the tax row without a percentage.
  std::optional<double> rate;
  bool chargesTax;
  QList<QByteArray> rows;  // the rows between the rules, in order
};

void PrintTo(const AmountCase& c, std::ostream* os) { *os << c.label; }

class ReceiptAmounts : public testing::TestWithParam<AmountCase> {};

TEST_P(ReceiptAmounts, PrintsTheFiguresAsGiven) {
  const AmountCase& c = GetParam();
  Receipt r = sample();
  r.figures = c.figures;
  r.taxRate = c.rate;
  r.chargesTax = c.chargesTax;
  const QByteArray bytes = build(r);
  // The totals block runs from "Subtotal" up to the next rule.
  const qsizetype from = bytes.indexOf(T("Subtotal"));
  const qsizetype to = bytes.indexOf(kRule, from);
  ASSERT_GE(from, 0);
  QByteArray rows;
  for (const QByteArray& row : c.rows) rows += row + B({10});
  QByteArray got = bytes.mid(from, to - from);
  // Drop the commands between rows: print position, style, Kanji off.
  for (const QByteArray& cmd : {kHome, B({27, 97, 48}), B({27, 97, 50}), B({27, 69, 0}), B({27, 69, 1}), kNoKanji})
    got.replace(cmd, QByteArray());
  EXPECT_BYTES(got, rows);
}

// The subtotal and discount always have two decimals; tax and total use shortest form. A zero
// discount prints no row, a missing rate drops "(rate%)", and tax switched off drops the tax row.
// An empty bill still prints a rate of 0 as "0.0".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiptAmounts,
    testing::Values(
        AmountCase{"whole_total_no_decimals_subtotal_two",
                   {100, 0, 5, 105},
                   5,
                   true,
                   {"Subtotal: 100.00 AED", "VAT (5.0%): 5 AED", "Total: 105 AED"}},
        AmountCase{"inclusive_example",
                   {99.75, 0, 5.25, 105},
                   5,
                   true,
                   {"Subtotal: 99.75 AED", "VAT (5.0%): 5.25 AED", "Total: 105 AED"}},
        AmountCase{"fraction_rate",
                   {10, 0, 0.75, 10.75},
                   7.5,
                   true,
                   {"Subtotal: 10.00 AED", "VAT (7.5%): 0.75 AED", "Total: 10.75 AED"}},
        AmountCase{"discount_row_only_when_given",
                   {100, 3, 4.85, 101.85},
                   5,
                   true,
                   {"Subtotal: 100.00 AED", "Discount: 3.00 AED", "VAT (5.0%): 4.85 AED", "Total: 101.85 AED"}},
        AmountCase{"rate_not_kept_with_the_bill",
                   {20, 0, 1, 21},
                   std::nullopt,
                   true,
                   {"Subtotal: 20.00 AED", "VAT: 1 AED", "Total: 21 AED"}},
        AmountCase{"tax_switched_off_no_tax_row", {20, 0, 0, 20}, 5, false, {"Subtotal: 20.00 AED", "Total: 20 AED"}},
        AmountCase{"empty_bill", {0, 0, 0, 0}, 0, true, {"Subtotal: 0.00 AED", "VAT (0.0%): 0 AED", "Total: 0 AED"}}),
    [](const auto& info) { return std::string(info.param.label); });

// A rate keeps at least one decimal but otherwise prints its shortest text, so 100 gives "100.0"
// and 12.345 keeps all three digits.
TEST(ReceiptNumbers, RateIsShortestTextWithAPoint) {
  EXPECT_EQ(receipttext::rate(5), QStringLiteral("5.0"));
  EXPECT_EQ(receipttext::rate(7.5), QStringLiteral("7.5"));
  EXPECT_EQ(receipttext::rate(0.1), QStringLiteral("0.1"));
  EXPECT_EQ(receipttext::rate(100), QStringLiteral("100.0"));
  EXPECT_EQ(receipttext::rate(12.345), QStringLiteral("12.345"));
  EXPECT_EQ(receipttext::money(0.125), QStringLiteral("0.13"));  // 0.125 is exact in binary
  EXPECT_EQ(receipttext::money(1.005), QStringLiteral("1.00"));  // just below 1.005 as a double
}

struct ItemCase {
  const char* label;
  QList<BillItemModel> lines;
  QByteArray rows;
};

void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.label; }

class ReceiptItems : public testing::TestWithParam<ItemCase> {};

TEST_P(ReceiptItems, PrintsItemRowsBetweenTheRules) {
  Receipt r = sample();
  r.lines = GetParam().lines;
  // With item codes off, only item rows lie between the rules.
  r.settings.showItemCode = false;
  const QByteArray bytes = build(r);
  // The rule after the heading is the one with bold-off before it, so it is found first and the
  // item rows start after it.
  const QByteArray afterHeading = kHome + B({27, 69, 0}) + kNoKanji + kRule;
  const qsizetype from = bytes.indexOf(afterHeading);
  ASSERT_GE(from, 0);
  const qsizetype start = from + afterHeading.size();
  // The rows end at the next rule in default style, the one closing the item table.
  const qsizetype end = bytes.indexOf(kHome + kNoKanji + kRule, start);
  ASSERT_GE(end, start);
  EXPECT_BYTES(bytes.mid(start, end - start), GetParam().rows);
}

// The item column runs from character 3 to 31, 28 characters, and a name of 27 fits. A longer name
// wraps at the last space that keeps 27, and a single longer word is cut after 27 characters.
// Continuation rows leave serial, quantity and price empty but still position each column. A curly
// apostrophe and a bullet become "'" and ".".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiptItems,
    testing::Values(
        ItemCase{"two_units_at_ten", {line(QStringLiteral("Milk"), 2, 10)}, itemRow("1.", "Milk", "2", "10")},
        ItemCase{"fractions_in_quantity_and_price",
                 {line(QStringLiteral("Rice"), 2.5, 99.75), line(QStringLiteral("Tea"), 1, 4.5)},
                 itemRow("1.", "Rice", "2.5", "99.75") + itemRow("2.", "Tea", "1", "4.5")},
        ItemCase{"name_of_28_wraps_between_words",
                 {line(QStringLiteral("Extra Virgin Olive Oil 500ml"), 1, 32.5)},
                 itemRow("1.", "Extra Virgin Olive Oil", "1", "32.5") + kHome + kNoKanji + B({27, 36, 47, 0}) +
                     kNoKanji + T("500ml") + B({27, 36, 127, 1}) + kNoKanji + B({27, 36, 223, 1}) + kNoKanji + B({10})},
        ItemCase{"word_longer_than_the_column_is_cut",
                 {line(QStringLiteral("Supercalifragilisticexpialidocious"), 1, 2)},
                 itemRow("1.", "Supercalifragilisticexpiali", "1", "2") + kHome + kNoKanji + B({27, 36, 47, 0}) +
                     kNoKanji + T("docious") + B({27, 36, 127, 1}) + kNoKanji + B({27, 36, 223, 1}) + kNoKanji +
                     B({10})},
        ItemCase{"name_of_27_fits",
                 {line(QStringLiteral("Extra Virgin Olive Oil 500m"), 1, 32.5)},
                 itemRow("1.", "Extra Virgin Olive Oil 500m", "1", "32.5")},
        ItemCase{"quote_and_bullet_substituted",
                 {line(QString::fromUtf8("Jack\u2019s \u2022 Oats"), 3, 12)},
                 itemRow("1.", "Jack's . Oats", "3", "12")},
        ItemCase{"tenth_line_number_fits_three_characters", QList<BillItemModel>(10, line(QStringLiteral("Egg"), 1, 1)),
                 [] {
                   QByteArray rows;
                   for (int i = 1; i <= 9; ++i) rows += itemRow((std::to_string(i) + ".").c_str(), "Egg", "1", "1");
                   return rows + itemRow("10.", "Egg", "1", "1");
                 }()}),
    [](const auto& info) { return std::string(info.param.label); });

struct DateCase {
  const char* label;
  QTime time;
  const char* text;
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << c.label; }

class ReceiptDate : public testing::TestWithParam<DateCase> {};

TEST_P(ReceiptDate, TwelveHourClockWithAmPm) {
  Receipt r = sample();
  r.issuedAt = QDateTime(QDate(2025, 3, 9), GetParam().time);
  // Only the date text is matched, so the rest of the receipt does not matter here.
  EXPECT_TRUE(build(r).contains(T("Date: ") + T(GetParam().text) + B({10}))) << GetParam().text;
}

// Midnight prints as 12 AM and noon as 12 PM. Seconds are dropped, not rounded: 09:07:59 gives
// 09:07 and 23:59:59 gives 11:59.
INSTANTIATE_TEST_SUITE_P(Cases, ReceiptDate,
                         testing::Values(DateCase{"midnight", QTime(0, 0), "2025-03-09 12:00 AM"},
                                         DateCase{"morning", QTime(9, 7, 59), "2025-03-09 09:07 AM"},
                                         DateCase{"noon", QTime(12, 0), "2025-03-09 12:00 PM"},
                                         DateCase{"evening", QTime(19, 5), "2025-03-09 07:05 PM"},
                                         DateCase{"last_minute", QTime(23, 59, 59), "2025-03-09 11:59 PM"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Receipt, FromBillKeepsTheBillAsSold) {
  BillModel bill = BillModel::create(QStringLiteral("INV-0042"), QStringLiteral("c1"), QStringLiteral("Fatima"),
                                     {line(QStringLiteral("Milk"), 2, 10, 0.5)});
  bill.taxRate = 5;
  bill.taxMethod = QStringLiteral("exclusive");
  bill.paymentMethod = PaymentMethod::card;
  bill.paidAmount = 21;
  const Receipt r =
      Receipt::fromBill(bill, {QStringLiteral("S"), QString(), QString()}, ReceiptSettings{}, QStringLiteral("100999"));
  EXPECT_EQ(r.invoiceNo, QStringLiteral("INV-0042"));
  EXPECT_EQ(r.issuedAt, bill.createdAt());
  EXPECT_EQ(r.customerName, QStringLiteral("Fatima"));
  EXPECT_EQ(r.customerTaxNumber, QStringLiteral("100999"));
  EXPECT_EQ(r.taxRate, 5.0);
  EXPECT_EQ(r.figures.total, bill.figures().total);
  // The payment method is copied from the bill, so a card sale does not open the drawer.
  EXPECT_FALSE(r.opensDrawer());  // paid by card

  // With tax method "none", the receipt stops charging tax. With no customer name, the passed
  // customer TRN is not kept either.
  bill.taxMethod = QStringLiteral("none");
  bill.taxRate.reset();
  bill.customerName.reset();
  const Receipt plain = Receipt::fromBill(bill, {}, ReceiptSettings{}, QStringLiteral("100999"));
  EXPECT_FALSE(plain.chargesTax);
  EXPECT_FALSE(plain.taxRate.has_value());
  EXPECT_TRUE(plain.customerTaxNumber.isEmpty());  // no customer, no customer TRN
}

TEST(Receipt, ReceiptThatCannotBeBuiltReportsWhy) {
  Receipt r = sample();
  r.settings.showQrCode = true;
  // 3000 characters of invoice number make the QR payload too large to encode.
  r.invoiceNo = QString(3000, QLatin1Char('x'));  // no QR code symbol holds this
  const ReceiptResult result = receiptBytes(r);
  EXPECT_FALSE(result.ok);
  // A failed build returns no bytes at all, and its error names the QR code as the cause.
  EXPECT_TRUE(result.bytes.isEmpty());
  EXPECT_TRUE(result.error.contains(QStringLiteral("QR code"))) << result.error.toStdString();
}
