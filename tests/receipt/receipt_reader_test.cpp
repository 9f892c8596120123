// Receipts read back through the ESC/POS reader: what the paper shows for
// each setting, paper width, script and payment.
#include "receipt/escpos_reader.h"
#include "receipt/receipt.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QGuiApplication>
#include <QTime>

#include <functional>
#include <initializer_list>
#include <utility>

using escpos::Element;
using escpos::Paper;
using escpos::Reading;

namespace {

// Drawing text needs the font database of a running QGuiApplication.
class GuiEnvironment : public testing::Environment {
 public:
  // Runs once before any test. The statics keep argc and argv alive for the application's whole
  // life, which QGuiApplication requires. The instance check leaves an already running application
  // in place.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "receipt_reader_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  }
};
// Registering at namespace scope makes gtest call SetUp before the first test, and gtest takes
// ownership of the environment object.
testing::Environment* const gui = testing::AddGlobalTestEnvironment(new GuiEnvironment);

// The Arabic texts make the builder draw rows as pictures instead of printing them as text.
// kArabicStore serves as a store name and kArabicMilk as a product name.
const QString kArabicStore =
    QString::fromUtf8("\u0628\u0642\u0627\u0644\u0629 \u0627\u0644\u0646\u0648\u0631");  // بقالة النور
const QString kArabicMilk = QString::fromUtf8("\u062d\u0644\u064a\u0628 \u0637\u0627\u0632\u062c");  // حليب طازج
// An Arabic word mixed with Latin letters and digits; as a product name it yields exactly one
// picture row in the mixed script case.
const QString kMixed = QString::fromUtf8("\u0623\u0631\u0632 Basmati 5kg");  // أرز Basmati 5kg

// Builds one bill line with zero tax and a barcode by default. Pass an empty barcode to get a line
// without an item code row.
BillItemModel line(const QString& name, double quantity, double price,
                   const QString& barcode = QStringLiteral("6291041500213")) {
  return BillItemModel::fromProduct(barcode, name, QStringLiteral("p1"), QStringLiteral("pc"), price, quantity, 0);
}

// Two lines, 2 x Milk at 10 and one olive oil at 32.5, with figures written by hand: 52.5 + 2.63 =
// 55.13. The figures are given in the order subtotal, discount, tax, total, and the builder prints
// them as given.
Receipt sample() {
  Receipt r;
  r.store = {QStringLiteral("Corner Grocery"), QStringLiteral("Al Quoz, Dubai"), QStringLiteral("100234567800003")};
  r.invoiceNo = QStringLiteral("INV-1000");
  r.issuedAt = QDateTime(QDate(2025, 1, 31), QTime(14, 5, 30));
  r.lines = {line(QStringLiteral("Milk"), 2, 10), line(QStringLiteral("Extra Virgin Olive Oil 500ml"), 1, 32.5)};
  r.figures = {52.5, 0, 2.63, 55.13};
  r.taxRate = 5;
  r.paid = 55.13;
  return r;
}

// Builds the bytes, then parses them back. A failed build or parse is reported without stopping
// the test, so whatever Reading the parser produced is still checked.
Reading readOf(const Receipt& r) {
  const ReceiptResult built = receiptBytes(r);
  EXPECT_TRUE(built.ok) << built.error.toStdString();
  const Reading reading = escpos::read(built.bytes);
  EXPECT_TRUE(reading.ok) << reading.error.toStdString();
  return reading;
}

// Matches a whole printed line exactly, so a fragment does not count. Use contains on the joined
// text for fragments.
bool hasLine(const Reading& r, const QString& text) { return r.textLines().contains(text); }

// A printed line of columns: each text from its character column (its start
// dot / 12). On 80 mm paper the item columns start at characters 0, 3, 31
// and 39; on 58 mm at 0, 5, 18 and 23.
QString columns(std::initializer_list<std::pair<int, const char*>> cells) {
  QString out;
  // Pads the text so far with spaces up to each cell's column, then appends the cell. For {{0,
  // "1."}, {3, "Milk"}}, "1." is padded to "1. " and becomes "1. Milk". leftJustified never
  // truncates, so cells must come in rising column order.
  for (const auto& [at, text] : cells) out = out.leftJustified(at, QLatin1Char(' ')) + QLatin1String(text);
  return out;
}

}  // namespace

// --------------------------------------------------------------- switches

struct SwitchCase {
  const char* label;
  // Applied to a fresh copy of sample(), so each case differs from the defaults only in what it
  // changes.
  std::function<void(Receipt&)> change;
  QStringList present;  // whole printed lines (trimmed of column blanks)
  QStringList absent;   // texts found in no line
};

