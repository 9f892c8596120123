/*
 * Tests the bill arithmetic: unit pricing by tax method, how calculateBill adds, reprices and
 * drops lines, the totals helpers, the rounded figures of billFigures and priceBill, VAT with
 * product rates, discounts and the tax switch, and how stored bills read back. Fixtures deriving
 * from StoreTest keep tax settings in the test store, so setTax changes what the next tax() call
 * returns. Money is compared with EXPECT_EQ against two-decimal literals, so any difference in
 * rounding fails a test rather than passing within a tolerance.
 */
#include "calculations/bill_calculation.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <random>

#include "configs/tax_configs.h"
#include "db/dbs.h"
#include "models/bill.h"
#include "support/test_store.h"
#include "utils/decimal.h"

namespace {

using testsupport::StoreTest;

// Only the name, barcode, price and unit vary between test products; the other constructor
// arguments are the same for all of them.
Product makeProduct(const QString& name, const QString& barcode, double price, const QString& unit = "kg") {
  Product p(name, barcode, price, 0.0, QString(), 10, QString(), std::nullopt);
  p.weightUnit = unit;
  return p;
}

// A failed ASSERT here returns from this helper only; the calling test goes on with whatever
// settings were stored.
void setTax(const QString& method, double rate) {
  ASSERT_TRUE(testsupport::data().taxConfigs().taxCalculationMethod(method));
  ASSERT_TRUE(testsupport::data().taxConfigs().defaultTaxRate(rate));
}

// The terms the till prices with: what the settings hold now.
TaxTerms tax() { return testsupport::data().taxConfigs().terms(); }

// --- unit price and tax of one product -----------------------------------

struct PricingCase {
  // method is the stored method text and rate a percentage. net and tax are the expected line
  // price and unit tax for this shelf price.
  const char* method;
  double rate;
  double price;
  double net;
  double tax;
};

// Lets gtest name a failing case by its method, rate and price instead of dumping its bytes.
void PrintTo(const PricingCase& c, std::ostream* os) { *os << c.method << " " << c.rate << "% of " << c.price; }

class UnitPricingTable : public StoreTest, public ::testing::WithParamInterface<PricingCase> {};

TEST_P(UnitPricingTable, NewLineCarriesRoundedNetPriceAndUnitTax) {
  const auto& c = GetParam();
  // Methods other than the two known ones cannot be stored through the
  // setter; write them the way an old or foreign store might hold them.
  if (QString(c.method) == "exclusive" || QString(c.method) == "inclusive") {
    setTax(c.method, c.rate);
  } else {
    // Writes the raw method text straight into the main box, past the setter, and waits for the
    // put before pricing.
    await(testsupport::data().boxes().main->put("taxCalculationMethod", c.method));
    ASSERT_TRUE(testsupport::data().taxConfigs().defaultTaxRate(c.rate));
  }
  const Product p = makeProduct("Milk", "6291041500213", c.price);
  // A product added to an empty list with the default change gives one new line, quantity 1, no
  // discount.
  const auto lines = calculateBill({}, p, tax());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].price, c.net) << c.method << " " << c.rate << "% of " << c.price;
  EXPECT_EQ(lines[0].tax, c.tax) << c.method << " " << c.rate << "% of " << c.price;
  EXPECT_EQ(lines[0].quantity, 1.0);
  EXPECT_EQ(lines[0].discount, 0.0);
}

// Exclusive keeps the shelf price as net and rounds price x rate: 2.50 x 5 % = 0.125 -> 0.13.
// Inclusive splits the price: 1.00 / 1.05 = 0.952... -> 0.95 net, tax 0.05; 0.99 / 1.15 =
// 0.8608... -> 0.86, tax 0.129... -> 0.13. A method text the code does not know, such as "vat",
// gives the shelf price and no tax.
INSTANTIATE_TEST_SUITE_P(
    Prices, UnitPricingTable,
    ::testing::Values(PricingCase{"exclusive", 5, 10.00, 10.00, 0.50},
                      PricingCase{"exclusive", 5, 9.99, 9.99, 0.50},  // 0.4995...
                      PricingCase{"exclusive", 5, 2.50, 2.50, 0.13},  // exactly 0.125: half away from zero
                      PricingCase{"exclusive", 0, 7.25, 7.25, 0.00},
                      // The shelf price contains the tax: the tax is the part of it that is tax.
                      PricingCase{"inclusive", 5, 105.00, 100.00, 5.00},
                      PricingCase{"inclusive", 5, 10.50, 10.00, 0.50}, PricingCase{"inclusive", 5, 1.00, 0.95, 0.05},
                      PricingCase{"inclusive", 5, 7.35, 7.00, 0.35}, PricingCase{"inclusive", 15, 0.99, 0.86, 0.13},
                      PricingCase{"inclusive", 0, 7.25, 7.25, 0.00}, PricingCase{"inclusive", 100, 10.00, 5.00, 5.00},
                      PricingCase{"vat", 5, 10.00, 10.00, 0.00}));

