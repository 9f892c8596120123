/*
 * Runs ReceiptController::generateReceiptBytes on a default bill with the clock fixed, and
 * compares the bytes it returns with expectations built from raw byte runs (B) and text (T). Every
 * printed line in the expectations opens with kHome and kNoKanji and ends with byte 10. Most tests
 * therefore search for a fragment with contains or indexOf instead of rebuilding the whole
 * receipt. Parameterised suites vary the amounts, the bill lines and the clock time. Other tests
 * cover empty fields, text outside Latin-1, the QR code payload, and a receipt whose QR code
 * cannot be made. SetUp fixes the clock and TearDown resets it, so the Date line is predictable.
 */
#include "controllers/receipt_controller.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include "byte_text.h"
#include "utils/clock.h"

using bytetext::B;
using bytetext::show;
using bytetext::T;

// Compares the show() renderings of both arrays, so a failure is reported through show instead of
// as raw QByteArray contents.
#define EXPECT_BYTES(actual, expected) EXPECT_EQ(show(actual), show(expected))

namespace {

const QByteArray kNoKanji = B({28, 46});
const QByteArray kHome = B({27, 36, 0, 0});  // print position 0
// Forty-eight dashes and the line terminator, the separator between the receipt's sections.
const QByteArray kRule = QByteArray(48, '-') + B({10});
// Used as the transaction id. It appears both in the Txn ID line and, unescaped with its space, in
// the invoice address held by the QR code.
const QString kTxn = QStringLiteral("2025-01-31 14:05:09.123456");

// Only name, quantity, price and tax vary; barcode, product id and unit are fixed. fromProduct
// takes price before quantity, the reverse of this helper's order.
BillItemModel line(const QString& name, double quantity, double price, double tax = 0.0) {
  return BillItemModel::fromProduct(QStringLiteral("6291000000001"), name, QStringLiteral("p1"),
                                    QStringLiteral("pc"), price, quantity, tax);
}

// The printed row of one bill line, all columns fitting, from a plain style.
QByteArray itemRow(const char* sl, const char* name, const char* qty, const char* price) {
  // Expected bytes of one item row: line number, name, quantity and price, each column opened by
  // its own fixed byte run and kNoKanji. It only models a row whose name fits its column; a
  // 28-character name wraps, as a case below shows.
  return kHome + kNoKanji + T(sl) + B({27, 36, 47, 0}) + kNoKanji + T(name) + B({27, 36, 127, 1}) + kNoKanji +
         T(qty) + B({27, 36, 223, 1}) + kNoKanji + T(price) + B({10});
}

class Receipt : public testing::Test {
 protected:
  // 14:05:30 on this date prints as "2025-01-31 02:05 PM": twelve-hour clock, seconds dropped.
  void SetUp() override { Clock::setFixed(QDateTime(QDate(2025, 1, 31), QTime(14, 5, 30))); }
  // Restores the clock so later tests outside this fixture do not see the fixed time.
  void TearDown() override { Clock::reset(); }

  struct Input {
    // The defaults agree with one another: one line of 2 at 10 gives subtotal 20, and a 5 rate
    // gives tax 1 and total 21. The line's own tax of 0.5 never shows in its printed row.
    QList<BillItemModel> lines{line(QStringLiteral("Milk"), 2, 10, 0.5)};
    QString address = QStringLiteral("Al Quoz, Dubai");
    QString name = QStringLiteral("Corner Grocery");
    QString taxNo = QStringLiteral("100234567800003");
    QString txn = kTxn;
    double subtotal = 20, rate = 5, total = 21, tax = 1;
  };

  // A fresh controller is used on each call. The checks are non-fatal, so a failed build still
  // returns its bytes and the caller's comparison reports the difference.
  static QByteArray build(const Input& in) {
    const ReceiptResult r = ReceiptController().generateReceiptBytes(in.lines, in.address, in.name, in.taxNo,
                                                                      in.txn, in.subtotal, in.rate, in.total, in.tax);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.error.isEmpty());
    return r.bytes;
  }
};

}  // namespace

