/*
 * Prices bill lines in whole fils, hundredths of a dirham, using exact decimals and big integers
 * so that rounding is done once and predictably. unitPricing splits a shelf price into net and
 * tax. lineMoney turns one line into amount, discount, tax and net. priceBill spreads a bill-wide
 * discount over the lines, and calculateBill adds, updates or removes a product's line. A method
 * of "exclusive" adds tax on top, "inclusive" takes it out of the price, and any other method
 * gives no tax. The double-based subtotal and checkout helpers at the end work from each line's
 * stored price and tax.
 */
#include "calculations/bill_calculation.h"

#include <algorithm>
#include <cmath>

#include "utils/decimal.h"

// Exclusive example: price 10 at rate 5 gives tax 0.5 and net 10. Inclusive example: price 10.5 at
// rate 5 gives tax 5 x 10.5 / 105 = 0.5 and net 10. Any other method keeps net at the price with
// no tax.
UnitPricing unitPricing(double price, const QString& method, double ratePercent) {
  double tax = 0.0;
  double net = price;
  if (method == QLatin1String("exclusive")) {
    tax = ratePercent * price / 100;
  } else if (method == QLatin1String("inclusive")) {
    // The shelf price already contains the tax: take out the part that is
    // tax, so that net + tax is the shelf price.
    tax = ratePercent * price / (100 + ratePercent);
    net = price - tax;
  }
  return {roundToHundredths(net), roundToHundredths(tax)};
}

double lineRate(const Product& product, const TaxTerms& tax) {
  if (!tax.enabled) return 0.0;
  if (tax.method != QLatin1String("exclusive") && tax.method != QLatin1String("inclusive")) return 0.0;
  // A rate set on the product overrides the terms' rate, but only while tax is enabled with one of
  // the two methods.
  return product.tax ? *product.tax : tax.ratePercent;
}

namespace {

qint64 toFils(const Decimal& value) {
  // Money within +-9e13 dirhams: the rounded value times 100 is exact.
  return std::llround(value.roundedTo(2).toDouble() * 100);
}

// num / den to the nearest integer, halves away from zero (den > 0).
qint64 roundedQuotient(const mpz_class& num, const mpz_class& den) {
  // The integer division floors, so adding den before halving rounds halves up in magnitude. For
  // num 5 and den 2, (10 + 2) / 4 = 3, so 2.5 becomes 3, and -2.5 becomes -3.
  mpz_class q = (2 * abs(num) + den) / (2 * den);
  if (sgn(num) < 0) q = -q;
  return mpzToInt64(q);
}

// base x rate / 100 (exclusive) or base x rate / (100 + rate) (inclusive),
// in fils, exactly on the rate's shortest text.
qint64 taxOf(qint64 baseFils, double rate, bool inclusive) {
  const auto r = Decimal::fromShortest(rate);
  // A rate with no decimal form, a zero rate or a zero base gives no tax.
  if (!r || r->isZero() || baseFils == 0) return 0;
  // rate = c x 10^e; with k = max(0, -e): rate = a / 10^k, a an integer.
  mpz_class a = r->coefficient();
  mpz_class scale = 1;
  if (r->exponent() >= 0) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(r->exponent()));
    a *= p;
  } else {
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, static_cast<unsigned long>(-r->exponent()));
  }
  const mpz_class num = mpzFromInt64(baseFils) * a;
  const mpz_class den = 100 * scale + (inclusive ? a : mpz_class(0));
  // This holds only for an inclusive rate of -100 or lower, and the tax is then zero.
  if (sgn(den) <= 0) return 0;
  return roundedQuotient(num, den);
}

qint64 lineAmountFils(const BillItemModel& line) {
  DecimalSum sum;
  // The price as entered is preferred over the net price. Quantity times price is summed exactly
  // and rounded to the fils once.
  sum.addProduct(line.unitPrice.value_or(line.price), line.quantity);
  return toFils(sum.value());
}

qint64 lineDiscountFils(const BillItemModel& line, qint64 amount) {
  qint64 d = 0;
  if (line.discountPercent) {
    // The percent discount reuses the exclusive tax formula, base x percent / 100, which has the
    // same shape.
    d = taxOf(amount, *line.discountPercent, false);  // amount x percent / 100, to the fils
  } else {
    DecimalSum sum;
    sum.add(line.discount);
    d = toFils(sum.value());
  }
  // The discount is kept between zero and the amount, and becomes zero when the amount is
  // negative.
  return std::clamp<qint64>(d, 0, std::max<qint64>(amount, 0));
}

double fromFils(qint64 fils) { return (Decimal(fils) * Decimal(1, -2)).toDouble(); }