// Net and tax are each rounded from their exact values. 3.333 x 5 % = 0.16665 -> 0.17, while the
// net 3.333 -> 3.33.
TEST(UnitPricing, RoundsNetAndTaxEachOnItsOwn) {
  // 9.99 inclusive at 5 %: tax 0.4757..., net 9.5142...
  const auto u = unitPricing(9.99, "inclusive", 5);
  EXPECT_EQ(u.tax, 0.48);
  EXPECT_EQ(u.price, 9.51);
  const auto e = unitPricing(3.333, "exclusive", 5);
  EXPECT_EQ(e.price, 3.33);
  EXPECT_EQ(e.tax, 0.17);
}

// --- changes of the lines -------------------------------------------------

class CalculateBill : public StoreTest {
 protected:
  // Every test in this fixture starts from exclusive pricing at 5 %, so milk carries 0.50 tax and
  // rice 2.125 -> 2.13.
  void SetUp() override {
    StoreTest::SetUp();
    setTax("exclusive", 5);
  }
  // Fixture members are fresh for each test, so tests may change their prices and names freely.
  Product milk = makeProduct("Milk 1L", "6291041500213", 10.00, "l");
  Product rice = makeProduct("Basmati Rice 5kg", "8901234567897", 42.50, "kg");
  // The empty barcode shows that a line is still made and matched without one.
  Product apple = makeProduct("Apples", "", 7.20, "kg");
};

TEST_F(CalculateBill, AddingTheSameProductTwiceRaisesOneLine) {
  // isIncrement adds one to an existing line's quantity; a product without a line gets a new line
  // at quantity 1.
  auto lines = calculateBill({}, milk, tax(), {.isIncrement = true});
  lines = calculateBill(lines, milk, tax(), {.isIncrement = true});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].quantity, 2.0);
  EXPECT_EQ(lines[0].price, 10.00);
  EXPECT_EQ(lines[0].tax, 0.50);
  // price x quantity + tax x quantity: 10.00 x 2 + 0.50 x 2 = 21.0.
  EXPECT_EQ(lineTotal(lines[0]), 21.0);
}

TEST_F(CalculateBill, NewLineTakesTheProductsFieldsAndATag) {
  const auto lines = calculateBill({}, rice, tax(), {.isIncrement = true});
  ASSERT_EQ(lines.size(), 1u);
  const auto& l = lines[0];
  EXPECT_EQ(l.productId, rice.id);
  EXPECT_EQ(l.name, "Basmati Rice 5kg");
  EXPECT_EQ(l.barcode, "8901234567897");
  EXPECT_EQ(l.unit, "kg");
  // The line id has the line-tag form "[#" plus five lower-case hex digits and "]".
  EXPECT_TRUE(QRegularExpression("^\\[#[0-9a-f]{5}\\]$").match(l.id).hasMatch()) << l.id.toStdString();
}

// Later changes edit lines in place; a new product's line goes to the end, so the order is that of
// first addition.
TEST_F(CalculateBill, LinesKeepTheOrderTheirProductsWereFirstAdded) {
  auto lines = calculateBill({}, milk, tax(), {.isIncrement = true});
  lines = calculateBill(lines, rice, tax(), {.isIncrement = true});
  lines = calculateBill(lines, apple, tax(), {.isIncrement = true});
  lines = calculateBill(lines, milk, tax(), {.isIncrement = true});
  // quantity sets rather than adds: rice goes from 1 to 4.
  lines = calculateBill(lines, rice, tax(), {.quantity = 4});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].productId, milk.id);
  EXPECT_EQ(lines[0].quantity, 2.0);
  EXPECT_EQ(lines[1].productId, rice.id);
  EXPECT_EQ(lines[1].quantity, 4.0);
  EXPECT_EQ(lines[2].productId, apple.id);
}

class CalculateBillRemoves : public CalculateBill, public ::testing::WithParamInterface<double> {};