TEST_F(Receipt, WholeReceiptByteForByte) {
  // The invoice address is the host path followed by kTxn as it stands, space included.
  const QByteArray url = "https://tillvane.app/invoice/2025-01-31 14:05:09.123456";
  const QByteArray expected =
      // store name: centre, bold, 2 x 2
      kHome + B({27, 97, 49, 27, 69, 1, 29, 33, 17}) + kNoKanji + T("Corner Grocery") + B({10}) +
      // address: centre, plain, 1 x 1, one empty line after
      kHome + B({27, 69, 0, 29, 33, 0}) + kNoKanji + T("Al Quoz, Dubai") + B({10, 10}) +
      // date, transaction, tax number: left
      kHome + B({27, 97, 48}) + kNoKanji + T("Date: 2025-01-31 02:05 PM") + B({10}) +  //
      kHome + kNoKanji + T("Txn ID: 2025-01-31 14:05:09.123456") + B({10}) +             //
      kHome + kNoKanji + T("Tax No: 100234567800003") + B({10}) +                        //
      kHome + kNoKanji + kRule +
      // heading row, bold
      kHome + B({27, 69, 1}) + kNoKanji + T("Sl.") + B({27, 36, 47, 0}) + kNoKanji + T("Item") +
      B({27, 36, 127, 1}) + kNoKanji + T("Qty") + B({27, 36, 223, 1}) + kNoKanji + T("Price") + B({10}) +
      // rule back in the default style
      kHome + B({27, 69, 0}) + kNoKanji + kRule +  //
      itemRow("1.", "Milk", "2", "10") +           //
      kHome + kNoKanji + kRule +
      // totals, right
      kHome + B({27, 97, 50}) + kNoKanji + T("Subtotal: 20.00 AED") + B({10}) +  //
      kHome + kNoKanji + T("Tax (5.0%): 1 AED") + B({10}) +                       //
      kHome + B({27, 69, 1}) + kNoKanji + T("Total: 21 AED") + B({10}) +         //
      kHome + B({27, 97, 48, 27, 69, 0}) + kNoKanji + kRule +
      // thanks: centre bold, one empty line after
      kHome + B({27, 97, 49, 27, 69, 1}) + kNoKanji + T("Thank you for shopping with us!") + B({10, 10}) +
      // QR code: centre, plain
      B({27, 69, 0}) + kNoKanji + B({29, 40, 107, 3, 0, 49, 67, 3}) + B({29, 40, 107, 3, 0, 49, 69, 48}) +
      B({29, 40, 107, static_cast<int>(url.size()) + 3, 0, 49, 80, 48}) + url + B({29, 40, 107, 3, 0, 49, 81, 48}) +
      // web host
      kHome + kNoKanji + T("tillvane.app") + B({10, 10}) +
      // feed 3, cut
      B({27, 100, 3}) + B({10, 10, 10, 10, 10, 29, 86, 48});
  // The default Input, compared byte for byte with the whole expectation above.
  EXPECT_BYTES(build(Input{}), expected);
}

TEST_F(Receipt, EmptyStoreNameAndAddressStillPrintTheirLines) {
  Input in;
  in.name.clear();
  in.address.clear();
  // The name and address lines keep their style bytes and terminators with nothing between them.
  // The prefix stops at "Date: " so the check does not depend on how the time is printed.
  const QByteArray head = kHome + B({27, 97, 49, 27, 69, 1, 29, 33, 17}) + kNoKanji + B({10}) +  //
                          kHome + B({27, 69, 0, 29, 33, 0}) + kNoKanji + B({10, 10}) +            //
                          kHome + B({27, 97, 48}) + kNoKanji + T("Date: ");
  EXPECT_BYTES(build(in).left(head.size()), head);
}

