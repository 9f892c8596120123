#include "calculations/bill_return.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "calculations/bill_calculation.h"
#include "utils/decimal.h"

namespace {

// Quantities are compared in millionths, so that 0.3 + 0.455 returned of
// 0.755 sold leaves nothing.
qint64 micros(double quantity) { return std::llround(quantity * 1e6); }

qint64 fils(double amount) {
  DecimalSum sum;
  sum.add(amount);
  return std::llround(sum.value().roundedTo(2).toDouble() * 100);
}

double fromFils(qint64 f) { return (Decimal(f) * Decimal(1, -2)).toDouble(); }

// A sold line's money after every discount, in fils.
struct SoldMoney {
  qint64 amount = 0;  // before discounts: unit price x quantity
  qint64 net = 0;     // after every discount, without VAT
  qint64 tax = 0;
  bool inclusive = false;  // the amount includes the VAT
};

std::vector<SoldMoney> soldMoney(const BillModel& bill) {
  const QString method = bill.taxMethod.value_or(QStringLiteral("none"));
  std::vector<SoldMoney> out;
  out.reserve(bill.items.size());
  // Bills stored before per-line VAT keep the bill discount apart from the
  // lines and take it off the total, not the VAT: it is shared here in
  // proportion to the lines' amounts after their own discounts, the fils
  // left over going to the first largest line.
  std::vector<qint64> weights;
  qint64 all = 0;
  for (const auto& line : bill.items) {
    SoldMoney m;
    if (line.lineNet && line.lineTax) {
      m.amount = lineMoney(line, method).amount;
      m.net = fils(*line.lineNet);
      m.tax = fils(*line.lineTax);
      m.inclusive = method == QLatin1String("inclusive");
      weights.push_back(0);
    } else {
      DecimalSum amount;
      amount.addProduct(line.price, line.quantity);
      DecimalSum tax;
      tax.addProduct(line.tax, line.quantity);
      m.amount = fils(amount.value().roundedTo(2).toDouble());
      m.net = m.amount - fils(line.discount);
      m.tax = fils(tax.value().roundedTo(2).toDouble());
      weights.push_back(std::max<qint64>(m.net, 0));
      all += weights.back();
    }
    out.push_back(m);
  }
  const qint64 overall = fils(bill.discountOverall);
  if (overall != 0 && all > 0) {
    qint64 given = 0;
    std::size_t largest = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const qint64 share = static_cast<qint64>(static_cast<__int128>(overall) * weights[i] / all);
      out[i].net -= share;
      given += share;
      if (weights[i] > weights[largest]) largest = i;
    }
    out[largest].net -= overall - given;
  }
  return out;
}

// The part of `money` fils that `quantity` of `sold` carries, to the fils.
qint64 part(qint64 money, qint64 quantity, qint64 sold) {
  if (sold <= 0) return 0;
  if (quantity >= sold) return money;
  const long double exact = static_cast<long double>(money) * quantity / sold;
  return static_cast<qint64>(std::llround(exact));
}

}  // namespace

double ReturnableLine::left() const { return std::max(0.0, sold - returned); }

std::vector<ReturnableLine> returnableLines(const BillModel& sold, const std::vector<BillModel>& returns) {
  std::vector<ReturnableLine> out;
  out.reserve(sold.items.size());
  for (const auto& line : sold.items) {
    qint64 back = 0;
    for (const auto& r : returns) {
      if (!r.isReturn() || r.returnOf != sold.id) continue;
      for (const auto& l : r.items)
        if (l.id == line.id) back -= micros(l.quantity);
    }
    out.push_back({line, line.quantity, static_cast<double>(back) / 1e6});
  }
  return out;
}

std::vector<BillItemModel> returnLines(const BillModel& sold, const std::vector<BillModel>& returns,
                                       const std::vector<ReturnPick>& picks) {
  if (sold.isReturn()) throw ReturnRefused("A return cannot be returned");
  const std::vector<ReturnableLine> lines = returnableLines(sold, returns);
  const std::vector<SoldMoney> money = soldMoney(sold);
  std::vector<BillItemModel> out;
  for (const ReturnPick& pick : picks) {
    if (pick.quantity == 0) continue;  // a line left at zero is not picked
    const auto it =
        std::find_if(lines.begin(), lines.end(), [&](const ReturnableLine& l) { return l.line.id == pick.lineId; });
    if (it == lines.end()) throw ReturnRefused("The bill has no line " + pick.lineId.toStdString());
    const QString name = it->line.name;
    if (!(pick.quantity > 0))
      throw ReturnRefused("The quantity to return of " + name.toStdString() + " must be above zero");
    for (const auto& done : out)
      if (done.id == pick.lineId) throw ReturnRefused(name.toStdString() + " is picked twice");
    const qint64 soldQ = micros(it->sold);
    const qint64 before = micros(it->returned);
    const qint64 now = micros(pick.quantity);
    if (before + now > soldQ) {
      throw ReturnRefused(QStringLiteral("Only %1 of %2 can still be returned")
                              .arg(QString::number(it->left(), 'g', 10), name)
                              .toStdString());
    }
    const SoldMoney& m = money[static_cast<std::size_t>(it - lines.begin())];
    const auto refund = [&](qint64 whole) { return part(whole, before + now, soldQ) - part(whole, before, soldQ); };
    BillItemModel line = it->line;
    line.quantity = -pick.quantity;
    // The discount refunded is what makes the refunded amount, net and VAT
    // add up, so the credit note's subtotal is the returned goods' price.
    const qint64 net = refund(m.net);
    const qint64 tax = refund(m.tax);
    line.discount = -fromFils(refund(m.amount) - net - (m.inclusive ? tax : 0));
    line.lineNet = -fromFils(net);
    line.lineTax = -fromFils(tax);
    line.discountPercent.reset();
    out.push_back(std::move(line));
  }
  if (out.empty()) throw ReturnRefused("Nothing is picked to return");
  return out;
}

BillModel makeReturnBill(const BillModel& sold, QString number, std::vector<BillItemModel> lines,
                         PaymentMethod method) {
  BillModel r = BillModel::create(std::move(number), sold.customerId, sold.customerName, std::move(lines));
  r.kind = QStringLiteral("return");
  r.returnOf = sold.id;
  r.returnOfBillNo = sold.billNo;
  r.isFinalized = sold.isFinalized;
  r.deliveryType = sold.deliveryType;
  r.taxMethod = sold.taxMethod;
  r.taxRate = sold.taxRate;
  r.cashierId = sold.cashierId;
  r.storeId = sold.storeId;
  r.paymentMethod = method;
  r.paidAmount = r.figures().total;
  return r;
}