TEST_P(CalculateBillRemoves, QuantityZeroOrBelowDropsOnlyThatProduct) {
  auto lines = calculateBill({}, milk, tax(), {.isIncrement = true});
  lines = calculateBill(lines, rice, tax(), {.quantity = 3});
  lines = calculateBill(lines, apple, tax(), {.quantity = 1.25});
  const auto before = lines;
  // Prices changed in the meantime must not touch the lines that stay.
  apple.price = 99.0;
  milk.price = 99.0;
  // Runs once for each non-positive quantity in the list below.
  const auto after = calculateBill(lines, rice, tax(), {.quantity = GetParam()});
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].id, before[0].id);
  EXPECT_EQ(after[0].price, before[0].price);
  EXPECT_EQ(after[0].quantity, before[0].quantity);
  // After the rice line goes, the apple line moves from index 2 to index 1 with its tag and price
  // unchanged.
  EXPECT_EQ(after[1].id, before[2].id);
  EXPECT_EQ(after[1].price, before[2].price);
  EXPECT_EQ(after[1].quantity, 1.25);
  // The list given is left as it was.
  EXPECT_EQ(lines.size(), 3u);
  // Removing a product without a line changes nothing.
  Product other = makeProduct("Bread", "", 3.0);
  // A removal for a product with no line returns the lines unchanged.
  EXPECT_EQ(calculateBill(after, other, tax(), {.quantity = 0}).size(), 2u);
}

// -0.0 compares equal to 0 and minus infinity is below it, so all five are removals; NaN, which
// fails every comparison, has a test of its own.
INSTANTIATE_TEST_SUITE_P(Quantities, CalculateBillRemoves,
                         ::testing::Values(0.0, -0.0, -1.0, -0.01, -std::numeric_limits<double>::infinity()));

TEST_F(CalculateBill, FractionalQuantityIsKeptAsGiven) {
  auto lines = calculateBill({}, apple, tax(), {.isIncrement = true});
  lines = calculateBill(lines, apple, tax(), {.quantity = 2.5});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].quantity, 2.5);
  lines = calculateBill(lines, apple, tax(), {.isIncrement = true});
  EXPECT_EQ(lines[0].quantity, 3.5);
  lines = calculateBill(lines, apple, tax(), {.quantity = 0.333});
  EXPECT_EQ(lines[0].quantity, 0.333);
}

// NaN is not zero or below, so the line stays and stores NaN as its quantity.
TEST_F(CalculateBill, NotANumberQuantityIsNotARemoval) {
  auto lines = calculateBill({}, apple, tax(), {.isIncrement = true});
  lines = calculateBill(lines, apple, tax(), {.quantity = std::nan("")});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::isnan(lines[0].quantity));
}

// Touching a line reprices it from the catalogue. Its tag, name, barcode and unit stay as they
// were when the line was made.
TEST_F(CalculateBill, TouchedLineIsRepricedButKeepsItsNameTagAndUnit) {
  auto lines = calculateBill({}, milk, tax(), {.isIncrement = true});
  lines = calculateBill(lines, rice, tax(), {.isIncrement = true});
  const QString tag = lines[0].id;

  milk.price = 12.00;
  milk.name = "Fresh Milk 1L";
  milk.barcode = "0000000000000";
  milk.weightUnit = "pc";
  rice.price = 50.00;  // changed in the catalogue but not touched
  lines = calculateBill(lines, milk, tax(), {.isIncrement = true});

  EXPECT_EQ(lines[0].id, tag);
  EXPECT_EQ(lines[0].price, 12.00);
  // 12.00 x 5 % = 0.60 at the new price.
  EXPECT_EQ(lines[0].tax, 0.60);
  EXPECT_EQ(lines[0].quantity, 2.0);
  EXPECT_EQ(lines[0].name, "Milk 1L");
  EXPECT_EQ(lines[0].barcode, "6291041500213");
  EXPECT_EQ(lines[0].unit, "l");
  EXPECT_EQ(lines[1].price, 42.50);
  EXPECT_EQ(lines[1].tax, 2.13);  // 2.125: half away from zero
}