TEST_F(Receipt, EmptyTaxNumberStillPrintsItsLabel) {
  Input in;
  in.taxNo.clear();
  // The label is followed directly by the terminator when the number is empty.
  EXPECT_TRUE(build(in).contains(kHome + kNoKanji + T("Tax No: ") + B({10})));
}

TEST_F(Receipt, NoLinesGivesHeadingAndRulesOnly) {
  Input in;
  in.lines.clear();
  const QByteArray bytes = build(in);
  // With no lines, the bold-off rule after the heading is followed at once by the plain rule, then
  // by the alignment change that opens the totals.
  EXPECT_TRUE(bytes.contains(T("Price") + B({10}) + kHome + B({27, 69, 0}) + kNoKanji + kRule + kHome + kNoKanji +
                             kRule + kHome + B({27, 97, 50})));
}

// Amounts passed straight through to generateReceiptBytes, and the three totals lines the receipt
// must contain for them.
struct AmountCase {
  const char* label;
  double subtotal, rate, total, tax;
  const char* subtotalLine;
  const char* taxLine;
  const char* totalLine;
};

void PrintTo(const AmountCase& c, std::ostream* os) { *os << c.label; }

class ReceiptAmounts : public Receipt, public testing::WithParamInterface<AmountCase> {};

TEST_P(ReceiptAmounts, PrintsNumberTexts) {
  const AmountCase& c = GetParam();
  Input in;
  in.subtotal = c.subtotal;
  in.rate = c.rate;
  in.total = c.total;
  in.tax = c.tax;
  const QByteArray bytes = build(in);
  EXPECT_TRUE(bytes.contains(kNoKanji + T(c.subtotalLine) + B({10}))) << show(bytes);
  EXPECT_TRUE(bytes.contains(kNoKanji + T(c.taxLine) + B({10}))) << c.taxLine;
  EXPECT_TRUE(bytes.contains(kNoKanji + T(c.totalLine) + B({10}))) << c.totalLine;
}

// The subtotal always shows two decimals. Tax and total are rounded to hundredths with trailing
// zeros dropped, so 5 prints as "5" and 5.25 as "5.25". The rate keeps at least one decimal. In
// weighed_rows_add_up, 131.05 + 6.56 gives 137.61, whereas 137.602 alone would round to 137.60.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiptAmounts,
    testing::Values(
        AmountCase{"whole_total_no_decimals_subtotal_two", 100, 5, 105, 5, "Subtotal: 100.00 AED",
                   "Tax (5.0%): 5 AED", "Total: 105 AED"},
        AmountCase{"inclusive_example", 99.75, 5, 105.0, 5.25, "Subtotal: 99.75 AED", "Tax (5.0%): 5.25 AED",
                   "Total: 105 AED"},
        AmountCase{"fraction_rate", 10, 7.5, 10.75, 0.75, "Subtotal: 10.00 AED", "Tax (7.5%): 0.75 AED",
                   "Total: 10.75 AED"},
        AmountCase{"zero_rate_and_empty_bill", 0, 0, 0, 0, "Subtotal: 0.00 AED", "Tax (0.0%): 0 AED",
                   "Total: 0 AED"},
        // The total row is the sum of the two rounded rows above it (33.33 + 4.08),
        // not the rounded sum of the unrounded figures (37.4163 -> 37.42).
        AmountCase{"long_fraction_rounds_to_hundredths", 33.333, 12.25, 37.4163, 4.0833, "Subtotal: 33.33 AED",
                   "Tax (12.25%): 4.08 AED", "Total: 37.41 AED"},
        AmountCase{"weighed_rows_add_up", 131.046, 5, 137.602, 6.556, "Subtotal: 131.05 AED",
                   "Tax (5.0%): 6.56 AED", "Total: 137.61 AED"},
        AmountCase{"rate_100", 1, 100, 2, 1, "Subtotal: 1.00 AED", "Tax (100.0%): 1 AED", "Total: 2 AED"},
        AmountCase{"sum_just_below_whole", 20.999999, 5, 22.049999, 1.05, "Subtotal: 21.00 AED",
                   "Tax (5.0%): 1.05 AED", "Total: 22.05 AED"}),
    [](const auto& info) { return std::string(info.param.label); });