// Lets gtest name a failing parameter by its label instead of dumping the struct's bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.label; }

class ReceiptSwitches : public testing::TestWithParam<SwitchCase> {};

TEST_P(ReceiptSwitches, PaperShowsWhatTheSettingsAsk) {
  Receipt r = sample();
  GetParam().change(r);
  const Reading reading = readOf(r);
  // The newline-joined text is both the failure context and the haystack for absent texts. That is
  // why the refund case can reject "INVOICE\n", a line ending in INVOICE, while "Original Invoice"
  // still passes, since matching is case-sensitive.
  const QString all = reading.textLines().join(QLatin1Char('\n'));
  for (const QString& line : GetParam().present)
    EXPECT_TRUE(hasLine(reading, line)) << line.toStdString() << "\n" << all.toStdString();
  for (const QString& text : GetParam().absent)
    EXPECT_FALSE(all.contains(text)) << text.toStdString() << "\n" << all.toStdString();
}

// By default the payment and customer rows are off, so their labels must appear nowhere. The item
// code row holds the barcode alone at character 3, under the item column.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiptSwitches,
    testing::Values(
        SwitchCase{"defaults",
                   [](Receipt&) {},
                   {"INVOICE", "Date: 2025-01-31 02:05 PM", "Invoice No: INV-1000", "TRN: 100234567800003",
                    columns({{3, "6291041500213"}}), "Thank you for your business!", "VAT (5.0%): 2.63 AED",
                    "Total: 55.13 AED"},
                   {"Payment", "Customer", "Txn ID", "tillvane", "Tax No"}},
        SwitchCase{
            "title_set", [](Receipt& r) { r.settings.title = QStringLiteral("TAX INVOICE"); }, {"TAX INVOICE"}, {}},
        SwitchCase{"date_off", [](Receipt& r) { r.settings.showDate = false; }, {"Invoice No: INV-1000"}, {"Date:"}},
        SwitchCase{"item_code_off", [](Receipt& r) { r.settings.showItemCode = false; }, {}, {"6291041500213"}},
        SwitchCase{"item_without_code_prints_no_code_row",
                   [](Receipt& r) { r.lines = {line(QStringLiteral("Loose tomatoes"), 1, 4, QString())}; },
                   {columns({{0, "1."}, {3, "Loose tomatoes"}, {31, "1"}, {39, "4"}})},
                   {}},
        SwitchCase{"footer_text",
                   [](Receipt& r) { r.settings.footer = QStringLiteral("No refunds after 7 days"); },
                   {"No refunds after 7 days"},
                   {"Thank you"}},
        SwitchCase{"footer_empty", [](Receipt& r) { r.settings.footer.clear(); }, {}, {"Thank you"}},
        SwitchCase{"tax_labels",
                   [](Receipt& r) {
                     // Both labels are replaced everywhere they print, so the default VAT and TRN
                     // must vanish.
                     r.settings.taxLabel = QStringLiteral("GST");
                     r.settings.taxNumberLabel = QStringLiteral("TIN");
                   },
                   {"TIN: 100234567800003", "GST (5.0%): 2.63 AED"},
                   {"VAT", "TRN"}},
        SwitchCase{"store_without_trn", [](Receipt& r) { r.store.taxNumber.clear(); }, {}, {"TRN"}},
        SwitchCase{"customer_with_trn",
                   [](Receipt& r) {
                     // A customer TRN prints on its own row under the customer name. Without one,
                     // that row is left out.
                     r.customerName = QStringLiteral("Fatima Trading LLC");
                     r.customerTaxNumber = QStringLiteral("100777888900003");
                   },
                   {"Customer: Fatima Trading LLC", "Customer TRN: 100777888900003"},
                   {}},
        SwitchCase{"customer_without_trn",
                   [](Receipt& r) { r.customerName = QStringLiteral("Fatima"); },
                   {"Customer: Fatima"},
                   {"Customer TRN"}},
        SwitchCase{"cash_payment_shown",
                   [](Receipt& r) {
                     // With the switch on, a cash payment prints the amount received and the
                     // change. payment_hidden below sets the same amounts with the switch off and
                     // expects none of the three rows.
                     r.settings.showPaymentMethod = true;
                     r.received = 60;
                     r.change = 4.87;
                   },
                   {"Payment: Cash", "Received: 60.00 AED", "Change: 4.87 AED"},
                   {}},
        SwitchCase{"card_payment_shown",
                   [](Receipt& r) {
                     r.settings.showPaymentMethod = true;
                     // A card payment with the switch on still shows no received or change row.
                     r.paymentMethod = PaymentMethod::card;
                   },
                   {"Payment: Card"},
                   {"Received", "Change"}},
        SwitchCase{"payment_hidden",
                   [](Receipt& r) {
                     r.received = 60;
                     r.change = 4.87;
                   },
                   {},
                   {"Payment", "Received", "Change"}},
        SwitchCase{"discount_row",
                   [](Receipt& r) {
                     // The figures are 52.5 - 2.5 + 2.5 = 52.5. Subtotal and discount print with
                     // two decimals, while tax and total print in shortest form ("2.5", "52.5").
                     r.figures = {52.5, 2.5, 2.5, 52.5};
                   },
                   {"Subtotal: 52.50 AED", "Discount: 2.50 AED", "VAT (5.0%): 2.5 AED", "Total: 52.5 AED"},
                   {}},
        SwitchCase{"refund",
                   [](Receipt& r) {
                     // A refund changes the title, the number label and the total label, and no
                     // row reads "Total:" at all.
                     r.kind = Receipt::Kind::refund;
                     r.invoiceNo = QStringLiteral("INV-1009");
                     r.originalInvoiceNo = QStringLiteral("INV-1000");
                   },
                   {"CREDIT NOTE", "Credit Note No: INV-1009", "Original Invoice: INV-1000", "REFUND: 55.13 AED"},
                   {"INVOICE\n", "Total:"}}),
    [](const auto& info) { return std::string(info.param.label); });