// tax() is read again before each call; a line keeps the terms it was priced with until its
// product is touched again.
TEST_F(CalculateBill, TaxSettingsAreReadOnEveryCallAndApplyToTouchedLinesOnly) {
  auto lines = calculateBill({}, milk, tax(), {.isIncrement = true});
  lines = calculateBill(lines, rice, tax(), {.isIncrement = true});
  setTax("inclusive", 5);
  milk.price = 10.50;
  // Inclusive at 5 %: 10.50 / 1.05 = 10.00 net and 0.50 tax.
  lines = calculateBill(lines, milk, tax(), {.quantity = 1});
  EXPECT_EQ(lines[0].price, 10.00);
  EXPECT_EQ(lines[0].tax, 0.50);
  EXPECT_EQ(lines[1].price, 42.50);  // still exclusive pricing
  EXPECT_EQ(lines[1].tax, 2.13);
  ASSERT_TRUE(testsupport::data().taxConfigs().defaultTaxRate(0));
  // Inclusive at rate 0: rice nets its full 42.50 with no tax, and the increment makes quantity 2.
  lines = calculateBill(lines, rice, tax(), {.isIncrement = true});
  EXPECT_EQ(lines[1].price, 42.50);
  EXPECT_EQ(lines[1].tax, 0.0);
  EXPECT_EQ(lines[1].quantity, 2.0);
}

// --- totals of the bill in progress ---------------------------------------

TEST_F(CalculateBill, EmptyBillTotalsAreZero) {
  // Each helper gives zero for a bill with no lines.
  const std::vector<BillItemModel> none;
  EXPECT_EQ(billSubtotal(none), 0.0);
  EXPECT_EQ(summaryTax(billSubtotal(none), 5), 0.0);
  EXPECT_EQ(grandTotal(0.0, 0.0), 0.0);
  EXPECT_EQ(checkoutTax(none), 0.0);
  EXPECT_EQ(checkoutTotal(none), 0.0);
}

// Summary (rate on the subtotal) and checkout (unit tax x quantity) agree here: net 100.00, tax
// 5.00, total 105.00.
TEST_F(CalculateBill, InclusivePriceTotalsAgreeBetweenSummaryAndCheckout) {
  setTax("inclusive", 5);
  const Product cheese = makeProduct("Cheese", "", 105.00);
  const auto lines = calculateBill({}, cheese, tax(), {.isIncrement = true});
  const double sub = billSubtotal(lines);
  EXPECT_EQ(sub, 100.00);
  EXPECT_EQ(summaryTax(sub, testsupport::data().taxConfigs().defaultTaxRate()), 5.00);
  EXPECT_EQ(grandTotal(sub, summaryTax(sub, 5)), 105.00);
  EXPECT_EQ(checkoutTax(lines), 5.00);
  EXPECT_EQ(checkoutTotal(lines), 105.00);
  EXPECT_EQ(lineTotal(lines[0]), 105.00);
}

// Milk 2 x 10.00 plus tax 2 x 0.50; apples 1.5 x 7.20 = 10.80 plus tax 1.5 x 0.36 = 0.54.
TEST_F(CalculateBill, ExclusiveTotalsOverSeveralLines) {
  auto lines = calculateBill({}, milk, tax(), {.quantity = 2});   // 10.00 + 0.50 tax
  lines = calculateBill(lines, apple, tax(), {.quantity = 1.5});  // 7.20 + 0.36 tax
  const double sub = billSubtotal(lines);
  EXPECT_DOUBLE_EQ(sub, 30.8);
  // Exact equality with this double expression means the subtotal is plain double arithmetic, not
  // a rounded decimal sum.
  EXPECT_EQ(sub, 10.0 * 2 + 7.2 * 1.5);  // plain double sum
  EXPECT_EQ(checkoutTax(lines), 1.0 + 0.54);
  EXPECT_EQ(checkoutTotal(lines), sub + (1.0 + 0.54));
  // summaryTax is the subtotal times the rate as a fraction, in doubles.
  EXPECT_EQ(summaryTax(sub, 5), sub * 0.05);
}

struct CheckoutTaxCase {
  double tax;
  double quantity;
  double expected;
};

void PrintTo(const CheckoutTaxCase& c, std::ostream* os) { *os << c.tax << " x " << c.quantity; }

class CheckoutTaxExactness : public ::testing::TestWithParam<CheckoutTaxCase> {};

TEST_P(CheckoutTaxExactness, EachLineTaxIsTheExactDecimalProduct) {
  const auto& c = GetParam();
  // Price 1.0, the case's quantity and unit tax; only tax x quantity matters to checkoutTax.
  const auto line = BillItemModel::fromProduct("", "X", "p1", "pc", 1.0, c.quantity, c.tax);
  EXPECT_EQ(checkoutTax({line}), c.expected) << c.tax << " x " << c.quantity;
}