// The line with its discount in dirhams and its money set.
BillItemModel withMoney(BillItemModel line, const QString& method, qint64 billShare = 0) {
  const LineMoney m = lineMoney(line, method, billShare);
  line.discount = fromFils(m.discount);
  line.lineNet = fromFils(m.net);
  line.lineTax = fromFils(m.tax);
  return line;
}

}  // namespace

// The base is the amount less the line's own discount and its share of the bill discount. Tax and
// net are then both taken from that base.
LineMoney lineMoney(const BillItemModel& line, const QString& method, qint64 billShare) {
  LineMoney m;
  m.amount = lineAmountFils(line);
  m.discount = lineDiscountFils(line, m.amount);
  const qint64 base = m.amount - m.discount - billShare;
  const double rate = line.taxRate.value_or(0.0);
  if (method == QLatin1String("exclusive")) {
    m.tax = taxOf(base, rate, false);
    m.net = base;
  } else if (method == QLatin1String("inclusive")) {
    m.tax = taxOf(base, rate, true);
    m.net = base - m.tax;
  } else {
    m.net = base;
  }
  return m;
}

std::vector<BillItemModel> setLinePrice(const std::vector<BillItemModel>& items, const QString& lineId,
                                        double unitPrice, const QString& method) {
  std::vector<BillItemModel> out = items;
  for (auto& line : out) {
    // Every line with this id is changed, and the others are copied unchanged.
    if (line.id != lineId) continue;
    const UnitPricing unit = unitPricing(unitPrice, method, line.taxRate.value_or(0.0));
    line.unitPrice = unitPrice;
    // priceChanged together with unitPrice makes calculateBill keep this hand-set price on later
    // scans.
    line.priceChanged = true;
    line.price = unit.price;
    line.tax = unit.tax;
    line = withMoney(line, method);
  }
  return out;
}

std::vector<BillItemModel> setLineDiscount(const std::vector<BillItemModel>& items, const QString& lineId,
                                           LineDiscount discount, const QString& method) {
  std::vector<BillItemModel> out = items;
  for (auto& line : out) {
    if (line.id != lineId) continue;
    line.discountPercent = discount.percent;
    if (discount.percent) line.discountPercent = std::clamp(*discount.percent, 0.0, 100.0);
    // A percent discount wins: the fixed amount is zeroed, and a negative amount becomes zero.
    line.discount = discount.percent ? 0.0 : std::max(0.0, discount.amount);
    line = withMoney(line, method);
  }
  return out;
}

BillFigures figuresOf(const std::vector<BillItemModel>& lines, double discountOverall) {
  BillFiguresSum sum;
  for (const auto& l : lines) sum.addLine(l.price, l.tax, l.quantity, l.discount, l.lineNet, l.lineTax);
  return sum.finish(discountOverall);
}

PricedBill priceBill(const std::vector<BillItemModel>& items, const QString& method, BillDiscount discount) {
  PricedBill out;
  // Each line's amount after its own discount: the weights of the share.
  std::vector<qint64> after;
  after.reserve(items.size());
  qint64 all = 0;
  for (const auto& line : items) {
    const LineMoney m = lineMoney(line, method);
    after.push_back(std::max<qint64>(m.amount - m.discount, 0));
    all += after.back();
  }
  qint64 billFils = 0;
  if (discount.percent) {
    billFils = taxOf(all, std::clamp(*discount.percent, 0.0, 100.0), false);
  } else {
    DecimalSum sum;
    sum.add(discount.amount);
    billFils = toFils(sum.value());
  }
  // The bill discount can never exceed the lines' total after their own discounts.
  billFils = std::clamp<qint64>(billFils, 0, all);

  // Shares in proportion to the amounts, to the fils; the fils left over go
  // one each to the lines with the largest remainders (earlier lines first).
  std::vector<qint64> share(items.size(), 0);
  if (billFils > 0 && all > 0) {
    std::vector<std::pair<qint64, std::size_t>> remainders;
    qint64 given = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      // A 128-bit product keeps billFils x after[i] from overflowing before the division.
      const __int128 num = static_cast<__int128>(billFils) * after[i];
      share[i] = static_cast<qint64>(num / all);
      remainders.emplace_back(static_cast<qint64>(num % all), i);
      given += share[i];
    }
    std::stable_sort(remainders.begin(), remainders.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // Example: 100 fils over three equal lines gives 33 each with remainder 1 apiece. Only 99 are
    // given, so the first line gets 34. stable_sort keeps earlier lines first among equal
    // remainders.
    for (std::size_t k = 0; given < billFils && k < remainders.size(); ++k, ++given) ++share[remainders[k].second];
  }

  out.lines.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) out.lines.push_back(withMoney(items[i], method, share[i]));
  out.discountOverall = fromFils(billFils);
  // The figures are summed from the lines after each carries its share.
  out.figures = figuresOf(out.lines, out.discountOverall);
  return out;
}