// --------------------------------------------------------------- QR code

TEST(ReceiptQr, OnlyWhenSwitchedOnAndHoldingTheInvoicesData) {
  Receipt r = sample();
  // The QR code is off by default, so a plain sample carries none.
  EXPECT_TRUE(readOf(r).ofKind(Element::Kind::qrcode).isEmpty());

  r.settings.showQrCode = true;
  // An Arabic seller name checks that the payload holds the name as UTF-8 text, while the name row
  // itself prints as a picture.
  r.store.name = kArabicStore;
  const QList<Element> codes = readOf(r).ofKind(Element::Kind::qrcode);
  ASSERT_EQ(codes.size(), 1);
  EXPECT_EQ(codes[0].align, escpos::Align::Center);
  // The payload has one field per line with no trailing newline: seller, TRN, invoice, ISO time
  // with seconds, total and VAT.
  EXPECT_EQ(QString::fromUtf8(codes[0].data),
            QStringLiteral("Seller: ") + kArabicStore +
                QStringLiteral("\nTRN: 100234567800003\nInvoice: INV-1000\nTime: 2025-01-31T14:05:30\n"
                               "Total: 55.13 AED\nVAT: 2.63 AED"));
}

// ------------------------------------------------------------ paper width

struct PaperCase {
  const char* label;
  Paper paper;
};

void PrintTo(const PaperCase& c, std::ostream* os) { *os << c.label; }

class ReceiptPaper : public testing::TestWithParam<PaperCase> {};

// Fills the receipt with every long row the builder can make: a long address and customer name, a
// 12 x 1234.5 line with a long name, and the payment rows. This checks that none runs past either
// paper.
TEST_P(ReceiptPaper, NoRowWiderThanThePaper) {
  Receipt r = sample();
  r.settings.paper = GetParam().paper;
  r.settings.showPaymentMethod = true;
  r.received = 100;
  r.change = 44.87;
  r.customerName = QStringLiteral("Al Nahda General Trading and Contracting Company LLC");
  r.store.address = QStringLiteral("Shop 4, Building 12, Al Nahda Street 2, Al Qusais Industrial Area, Dubai");
  r.lines.append(line(QStringLiteral("Fresh Full Cream Milk 2 Litre Family Pack"), 12, 1234.5));
  r.lines.append(line(kArabicMilk, 1, 6.5));
  const Reading reading = readOf(r);
  const int dots = GetParam().paper.dots;
  int rasters = 0;
  for (const Element& e : reading.elements) {
    if (e.kind == Element::Kind::text) {
      // width() is the element's printed extent in dots. Each text must end within the paper and
      // each segment must start inside it, so a start equal to dots is already off the edge.
      EXPECT_LE(e.width(), dots) << e.text().toStdString();
      for (const escpos::Segment& s : e.segments) EXPECT_LT(s.dot, dots);
    } else if (e.kind == Element::Kind::raster) {
      ++rasters;
      // Picture rows always span the full paper width, however little ink they hold.
      EXPECT_EQ(e.image.width(), dots);
    }
  }
  // Only kArabicMilk needs a picture; every Latin row, long ones included, stays text.
  EXPECT_EQ(rasters, 1);  // the Arabic name's row
  // The rule is one full line of the paper's characters.
  EXPECT_TRUE(hasLine(reading, QString(GetParam().paper.chars, QLatin1Char('-'))));
  // Nothing is lost to wrapping: the long texts come back whole.
  const QString all = reading.textLines().join(QLatin1Char(' ')).simplified();
  EXPECT_TRUE(all.contains(QStringLiteral("Al Qusais Industrial Area, Dubai")));
  EXPECT_TRUE(all.contains(QStringLiteral("Contracting Company LLC")));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReceiptPaper,
                         testing::Values(PaperCase{"mm80", Paper::mm80()}, PaperCase{"mm58", Paper::mm58()}),
                         [](const auto& info) { return std::string(info.param.label); });