// The expectations are the exact decimal products of the shortest texts turned back into doubles:
// 0.07 x 0.333 = 0.02331, 1.15 x 3 = 3.45.
INSTANTIATE_TEST_SUITE_P(Lines, CheckoutTaxExactness,
                         ::testing::Values(CheckoutTaxCase{0.1, 3, 0.3},    // 0.1 * 3 is 0.30000000000000004 in doubles
                                           CheckoutTaxCase{1.15, 3, 3.45},  // 3.4499999999999997 in doubles
                                           CheckoutTaxCase{0.24, 2.5, 0.6}, CheckoutTaxCase{0.07, 0.333, 0.02331},
                                           CheckoutTaxCase{0.0, 7, 0.0}));

TEST(CheckoutTax, LineResultsAreAddedAsDoubles) {
  // Each product is exact, but the sum of the converted products is a plain
  // double sum: 0.1 + 0.2 stays 0.30000000000000004.
  const auto a = BillItemModel::fromProduct("", "A", "a", "pc", 1.0, 1.0, 0.1);
  const auto b = BillItemModel::fromProduct("", "B", "b", "pc", 1.0, 1.0, 0.2);
  EXPECT_EQ(checkoutTax({a, b}), 0.1 + 0.2);
  // The exactness of each line product does not carry over to the sum of the lines.
  EXPECT_NE(checkoutTax({a, b}), 0.3);
}

// lineTotal and billSubtotal are plain double expressions; 4.76 x 2.5 + 0.24 x 2.5 only comes
// within 1e-12 of 12.5.
TEST(LineTotal, IsPlainDoubleArithmetic) {
  const auto l = BillItemModel::fromProduct("", "Tomatoes", "t", "kg", 4.76, 2.5, 0.24);
  EXPECT_EQ(lineTotal(l), 4.76 * 2.5 + 0.24 * 2.5);
  EXPECT_NEAR(lineTotal(l), 12.5, 1e-12);
  EXPECT_EQ(billSubtotal({l}), 4.76 * 2.5);
}

}  // namespace

// --- the figures shown and charged ----------------------------------------

namespace {
// Takes price, tax, quantity for the tables below and passes them to fromProduct as price,
// quantity, tax.
BillItemModel line(double price, double tax, double quantity) {
  return BillItemModel::fromProduct("b", "n", "p", "kg", price, quantity, tax);
}
}  // namespace

TEST(BillFigures, EmptyBillIsZero) {
  const BillFigures f = billFigures({});
  EXPECT_EQ(f.subtotal, 0.0);
  EXPECT_EQ(f.tax, 0.0);
  EXPECT_EQ(f.total, 0.0);
}

TEST(BillFigures, WeighedLinesGiveRowsThatAddUp) {
  // 1.235 kg at 9.99 (tax 0.50) and 2.5 kg at 47.48 (tax 2.37): the exact
  // subtotal is 12.33765 + 118.7 = 131.03765, the tax 0.6175 + 5.925 = 6.5425.
  const BillFigures f = billFigures({line(9.99, 0.50, 1.235), line(47.48, 2.37, 2.5)});
  // 131.03765 -> 131.04 and 6.5425 -> 6.54; the total 137.58 is the sum of the two rounded rows.
  EXPECT_EQ(f.subtotal, 131.04);
  EXPECT_EQ(f.tax, 6.54);
  EXPECT_EQ(f.total, 137.58);
}

TEST(BillFigures, HalvesGoAwayFromZero) {
  // Net 0.335 x 3 = 1.005 exactly (just below as a double product) rounds
  // up to 1.01; tax 0.15 + 0.125 = 0.275 rounds up to 0.28.
  const BillFigures f = billFigures({line(0.335, 0.05, 3), line(0, 0.05, 2.5)});
  EXPECT_EQ(f.subtotal, 1.01);
  EXPECT_EQ(f.tax, 0.28);
  // 1.01 + 0.28 = 1.29, the sum of the rounded rows.
  EXPECT_EQ(f.total, 1.29);
}

TEST(BillFigures, TaxIsTheCheckoutTaxNotTheRateOnTheSubtotal) {
  // Inclusive pricing: the summary's old rate-on-subtotal figure would be
  // 99.75 x 5 % = 4.99; the customer is charged the unit taxes.
  const std::vector<BillItemModel> lines{line(99.75, 5.25, 1)};
  const BillFigures f = billFigures(lines);
  EXPECT_EQ(f.subtotal, 99.75);
  EXPECT_EQ(f.tax, 5.25);
  EXPECT_EQ(f.total, 105.0);
  // The tax figure is the checkout tax rounded to the hundredth.
  EXPECT_EQ(f.tax, roundToHundredths(checkoutTax(lines)));
}

