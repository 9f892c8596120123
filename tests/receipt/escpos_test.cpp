/*
 * Checks escpos::Generator byte for byte. Each call returns the printer bytes for one operation,
 * and the generator remembers the style it last sent, so the next call sends only the attributes
 * that differ. Text goes through encodeText into single Latin-1 bytes with substitutions. row lays
 * out columns on a 12-unit grid across kLineChars characters and wraps overflow into further
 * printed rows, while qrcode, feed and cut add fixed sequences. In the text, rule and row cases,
 * each text run is preceded by 27 36 with two position bytes and by the kNoKanji pair.
 */
#include "receipt/escpos.h"

#include "byte_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <string>

using bytetext::B;
using bytetext::show;
using bytetext::T;
using escpos::Align;
using escpos::Column;
using escpos::Generator;
using escpos::Style;

namespace {

// Compares the show renderings rather than the raw arrays, so that a failure prints readable
// command bytes.
#define EXPECT_BYTES(actual, expected) EXPECT_EQ(show(actual), show(expected))

// This pair appears before each text run in the expectations below, even in the default style.
const QByteArray kNoKanji = B({28, 46});

// Test names from the cases' labels.
template <typename Info>
std::string label(const Info& info) {
  std::string out;
  // gtest parameter names may hold only letters, digits and underscores, so every other character
  // of the label becomes '_'.
  for (const char* p = info.param.label; *p; ++p) out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return out;
}

}  // namespace

// ---------------------------------------------------------------- encoding

struct EncodeCase {
  const char* label;
  QString text;
  QByteArray bytes;
};

// gtest prints a failing parameter through PrintTo; printing the label keeps the QString and
// QByteArray members out of the message.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.label; }

class EncodeText : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeText, EncodesLatin1WithSubstitutions) {
  EXPECT_BYTES(escpos::encodeText(GetParam().text), GetParam().bytes);
}

// Code points up to 0xFF stay one byte and a few look-alikes map to ASCII. Line breaks and tabs
// become blanks. Anything else, ESC and C1 controls included, becomes '?', and a character beyond
// the BMP becomes a single '?' even though it takes two UTF-16 units.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeText,
    testing::Values(EncodeCase{"ascii", QStringLiteral("Milk 1L"), T("Milk 1L")},
                    EncodeCase{"latin1 letters stay single bytes", QString::fromUtf8("Caf\u00e9 \u00c5"),
                               B({'C', 'a', 'f', 0xe9, ' ', 0xc5})},
                    EncodeCase{"right single quote", QString::fromUtf8("Dad\u2019s"), T("Dad's")},
                    EncodeCase{"acute accent", QString::fromUtf8("Dad\u00b4s"), T("Dad's")},
                    EncodeCase{"double angle quote", QString::fromUtf8("\u00bbx"), T("\"x")},
                    EncodeCase{"bullet", QString::fromUtf8("\u2022 tea"), T(". tea")},
                    EncodeCase{"arabic letters each print as ?", QString::fromUtf8("\u062d\u0644\u064a\u0628 1L"),
                               T("???? 1L")},
                    EncodeCase{"a character beyond the BMP is one ?", QString::fromUtf8("a\U0001F600b"), T("a?b")},
                    EncodeCase{"euro sign is outside Latin-1", QString::fromUtf8("5\u20ac"), T("5?")},
                    EncodeCase{"line breaks and tabs become blanks", QStringLiteral("a\nb\r\tc"), T("a b  c")},
                    EncodeCase{"escape cannot reach the printer", QStringLiteral("a\x1b@b"), T("a?@b")},
                    EncodeCase{"C1 controls", QString(QChar(0x85)), T("?")},
                    EncodeCase{"empty", QString(), QByteArray()}),
    [](const auto& info) { return label(info); });

// ------------------------------------------------------------- style + text