// formatRate gives the shortest text that still has a point. formatSubtotal rounds the stored
// double, so 0.125 goes up to 0.13 while 1.005 comes out as 1.00.
TEST(ReceiptNumbers, RateIsShortestTextWithAPoint) {
  EXPECT_EQ(ReceiptController::formatRate(5), QStringLiteral("5.0"));
  EXPECT_EQ(ReceiptController::formatRate(7.5), QStringLiteral("7.5"));
  EXPECT_EQ(ReceiptController::formatRate(0.1), QStringLiteral("0.1"));
  EXPECT_EQ(ReceiptController::formatRate(100), QStringLiteral("100.0"));
  EXPECT_EQ(ReceiptController::formatRate(12.345), QStringLiteral("12.345"));
  EXPECT_EQ(ReceiptController::formatSubtotal(0.125), QStringLiteral("0.13"));  // 0.125 is exact in binary
  EXPECT_EQ(ReceiptController::formatSubtotal(1.005), QStringLiteral("1.00"));  // just below 1.005 as a double
}

// Bill lines for one case, and the exact bytes expected between the rule under the heading and the
// rule under the items.
struct ItemCase {
  const char* label;
  QList<BillItemModel> lines;
  QByteArray rows;
};

void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.label; }

class ReceiptItems : public Receipt, public testing::WithParamInterface<ItemCase> {};

TEST_P(ReceiptItems, PrintsItemRowsBetweenTheRules) {
  Input in;
  in.lines = GetParam().lines;
  const QByteArray bytes = build(in);
  // The rule under the heading is the only one written with the bold-off byte run, which makes it
  // a unique marker.
  const QByteArray afterHeading = kHome + B({27, 69, 0}) + kNoKanji + kRule;
  const qsizetype from = bytes.indexOf(afterHeading);
  ASSERT_GE(from, 0);
  const qsizetype start = from + afterHeading.size();
  // The search starts after the heading rule, so the plain rule printed before the heading is
  // never taken as the end.
  const qsizetype end = bytes.indexOf(kHome + kNoKanji + kRule, start);
  ASSERT_GE(end, start);
  EXPECT_BYTES(bytes.mid(start, end - start), GetParam().rows);
}

// A 28-character name keeps 27 characters in its row. The last character goes on a continuation
// row whose line-number, quantity and price columns are empty. Each Arabic letter becomes one '?'.
// The curly apostrophe becomes "'" and the bullet becomes ".". Ten lines check that "10." fits the
// line-number column.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiptItems,
    testing::Values(
        ItemCase{"two_units_at_ten", {line(QStringLiteral("Milk"), 2, 10)}, itemRow("1.", "Milk", "2", "10")},
        ItemCase{"fractions_in_quantity_and_price",
                 {line(QStringLiteral("Rice"), 2.5, 99.75), line(QStringLiteral("Tea"), 1, 4.5)},
                 itemRow("1.", "Rice", "2.5", "99.75") + itemRow("2.", "Tea", "1", "4.5")},
        ItemCase{"name_of_28_wraps_in_item_column",
                 {line(QStringLiteral("Extra Virgin Olive Oil 500ml"), 1, 32.5)},
                 itemRow("1.", "Extra Virgin Olive Oil 500m", "1", "32.5") + kHome + kNoKanji +
                     B({27, 36, 47, 0}) + kNoKanji + T("l") + B({27, 36, 127, 1}) + kNoKanji +
                     B({27, 36, 223, 1}) + kNoKanji + B({10})},
        ItemCase{"name_of_27_fits",
                 {line(QStringLiteral("Extra Virgin Olive Oil 500m"), 1, 32.5)},
                 itemRow("1.", "Extra Virgin Olive Oil 500m", "1", "32.5")},
        ItemCase{"arabic_name_prints_question_marks",
                 {line(QString::fromUtf8("\u062d\u0644\u064a\u0628 Milk"), 1, 6)},
                 itemRow("1.", "???? Milk", "1", "6")},
        ItemCase{"quote_and_bullet_substituted",
                 {line(QString::fromUtf8("Jack\u2019s \u2022 Oats"), 3, 12)},
                 itemRow("1.", "Jack's . Oats", "3", "12")},
        ItemCase{"tenth_line_number_fits_three_characters",
                 QList<BillItemModel>(10, line(QStringLiteral("Egg"), 1, 1)),
                 [] {
                   QByteArray rows;
                   // Rows 1 to 9 are numbered "1." to "9.".
                   for (int i = 1; i <= 9; ++i) rows += itemRow((std::to_string(i) + ".").c_str(), "Egg", "1", "1");
                   return rows + itemRow("10.", "Egg", "1", "1");
                 }()}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Receipt, NonLatin1StoreNameStillPrints) {
  Input in;
  in.name = QString::fromUtf8("\u0628\u0642\u0627\u0644\u0629 Baqala");
  const QByteArray bytes = build(in);
  // Each of the five non-Latin-1 characters becomes one '?'; the Latin text and the space are
  // kept.
  EXPECT_TRUE(bytes.contains(kNoKanji + T("????? Baqala") + B({10})));
}