TEST(BillFigures, ManyGeneratedBasketsAgreeWithTheCheckoutAndAddUp) {
  // The fixed seed makes the 2000 baskets the same on every run.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> cents(1, 20000);
  std::uniform_int_distribution<int> lines(1, 12);
  std::uniform_int_distribution<int> grams(1, 5000);
  std::bernoulli_distribution weighed(0.3);
  for (int basket = 0; basket < 2000; ++basket) {
    std::vector<BillItemModel> items;
    const int n = lines(rng);
    for (int i = 0; i < n; ++i) {
      // Unit prices from 0.01 to 200.00 at 5 % exclusive; about 30 % of lines are weighed from
      // 0.001 to 5 kg, the rest count 1 to 12.
      const UnitPricing unit = unitPricing(cents(rng) / 100.0, QStringLiteral("exclusive"), 5);
      const double quantity = weighed(rng) ? grams(rng) / 1000.0 : double(lines(rng));
      items.push_back(line(unit.price, unit.tax, quantity));
    }
    const BillFigures f = billFigures(items);
    // Two-decimal figures whose sum is the total to the cent.
    EXPECT_EQ(std::llround(f.total * 100), std::llround(f.subtotal * 100) + std::llround(f.tax * 100));
    // Each figure lies within half a cent of the unrounded sum, with a little slack for double
    // error.
    EXPECT_NEAR(f.subtotal, billSubtotal(items), 0.005 + 1e-9);
    EXPECT_NEAR(f.tax, checkoutTax(items), 0.005 + 1e-9);
    // The receipt's rounding of the figures changes nothing.
    const BillFigures again = roundedFigures(f.subtotal, f.tax);
    EXPECT_EQ(again.subtotal, f.subtotal);
    EXPECT_EQ(again.tax, f.tax);
    EXPECT_EQ(again.total, f.total);
  }
}

// --- VAT on the line, product rates, the tax switch and discounts -----------

namespace {

// One line's input; ownRate left empty means the product has no rate of its own, and the default
// discount is none.
struct LineIn {
  double price;
  double quantity;
  std::optional<double> ownRate = std::nullopt;  // the product's own rate
  LineDiscount discount = {};
};

// name labels the generated test; enabled switches tax on or off for the whole bill.
struct VatCase {
  const char* name;
  const char* method;
  bool enabled;
  std::vector<LineIn> lines;
  BillDiscount billDiscount;
  BillFigures expected;  // subtotal, discount, tax, total
};

void PrintTo(const VatCase& c, std::ostream* os) { *os << c.name; }

class VatTable : public ::testing::TestWithParam<VatCase> {};

// Builds each line through calculateBill and setLineDiscount, prices the bill, then checks the
// figures and that they survive storage.
TEST_P(VatTable, FiguresComeFromEachLinesRoundedVat) {
  const VatCase& c = GetParam();
  // The case's method, a store rate of 5 % and the case's tax switch.
  const TaxTerms terms{QString::fromLatin1(c.method), 5.0, c.enabled};
  std::vector<BillItemModel> lines;
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    // Each product gets its own name and barcode from its index so its line stays separate.
    Product p(QStringLiteral("P%1").arg(i), QString::number(i), c.lines[i].price, 0.0, QString(), 0, QString(),
              c.lines[i].ownRate);
    lines = calculateBill(lines, p, terms, BillChange{.quantity = c.lines[i].quantity});
    const LineDiscount& d = c.lines[i].discount;
    // Only a line with a non-zero amount or a percent gets a discount, set on the line just added.
    if (d.amount != 0 || d.percent) lines = setLineDiscount(lines, lines.back().id, d, terms.effectiveMethod());
  }
  // priceBill takes the bill discount and the effective method and gives the priced lines, the
  // bill discount and the figures.
  const PricedBill priced = priceBill(lines, terms.effectiveMethod(), c.billDiscount);
  EXPECT_EQ(priced.figures.subtotal, c.expected.subtotal);
  EXPECT_EQ(priced.figures.discount, c.expected.discount);
  EXPECT_EQ(priced.figures.tax, c.expected.tax);
  EXPECT_EQ(priced.figures.total, c.expected.total);