// Ten lines make the serial "10." three characters wide, and 2.5 and 1234.5 are the widest
// quantity and price texts. Codes are off so no code rows come between the item rows.
TEST(ReceiptPaper, FiftyEightMillimetreColumns) {
  Receipt r = sample();
  r.settings.paper = Paper::mm58();
  r.settings.showItemCode = false;
  r.lines = QList<BillItemModel>(10, line(QStringLiteral("Milk"), 2.5, 1234.5));
  const Reading reading = readOf(r);
  EXPECT_TRUE(hasLine(reading, columns({{0, "Sl."}, {5, "Item"}, {18, "Qty"}, {23, "Price"}})));
  EXPECT_TRUE(hasLine(reading, columns({{0, "10."}, {5, "Milk"}, {18, "2.5"}, {23, "1234.5"}})));
  // The name lookup maps "58mm" to 58 mm paper and anything else, "A4" included, to 80 mm.
  EXPECT_EQ(ReceiptSettings::paperFromName(QStringLiteral("58mm")), Paper::mm58());
  EXPECT_EQ(ReceiptSettings::paperFromName(QStringLiteral("80mm")), Paper::mm80());
  EXPECT_EQ(ReceiptSettings::paperFromName(QStringLiteral("A4")), Paper::mm80());
}

// ----------------------------------------------------------------- scripts

struct ScriptCase {
  const char* label;
  Paper paper;
  QString storeName;
  QString productName;
  int rasters;         // raster rows expected
  int minStoreHeight;  // the store name's picture, when drawn (2 x 2 text)
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.label; }

class ReceiptScripts : public testing::TestWithParam<ScriptCase> {};

TEST_P(ReceiptScripts, OtherScriptsAreDrawnLatinStaysText) {
  const ScriptCase& c = GetParam();
  Receipt r = sample();
  r.settings.paper = c.paper;
  r.store.name = c.storeName;
  r.lines = {line(c.productName, 1, 6.5), line(QStringLiteral("Bread"), 2, 3)};
  const Reading reading = readOf(r);
  const QList<Element> rasters = reading.ofKind(Element::Kind::raster);
  // ASSERT stops the test here, so rasters[0] below is never read from a list of the wrong size.
  ASSERT_EQ(rasters.size(), c.rasters);
  for (const Element& e : rasters) {
    EXPECT_EQ(e.image.width(), c.paper.dots);
    // Each drawn row is at least 24 dots high and holds some ink.
    EXPECT_GE(e.image.height(), 24);
    EXPECT_GT(e.width(), 0);  // something is printed
  }
  // Only cases with a non-Latin store name set minStoreHeight. Their first raster is the store
  // name, drawn before the items.
  if (c.minStoreHeight > 0) {
    // The store name comes first, drawn at double size, centred.
    EXPECT_GE(rasters[0].image.height(), c.minStoreHeight);
    EXPECT_LT(rasters[0].image.height(), 2 * c.minStoreHeight);
    // Scans every row for the leftmost pixel with index 1, narrowing the bound each time one is
    // found. If no such pixel exists, left stays at the paper width.
    int left = c.paper.dots;
    for (int y = 0; y < rasters[0].image.height(); ++y)
      for (int x = 0; x < left; ++x)
        if (rasters[0].image.pixelIndex(x, y) == 1) left = x;
    // A margin of more than 30 dots on each side shows the name is centred, not pushed to either
    // edge.
    EXPECT_GT(left, 30);
    // width() gives the right end of the ink, so paper width minus it is the right margin.
    EXPECT_GT(c.paper.dots - rasters[0].width(), 30);
  }
  // Latin rows stay text, and none shows a "?".
  EXPECT_TRUE(hasLine(reading, QStringLiteral("Invoice No: INV-1000")));
  // The lines are joined without separators, so the Latin product name is found however its row
  // was split.
  EXPECT_TRUE(reading.textLines().join(QString()).contains(QStringLiteral("Bread")));
  EXPECT_FALSE(reading.textLines().join(QString()).contains(QLatin1Char('?')));
}