std::vector<BillItemModel> calculateBill(const std::vector<BillItemModel>& items, const Product& product,
                                         const TaxTerms& tax, BillChange change) {
  // A quantity of zero or less removes every line of the product.
  if (change.quantity <= 0) {
    std::vector<BillItemModel> kept;
    kept.reserve(items.size());
    std::copy_if(items.begin(), items.end(), std::back_inserter(kept),
                 [&](const BillItemModel& line) { return line.productId != product.id; });
    return kept;
  }

  const auto existing =
      std::find_if(items.begin(), items.end(), [&](const BillItemModel& line) { return line.productId == product.id; });
  const double rate = lineRate(product, tax);
  const QString method = tax.effectiveMethod();
  // A price the cashier set by hand stays when the line is touched again.
  const bool keepPrice = existing != items.end() && existing->priceChanged && existing->unitPrice;
  // The line is repriced from the product's current price unless the cashier set the price by
  // hand.
  const double shelfPrice = keepPrice ? *existing->unitPrice : product.price;
  const UnitPricing unit = unitPricing(shelfPrice, tax.method, rate);

  std::vector<BillItemModel> out = items;
  if (existing == items.end()) {
    BillItemModel line = BillItemModel::fromProduct(product.barcode, product.name, product.id, product.weightUnit,
                                                    unit.price, change.quantity, unit.tax);
    line.unitPrice = shelfPrice;
    line.taxRate = rate;
    out.push_back(withMoney(std::move(line), method));
    return out;
  }
  const auto pos = existing - items.begin();
  // An increment adds one to the existing quantity, and otherwise the quantity given replaces it.
  const double quantity = change.isIncrement ? existing->quantity + 1 : change.quantity;
  BillItemModel line = existing->copyWith(unit.price, quantity, unit.tax);
  line.unitPrice = shelfPrice;
  line.taxRate = rate;
  out[static_cast<std::size_t>(pos)] = withMoney(std::move(line), method);
  return out;
}

double lineTotal(const BillItemModel& item) {
  // Lines without stored money fall back to a plain double sum of price and tax times quantity.
  if (item.lineNet && item.lineTax) return lineTotalShown(item);
  return item.price * item.quantity + item.tax * item.quantity;
}

double billSubtotal(const std::vector<BillItemModel>& items) {
  double sum = 0.0;
  for (const auto& item : items) sum += item.price * item.quantity;
  return sum;
}

double summaryTax(double subtotal, double ratePercent) { return subtotal * (ratePercent / 100); }

double grandTotal(double subtotal, double summaryTax) { return subtotal + summaryTax; }

double checkoutTax(const std::vector<BillItemModel>& items) {
  double sum = 0.0;
  // Each line's tax times quantity goes through decimalProduct, but the running sum is an ordinary
  // double.
  for (const auto& item : items) sum += decimalProduct(item.tax, item.quantity);
  return sum;
}

double checkoutTotal(double subtotal, double checkoutTax) { return subtotal + checkoutTax; }

double checkoutTotal(const std::vector<BillItemModel>& items) {
  return checkoutTotal(billSubtotal(items), checkoutTax(items));
}

namespace {
// An exact decimal sum of a x b over the lines, rounded to hundredths.
Decimal exactProduct(double a, double b) {
  // Each double is taken at its shortest decimal text, so 0.1 counts as exactly one tenth.
  const auto da = Decimal::fromShortest(a);
  const auto db = Decimal::fromShortest(b);
  if (!da || !db) return Decimal();  // a value that is not a number adds nothing
  return *da * *db;
}
}  // namespace

BillFigures billFigures(const std::vector<BillItemModel>& items) {
  DecimalSum net;
  DecimalSum tax;
  for (const auto& item : items) {
    net.add(exactProduct(item.price, item.quantity));
    tax.add(exactProduct(item.tax, item.quantity));
  }
  // Subtotal and tax are rounded separately before adding, so the total always equals the two
  // figures shown.
  const Decimal subtotal = net.value().roundedTo(2);
  const Decimal taxRounded = tax.value().roundedTo(2);
  return {.subtotal = subtotal.toDouble(), .tax = taxRounded.toDouble(), .total = (subtotal + taxRounded).toDouble()};
}

BillFigures roundedFigures(double subtotal, double tax) {
  const double s = roundToHundredths(subtotal);
  const double t = roundToHundredths(tax);
  const auto ds = Decimal::fromShortest(s);
  const auto dt = Decimal::fromShortest(t);
  // Adding through decimals avoids binary error, so 0.1 + 0.2 gives 0.3. A plain double sum is
  // used only when a value has no decimal form.
  const double total = (ds && dt) ? (*ds + *dt).toDouble() : s + t;
  return {.subtotal = s, .tax = t, .total = total};
}