  // Stored and read back, the bill shows the same figures, in the index too.
  BillModel bill = BillModel::create(QStringLiteral("INV-1"), std::nullopt, std::nullopt, priced.lines);
  bill.discountOverall = priced.discountOverall;
  bill.taxMethod = terms.effectiveMethod();
  const BillModel back = BillModel::fromMap(bill.toMap());
  const BillFigures f = back.figures();
  EXPECT_EQ(f.total, c.expected.total);
  EXPECT_EQ(f.tax, c.expected.tax);
  EXPECT_EQ(f.subtotal, c.expected.subtotal);
  // totalsOf reads the total from the raw stored map, without building a BillModel.
  EXPECT_EQ(BillModel::totalsOf(norv::Value(bill.toMap())).figures.total, c.expected.total);
  // The rows add up.
  EXPECT_EQ(roundToHundredths(f.subtotal - f.discount + f.tax), f.total);
}

// TenAt1_25: 12.50 x 5 % = 0.625 -> 0.63. HalfFilsAmountRoundsUp: 0.99 x 1.5 = 1.485 -> 1.49, VAT
// 0.07425 -> 0.07. LineDiscountAmount: 6.00 - 1.00 = 5.00, VAT 0.25.
// LineDiscountKeptWithinTheLine: 5.00 off a 2.00 line takes only 2.00. TaxSwitchedOff: the
// product's 10 % is ignored. BillDiscountSharedByAmount: 5.00 splits 1.25 and 3.75, VAT 8.75 x 5 %
// = 0.4375 -> 0.44 plus 26.25 x 5 % = 1.3125 -> 1.31 gives 1.75.
INSTANTIATE_TEST_SUITE_P(
    Cases, VatTable,
    ::testing::Values(
        VatCase{"TenAt1_25", "exclusive", true, {{1.25, 10}}, {}, {12.50, 0, 0.63, 13.13}},
        VatCase{"HalfFilsAmountRoundsUp", "exclusive", true, {{0.99, 1.5}}, {}, {1.49, 0, 0.07, 1.56}},
        VatCase{"HalfFilsVatRoundsUp", "exclusive", true, {{2.50, 1}}, {}, {2.50, 0, 0.13, 2.63}},
        VatCase{"InclusiveSplitsTheGross", "inclusive", true, {{105.00, 1}}, {}, {100.00, 0, 5.00, 105.00}},
        VatCase{"InclusiveHalf", "inclusive", true, {{10.50, 1}}, {}, {10.00, 0, 0.50, 10.50}},
        VatCase{"InclusiveSumOfLines", "inclusive", true, {{1.05, 3}, {2.10, 1}}, {}, {5.00, 0, 0.25, 5.25}},
        VatCase{"ZeroRatedProduct", "exclusive", true, {{4.00, 2, 0.0}}, {}, {8.00, 0, 0, 8.00}},
        VatCase{"TaxSwitchedOff", "exclusive", false, {{1.25, 10, 10.0}}, {}, {12.50, 0, 0, 12.50}},
        VatCase{
            "OwnRateBesideStoreRate", "exclusive", true, {{10.00, 1, 10.0}, {10.00, 1}}, {}, {20.00, 0, 1.50, 21.50}},
        VatCase{"LineDiscountPercent",
                "exclusive",
                true,
                {{20.00, 1, std::nullopt, {0, 10.0}}},
                {},
                {20.00, 2.00, 0.90, 18.90}},
        VatCase{"LineDiscountAmount",
                "exclusive",
                true,
                {{3.00, 2, std::nullopt, {1.00, std::nullopt}}},
                {},
                {6.00, 1.00, 0.25, 5.25}},
        VatCase{"LineDiscountKeptWithinTheLine",
                "exclusive",
                true,
                {{2.00, 1, std::nullopt, {5.00, std::nullopt}}},
                {},
                {2.00, 2.00, 0, 0}},
        VatCase{"BillDiscountSharedByAmount",
                "exclusive",
                true,
                {{10.00, 1}, {30.00, 1}},
                {5.00, std::nullopt},
                {40.00, 5.00, 1.75, 36.75}},
        VatCase{"BillDiscountPercentInclusive", "inclusive", true, {{21.00, 1}}, {0, 10.0}, {20.10, 2.10, 0.90, 18.90}},
        // Shares of 0.34, 0.33 and 0.33: VAT of 0.03 on each line's 0.66 or 0.67.
        VatCase{"BillDiscountSharesAddUpToTheFils",
                "exclusive",
                true,
                {{1.00, 1}, {1.00, 1}, {1.00, 1}},
                {1.00, std::nullopt},
                {3.00, 1.00, 0.09, 2.09}}),
    [](const auto& info) { return std::string(info.param.name); });