// A Latin-only receipt draws nothing. An Arabic store and product draw two rows, store first, on
// both papers; a mixed or Devanagari product name draws one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiptScripts,
    testing::Values(
        ScriptCase{"latin_only_80", Paper::mm80(), QStringLiteral("Corner Grocery"), QStringLiteral("Milk"), 0, 0},
        ScriptCase{"arabic_store_and_product_80", Paper::mm80(), kArabicStore, kArabicMilk, 2, 48},
        ScriptCase{"arabic_store_and_product_58", Paper::mm58(), kArabicStore, kArabicMilk, 2, 48},
        ScriptCase{"mixed_arabic_latin_digits_58", Paper::mm58(), QStringLiteral("Corner Grocery"), kMixed, 1, 0},
        ScriptCase{"devanagari_name_drawn_80", Paper::mm80(), QStringLiteral("Corner Grocery"),
                   QString::fromUtf8("\u0926\u0942\u0927"), 1, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// ------------------------------------------------------------- cash drawer

struct DrawerCase {
  const char* label;
  PaymentMethod method;
  bool setting;
  bool refund;
  int pulses;
};

void PrintTo(const DrawerCase& c, std::ostream* os) { *os << c.label; }

class ReceiptDrawer : public testing::TestWithParam<DrawerCase> {};

// The refund flag turns the sample into a refund, to show that handing cash back also pulses the
// drawer.
TEST_P(ReceiptDrawer, PulseOnlyForCash) {
  Receipt r = sample();
  r.paymentMethod = GetParam().method;
  r.settings.openDrawer = GetParam().setting;
  if (GetParam().refund) r.kind = Receipt::Kind::refund;
  const Reading reading = readOf(r);
  EXPECT_EQ(reading.ofKind(Element::Kind::drawer).size(), GetParam().pulses);
  if (GetParam().pulses) {
    // The pulse comes before any printed element.
    EXPECT_EQ(reading.elements.first().kind, Element::Kind::drawer);
  }
}

// Only cash with the setting on pulses, refund or not. Card, online and other never do.
INSTANTIATE_TEST_SUITE_P(Cases, ReceiptDrawer,
                         testing::Values(DrawerCase{"cash", PaymentMethod::cash, true, false, 1},
                                         DrawerCase{"cash_refund", PaymentMethod::cash, true, true, 1},
                                         DrawerCase{"cash_setting_off", PaymentMethod::cash, false, false, 0},
                                         DrawerCase{"card", PaymentMethod::card, true, false, 0},
                                         DrawerCase{"online", PaymentMethod::online, true, false, 0},
                                         DrawerCase{"other", PaymentMethod::other, true, false, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

// ------------------------------------------------------------------ reader

TEST(EscposReader, RefusesBytesItDoesNotKnow) {
  // An escape followed by a byte the reader does not know is refused.
  EXPECT_FALSE(escpos::read(QByteArray("\x1b"
                                       "Z",
                                       2))
                   .ok);
  // Text left without a closing line feed is refused.
  EXPECT_FALSE(escpos::read(QByteArray("abc")).ok);  // no line feed
  // A raster command whose data ends before the picture it declares is complete.
  const QByteArray shortRaster(
      "\x1d"
      "v0\x00\x02\x00\x02\x00\xff",
      9);
  EXPECT_FALSE(escpos::read(shortRaster).ok);
}

// picture() renders a whole Reading as one image as wide as the paper. A height over 600 and more
// than 2000 pixels with gray below 128 show it lays out the rows and puts ink down on both widths.
TEST(EscposReader, PictureIsThePaperWidthAndShowsInk) {
  Receipt r = sample();
  r.store.name = kArabicStore;
  for (const Paper& paper : {Paper::mm80(), Paper::mm58()}) {
    r.settings.paper = paper;
    const QImage image = escpos::picture(readOf(r), paper);
    EXPECT_EQ(image.width(), paper.dots);
    EXPECT_GT(image.height(), 600);
    int black = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) black += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(black, 2000);
  }
}