TEST_F(Receipt, QrCodeHoldsTheInvoiceAddressWithItsBlank) {
  const QByteArray url = "https://tillvane.app/invoice/2025-01-31 14:05:09.123456";
  // Compared as Latin-1 bytes, since that is how the address appears in the printed QR data.
  EXPECT_EQ(ReceiptController::invoiceUrl(kTxn).toLatin1(), url);
  // The fourth byte is computed from the URL length plus 3, so this expectation follows any change
  // to kTxn.
  const QByteArray store = B({29, 40, 107, static_cast<int>(url.size()) + 3, 0, 49, 80, 48}) + url + B({29, 40, 107, 3, 0, 49, 81, 48});
  EXPECT_TRUE(build(Input{}).contains(store));
}

struct DateCase {
  const char* label;
  QTime time;
  const char* text;
};

void PrintTo(const DateCase& c, std::ostream* os) { *os << c.label; }

class ReceiptDate : public Receipt, public testing::WithParamInterface<DateCase> {};

TEST_P(ReceiptDate, TwelveHourClockWithAmPm) {
  // Overrides the time SetUp fixed. Hour 0 prints as 12 AM and hour 12 as 12 PM. Seconds are
  // dropped, not rounded, so 09:07:59 prints as 09:07.
  Clock::setFixed(QDateTime(QDate(2025, 3, 9), GetParam().time));
  EXPECT_TRUE(build(Input{}).contains(T("Date: ") + T(GetParam().text) + B({10}))) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReceiptDate,
                         testing::Values(DateCase{"midnight", QTime(0, 0), "2025-03-09 12:00 AM"},
                                         DateCase{"morning", QTime(9, 7, 59), "2025-03-09 09:07 AM"},
                                         DateCase{"noon", QTime(12, 0), "2025-03-09 12:00 PM"},
                                         DateCase{"evening", QTime(19, 5), "2025-03-09 07:05 PM"},
                                         DateCase{"last_minute", QTime(23, 59, 59), "2025-03-09 11:59 PM"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Receipt, ReceiptThatCannotBeBuiltReportsWhy) {
  Input in;
  // A 3000-character id makes the invoice address too long for the QR code. The result must then
  // fail with no bytes and an error that mentions the QR code.
  in.txn = QString(3000, QLatin1Char('x'));  // no QR code symbol holds this address
  const ReceiptResult r = ReceiptController().generateReceiptBytes(in.lines, in.address, in.name, in.taxNo, in.txn,
                                                                  in.subtotal, in.rate, in.total, in.tax);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.bytes.isEmpty());
  EXPECT_TRUE(r.error.contains(QStringLiteral("QR code"))) << r.error.toStdString();
}