// A price set on the line stays when the product is added again, and the line's net and VAT follow
// it: 25 x 2 = 50, VAT 2.50.
TEST(LinePrice, AManualPriceStaysWhenTheProductIsAddedAgain) {
  const TaxTerms terms{QStringLiteral("exclusive"), 5.0, true};
  Product p(QStringLiteral("Dates"), QStringLiteral("9"), 30.0, 0.0, QString(), 0, QString(), std::nullopt);
  auto lines = calculateBill({}, p, terms, BillChange{.isIncrement = true});
  lines = setLinePrice(lines, lines[0].id, 25.0, terms.effectiveMethod());
  lines = calculateBill(lines, p, terms, BillChange{.isIncrement = true});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].quantity, 2.0);
  EXPECT_EQ(lines[0].unitPrice, 25.0);
  // priceChanged marks the line's price as set by hand.
  EXPECT_TRUE(lines[0].priceChanged);
  EXPECT_EQ(lines[0].lineNet, 50.0);
  EXPECT_EQ(lines[0].lineTax, 2.5);
}

// Bills stored before VAT was worked out on the line (lines with a unit
// price and unit tax only) show what their receipt showed: the exact sums of
// price x quantity and tax x quantity, each rounded to the fils. Summed in
// floating point, 0.99 x 1.5 falls just below 1.485 and the subtotal shows
// 3.98 where the receipt printed 3.99.
TEST(StoredBills, BillsOfTheFormerFormatShowTheirReceiptsFigures) {
  // Lines are built by hand with nine keys, holding only a unit price and unit tax and no line net
  // or VAT.
  norv::List items;
  auto line = [&](const char* id, double price, double tax, double quantity) {
    norv::Map m;
    m.append("id", norv::Value(std::string(id)));
    m.append("name", norv::Value(std::string("Item")));
    m.append("productId", norv::Value(std::string(id)));
    m.append("barcode", norv::Value(std::string("")));
    m.append("price", price);
    m.append("tax", tax);
    m.append("quantity", quantity);
    m.append("unit", norv::Value(std::string("kg")));
    m.append("discount", 0.0);
    items.emplace_back(std::move(m));
  };
  // 0.99 x 1.5 = 1.485 and 2.50 give 3.985 -> 3.99; tax 0.075 + 0.13 = 0.205 -> 0.21; total 4.20.
  line("[#00001]", 0.99, 0.05, 1.5);
  line("[#00002]", 2.5, 0.13, 1);
  norv::Map bill;
  bill.append("id", norv::Value(std::string("01jbill")));
  bill.append("billNo", norv::Value(std::string("INV-1000")));
  bill.append("customerId", norv::Value());
  bill.append("customerName", norv::Value());
  bill.append("items", norv::Value(std::move(items)));
  bill.append("createdAt", norv::Value(std::string("2025-03-12T10:30:00.000")));
  bill.append("isFinalized", false);
  bill.append("paymentMethod", norv::Value(std::string("cash")));
  bill.append("deliveryType", norv::Value(std::string("inShop")));
  bill.append("paidAmount", 0.0);
  bill.append("discountOverall", 0.0);
  bill.append("notes", norv::Value(std::string("")));
  bill.append("cashierId", norv::Value());
  bill.append("storeId", norv::Value());
  // The bill map has 14 keys, which fromMap must read into the model.
  const BillModel b = BillModel::fromMap(bill);
  const BillFigures receipt = billFigures(b.items);
  const BillFigures shown = b.figures();
  // The figures the bill shows match billFigures on the same lines.
  EXPECT_EQ(shown.subtotal, receipt.subtotal);
  EXPECT_EQ(shown.tax, receipt.tax);
  EXPECT_EQ(shown.total, receipt.total);
  EXPECT_EQ(shown.discount, 0.0);
  EXPECT_EQ(shown.subtotal, 3.99);
  EXPECT_EQ(shown.tax, 0.21);
  EXPECT_EQ(shown.total, 4.2);
  // totalsOf on the raw map agrees with the receipt as well.
  EXPECT_EQ(BillModel::totalsOf(norv::Value(bill)).figures.total, receipt.total);
  // Written back, the bill keeps exactly its 14 keys and its lines their 9.
  EXPECT_EQ(b.toMap().size(), 14u);
  // toMap writes back only the keys that were read, 14 for the bill and 9 for each line.
  EXPECT_EQ(b.items[0].toMap().size(), 9u);
}

}  // namespace