struct TextCase {
  const char* label;
  QString text;
  Style style;
  int after;
  QByteArray bytes;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

class TextOp : public testing::TestWithParam<TextCase> {};

TEST_P(TextOp, FromDefaultStyle) {
  Generator g;
  EXPECT_BYTES(g.text(GetParam().text, GetParam().style, GetParam().after), GetParam().bytes);
  // text leaves the generator's remembered style at the style it printed.
  EXPECT_EQ(g.style(), GetParam().style);
}

// The size byte after 29 33 packs (width-1)*16 + (height-1): width 2 and height 2 give 17, 2 and 1
// give 16, and 1 and 3 give 2. Alignment follows 27 97 as 48, 49 or 50 for left, centre and right,
// and emphasis follows 27 69 as 1 or 0. after adds that many line feeds to the one that ends the
// line.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextOp,
    testing::Values(TextCase{"default style sends only the Kanji cancel", QStringLiteral("Hi"), Style{}, 0,
                             B({27, 36, 0, 0}) + kNoKanji + T("Hi") + B({10})},
                    TextCase{"centre bold double size, after 0", QStringLiteral("Shop"),
                             Style{Align::Center, true, 2, 2}, 0,
                             B({27, 36, 0, 0, 27, 97, 49, 27, 69, 1, 29, 33, 17}) + kNoKanji + T("Shop") + B({10})},
                    TextCase{"right aligned", QStringLiteral("x"), Style{Align::Right}, 0,
                             B({27, 36, 0, 0, 27, 97, 50}) + kNoKanji + T("x") + B({10})},
                    TextCase{"after 1 gives two line feeds", QStringLiteral("a"), Style{}, 1,
                             B({27, 36, 0, 0}) + kNoKanji + T("a") + B({10, 10})},
                    TextCase{"after 3", QString(), Style{}, 3, B({27, 36, 0, 0}) + kNoKanji + B({10, 10, 10, 10})},
                    TextCase{"width 2 height 1", QStringLiteral("w"), Style{Align::Left, false, 2, 1}, 0,
                             B({27, 36, 0, 0, 29, 33, 16}) + kNoKanji + T("w") + B({10})},
                    TextCase{"width 1 height 3", QStringLiteral("h"), Style{Align::Left, false, 1, 3}, 0,
                             B({27, 36, 0, 0, 29, 33, 2}) + kNoKanji + T("h") + B({10})}),
    [](const auto& info) { return label(info); });

// Each call is compared against what the previous call left behind, so the order of these calls is
// part of the test.
TEST(StyleChange, SendsOnlyAttributesThatDiffer) {
  Generator g;
  const Style big{Align::Center, true, 2, 2};
  g.text(QStringLiteral("a"), big);
  // Same style again: nothing but the Kanji cancel.
  EXPECT_BYTES(g.text(QStringLiteral("b"), big), B({27, 36, 0, 0}) + kNoKanji + T("b") + B({10}));
  // Keep centre, drop bold and size.
  EXPECT_BYTES(g.text(QStringLiteral("c"), Style{Align::Center}),
               B({27, 36, 0, 0, 27, 69, 0, 29, 33, 0}) + kNoKanji + T("c") + B({10}));
  // Back to left only.
  EXPECT_BYTES(g.text(QStringLiteral("d"), Style{}), B({27, 36, 0, 0, 27, 97, 48}) + kNoKanji + T("d") + B({10}));
}

// Sizes of 0 and 9 are refused with escpos::Error.
TEST(StyleChange, RejectsImpossibleSizes) {
  Generator g;
  EXPECT_THROW(g.text(QStringLiteral("x"), Style{Align::Left, false, 0, 1}), escpos::Error);
  EXPECT_THROW(g.text(QStringLiteral("x"), Style{Align::Left, false, 1, 9}), escpos::Error);
}

TEST(Rule, IsFortyEightDashesInTheDefaultStyle) {
  Generator g;
  g.text(QStringLiteral("t"), Style{Align::Right, true});
  // The rule resets the alignment and emphasis left by the previous text before its 48 dashes, and
  // it leaves the default as the remembered style.
  EXPECT_BYTES(g.rule(), B({27, 36, 0, 0, 27, 97, 48, 27, 69, 0}) + kNoKanji + QByteArray(48, '-') + B({10}));
  EXPECT_EQ(g.style(), Style{});
}

// --------------------------------------------------------------------- rows

TEST(Geometry, ColumnStartsAndCapacities) {
  // A full row of 12 units spans kLineChars, four characters per unit.
  EXPECT_EQ(Generator::kLineChars, 48);
  struct Case {
    int from, to, start, capacity;
  };
  // Start dots are 48 per unit less one, so unit 8 starts at 383. Capacity is four characters per
  // unit less one: 7 units hold 27 and 12 units hold 47.
  for (const Case c : {Case{0, 1, 0, 3}, Case{1, 8, 47, 27}, Case{8, 10, 383, 7}, Case{10, 12, 479, 7},
                       Case{0, 12, 0, 47}, Case{0, 6, 0, 23}, Case{6, 12, 287, 23}}) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
    EXPECT_EQ(Generator::unitStartDot(c.from), c.start);
    EXPECT_EQ(Generator::columnCapacity(c.from, c.to), c.capacity);
  }
}

namespace {
// The receipt's four columns take 1, 7, 2 and 2 units, 12 in all; bold gives every column the same
// style.
const QList<Column> receiptColumns(const QString& sl, const QString& item, const QString& qty, const QString& price,
                                   bool bold = false) {
  const Style s{Align::Left, bold};
  return {{sl, 1, s}, {item, 7, s}, {qty, 2, s}, {price, 2, s}};
}
}  // namespace

struct RowCase {
  const char* label;
  QList<Column> columns;
  QByteArray bytes;
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.label; }

class RowOp : public testing::TestWithParam<RowCase> {};

// Each case starts from a fresh Generator, so the first column also carries any style change away
// from the default.
TEST_P(RowOp, FromDefaultStyle) {
  Generator g;
  EXPECT_BYTES(g.row(GetParam().columns), GetParam().bytes);
}

// Each column's start dot follows 27 36 as a low byte then a high byte: 127, 1 is 127 + 256 = 383,
// the start of unit 8. Text longer than a column's capacity continues in the same column on the
// next printed row. Every column's position is repeated on that row, and columns with nothing left
// stay empty, until all the text is printed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowOp,
    testing::Values(
        RowCase{"heading, bold: emphasis sent once", receiptColumns("Sl.", "Item", "Qty", "Price", true),
                B({27, 36, 0, 0, 27, 69, 1}) + kNoKanji + T("Sl.") +  //
                    B({27, 36, 47, 0}) + kNoKanji + T("Item") +       //
                    B({27, 36, 127, 1}) + kNoKanji + T("Qty") +       //
                    B({27, 36, 223, 1}) + kNoKanji + T("Price") + B({10})},
        RowCase{"fitting row is one printed row", receiptColumns("1.", "Milk", "2", "10"),
                B({27, 36, 0, 0}) + kNoKanji + T("1.") +         //
                    B({27, 36, 47, 0}) + kNoKanji + T("Milk") +  //
                    B({27, 36, 127, 1}) + kNoKanji + T("2") +    //
                    B({27, 36, 223, 1}) + kNoKanji + T("10") + B({10})},
        RowCase{"27 characters still fit the Item column",
                receiptColumns("1.", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0", "1", "1"),
                B({27, 36, 0, 0}) + kNoKanji + T("1.") +                                //
                    B({27, 36, 47, 0}) + kNoKanji + T("ABCDEFGHIJKLMNOPQRSTUVWXYZ0") +  //
                    B({27, 36, 127, 1}) + kNoKanji + T("1") +                           //
                    B({27, 36, 223, 1}) + kNoKanji + T("1") + B({10})},
        RowCase{"28 characters continue under Item, other columns empty",
                receiptColumns("1.", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01", "3", "4.5"),
                B({27, 36, 0, 0}) + kNoKanji + T("1.") +                                //
                    B({27, 36, 47, 0}) + kNoKanji + T("ABCDEFGHIJKLMNOPQRSTUVWXYZ0") +  //
                    B({27, 36, 127, 1}) + kNoKanji + T("3") +                           //
                    B({27, 36, 223, 1}) + kNoKanji + T("4.5") + B({10}) +               //
                    B({27, 36, 0, 0}) + kNoKanji +                                      //
                    B({27, 36, 47, 0}) + kNoKanji + T("1") +                            //
                    B({27, 36, 127, 1}) + kNoKanji +                                    //
                    B({27, 36, 223, 1}) + kNoKanji + B({10})},
        RowCase{"several columns overflow over three rows",
                receiptColumns("100.", "x", "12345678901234567", "12345678"),
                B({27, 36, 0, 0}) + kNoKanji + T("100") + B({27, 36, 47, 0}) + kNoKanji + T("x") + B({27, 36, 127, 1}) +
                    kNoKanji + T("1234567") + B({27, 36, 223, 1}) + kNoKanji + T("1234567") + B({10}) +  //
                    B({27, 36, 0, 0}) + kNoKanji + T(".") + B({27, 36, 47, 0}) + kNoKanji + B({27, 36, 127, 1}) +
                    kNoKanji + T("8901234") + B({27, 36, 223, 1}) + kNoKanji + T("8") + B({10}) +  //
                    B({27, 36, 0, 0}) + kNoKanji + B({27, 36, 47, 0}) + kNoKanji + B({27, 36, 127, 1}) + kNoKanji +
                    T("567") + B({27, 36, 223, 1}) + kNoKanji + B({10})},
        RowCase{"mixed styles per column",
                QList<Column>{{QStringLiteral("L"), 6, Style{}}, {QStringLiteral("R"), 6, Style{Align::Right, true}}},
                B({27, 36, 0, 0}) + kNoKanji + T("L") +  //
                    B({27, 36, 31, 1, 27, 97, 50, 27, 69, 1}) + kNoKanji + T("R") + B({10})},
        RowCase{"non-Latin-1 text counts one byte per character",
                receiptColumns("1.", QString::fromUtf8("\u062d\u0644\u064a\u0628"), "1", "2"),
                B({27, 36, 0, 0}) + kNoKanji + T("1.") + B({27, 36, 47, 0}) + kNoKanji + T("????") +
                    B({27, 36, 127, 1}) + kNoKanji + T("1") + B({27, 36, 223, 1}) + kNoKanji + T("2") + B({10})}),
    [](const auto& info) { return label(info); });

// The widths must add up to exactly 12, with no zero width and at least one column; 6 + 5, a lone
// 13, and 12 plus 0 are all refused.
TEST(Row, WidthsMustAddUpToTwelve) {
  Generator g;
  EXPECT_THROW(g.row({{QStringLiteral("a"), 6, {}}, {QStringLiteral("b"), 5, {}}}), escpos::Error);
  EXPECT_THROW(g.row({{QStringLiteral("a"), 13, {}}}), escpos::Error);
  EXPECT_THROW(g.row({{QStringLiteral("a"), 12, {}}, {QStringLiteral("b"), 0, {}}}), escpos::Error);
  EXPECT_THROW(g.row({}), escpos::Error);
}

// ---------------------------------------------------------------- QR, feed, cut

TEST(QrCode, StoresAndPrintsTheDataCentred) {
  Generator g;
  // The data appears unchanged in the output, between its store header and the print command.
  const QByteArray data("https://example.test/invoice/2025-01-31 14:05:09.123");
  // The length after 29 40 107 counts the bytes that follow it: the three bytes 49 80 48 plus the
  // data, just as the fixed headers' 3, 0 count their own three bytes.
  const int pL = data.size() + 3;
  EXPECT_BYTES(g.qrcode(data), B({27, 97, 49}) + kNoKanji +             //
                                   B({29, 40, 107, 3, 0, 49, 67, 3}) +  //
                                   B({29, 40, 107, 3, 0, 49, 69, 48}) + B({29, 40, 107, pL, 0, 49, 80, 48}) + data +
                                   B({29, 40, 107, 3, 0, 49, 81, 48}));
  // qrcode leaves centre alignment as the remembered style.
  EXPECT_EQ(g.style(), Style{Align::Center});
}

TEST(QrCode, ResetsEmphasisAndSizeAndSendsNothingElseWhenAlreadyCentred) {
  Generator g;
  g.text(QStringLiteral("Thanks"), Style{Align::Center, true});
  const QByteArray qr = g.qrcode("x");
  // Centre is already set by the text call, so emphasis off (27 69 0) and the kNoKanji pair come
  // before the first 29 40 107 header, with no alignment bytes.
  EXPECT_EQ(qr.left(5), B({27, 69, 0, 28, 46}));
  EXPECT_EQ(qr.mid(5, 3), B({29, 40, 107}));
}

TEST(QrCode, LengthUsesBothLengthBytes) {
  Generator g;
  const QByteArray data(300, 'a');
  const QByteArray qr = g.qrcode(data);
  // 300 + 3 = 303 does not fit in one byte, so it is sent as 47 and 1, low byte first.
  const QByteArray store = B({29, 40, 107, (303 & 0xff), (303 >> 8), 49, 80, 48});
  EXPECT_GE(qr.indexOf(store + data), 0) << show(qr.left(40));
}

TEST(QrCode, RefusesDataNoSymbolCanHold) {
  Generator g;
  // kMaxQrBytes is the largest length accepted; one byte more, or no data at all, throws.
  EXPECT_NO_THROW(g.qrcode(QByteArray(Generator::kMaxQrBytes, 'a')));
  EXPECT_THROW(g.qrcode(QByteArray(Generator::kMaxQrBytes + 1, 'a')), escpos::Error);
  EXPECT_THROW(g.qrcode(QByteArray()), escpos::Error);
}

TEST(Feed, PrintsAndFeedsLines) {
  Generator g;
  EXPECT_BYTES(g.feed(3), B({27, 100, 3}));
  // Zero is allowed, but the count is a single byte, so 256 throws.
  EXPECT_BYTES(g.feed(0), B({27, 100, 0}));
  EXPECT_THROW(g.feed(256), escpos::Error);
}

TEST(Cut, FeedsFiveLinesThenFullCut) {
  Generator g;
  // Five line feeds come before the cut, and afterwards the remembered style is the default.
  EXPECT_BYTES(g.cut(), B({10, 10, 10, 10, 10, 29, 86, 48}));
  EXPECT_EQ(g.style(), Style{});
}
