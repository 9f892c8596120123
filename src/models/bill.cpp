/*
 * Converts bills between their stored map form and BillModel, and works out a bill's money.
 * Payment and delivery kinds are stored as plain names, and cash or inShop stands in for a name
 * that matches nothing. fromMap builds a full bill and throws RecordError on a malformed field.
 * totalsOf walks the same keys of a decoded value and keeps only the time and the figures.
 * totalsInPlace makes that walk over the stored bytes and gives nothing instead of throwing.
 * figures(), totalsOf and totalsInPlace each feed every line's price, tax, quantity, discount,
 * lineNet and lineTax to BillFiguresSum and finish with discountOverall, so all three agree on a
 * bill's totals.
 */
#include "models/bill.h"

#include <array>
#include <string_view>

#include "models/iso_time.h"
#include "models/map_read.h"
#include "models/map_view.h"
#include "utils/clock.h"
#include "utils/ids.h"

using namespace mapread;

// The switch names every enumerator, so the trailing empty return is reached only by a value cast
// from outside the enum.
QString toName(PaymentMethod m) {
  switch (m) {
    case PaymentMethod::cash: return QStringLiteral("cash");
    case PaymentMethod::card: return QStringLiteral("card");
    case PaymentMethod::online: return QStringLiteral("online");
    case PaymentMethod::other: return QStringLiteral("other");
  }
  return {};
}

QString toName(DeliveryType d) {
  switch (d) {
    case DeliveryType::delivery: return QStringLiteral("delivery");
    case DeliveryType::pickup: return QStringLiteral("pickup");
    case DeliveryType::inShop: return QStringLiteral("inShop");
  }
  return {};
}

// The display text is the stored name behind a type prefix: card gives "PaymentMethod.card".
QString toDisplayString(PaymentMethod m) { return QStringLiteral("PaymentMethod.") + toName(m); }
QString toDisplayString(DeliveryType d) { return QStringLiteral("DeliveryType.") + toName(d); }

// Matches against toName of each value, so writing and reading the names stay in step. An empty or
// misspelt name falls back to cash, and fromMap passes an empty name when the key is missing.
PaymentMethod paymentMethodFromName(const QString& name) {
  for (auto m : {PaymentMethod::cash, PaymentMethod::card, PaymentMethod::online, PaymentMethod::other}) {
    if (toName(m) == name) return m;
  }
  return PaymentMethod::cash;
}

// Works as above, with inShop as the fallback for a name that matches no value.
DeliveryType deliveryTypeFromName(const QString& name) {
  for (auto d : {DeliveryType::delivery, DeliveryType::pickup, DeliveryType::inShop}) {
    if (toName(d) == name) return d;
  }
  return DeliveryType::inShop;
}

BillModel BillModel::create(QString billNo, std::optional<QString> customerId, std::optional<QString> customerName,
                            std::vector<BillItemModel> items) {
  BillModel b;
  b.id = ids::newId();
  b.billNo = std::move(billNo);
  b.customerId = std::move(customerId);
  b.customerName = std::move(customerName);
  b.items = std::move(items);
  b.createdAtMicros = Clock::nowMicros();
  return b;
}

QDateTime BillModel::createdAt() const { return timeconv::localFromMicros(createdAtMicros); }

double BillModel::subtotal() const {
  double sum = 0.0;
  for (const auto& item : items) sum += item.price * item.quantity;
  return sum;
}

double BillModel::totalTax() const {
  double sum = 0.0;
  for (const auto& item : items) sum += item.taxAmount();
  return sum;
}

double BillModel::totalDiscount() const {
  double sum = 0.0;
  for (const auto& item : items) sum += item.discount;
  return sum + discountOverall;
}

// Each line hands over both its unit figures and, when stored, its line net and tax.
// BillFiguresSum decides which set the totals come from, then folds in the bill discount.
BillFigures BillModel::figures() const {
  BillFiguresSum sum;
  for (const auto& item : items)
    sum.addLine(item.price, item.tax, item.quantity, item.discount, item.lineNet, item.lineTax);
  return sum.finish(discountOverall);
}

// Compares paidAmount with the rounded total from figures(), not with total(). With a total of
// 10.50, paying 10.50 gives paid, 4.00 gives partial and 0 gives unpaid.
BillModel::PaymentStatus BillModel::paymentStatus() const {
  const double total = figures().total;
  if (paidAmount >= total) return PaymentStatus::paid;
  return paidAmount > 0 ? PaymentStatus::partial : PaymentStatus::unpaid;
}

BillModel BillModel::fromMap(const norv::Map& m) {
  BillModel b;
  b.id = requiredText(m, "id");
  b.billNo = requiredText(m, "billNo");
  b.customerId = optionalText(m, "customerId");
  b.customerName = optionalText(m, "customerName");
  // A missing items key leaves the bill without lines. A present key of another kind is an error
  // that names the kind found.
  if (const norv::Value* items = field(m, "items")) {
    const auto* list = items->getIf<norv::List>();
    if (list == nullptr) {
      throw RecordError(std::string("Key \"items\" holds ") + norv::kindName(items->kind()) + ", expected a list");
    }
    b.items.reserve(list->size());
    for (const norv::Value& line : *list) b.items.push_back(BillItemModel::fromValue(line));
  }
  // createdAt is required ISO text and must parse, or the whole read fails. It is kept as
  // microseconds.
  const QString created = requiredText(m, "createdAt");
  const auto micros = isotime::parse(created);
  if (!micros) throw RecordError("Key \"createdAt\" holds no date-time: " + created.toStdString());
  b.createdAtMicros = *micros;
  b.isFinalized = boolean(m, "isFinalized", false);
  // A missing paymentMethod or deliveryType reads as empty text and so falls back to cash or
  // inShop.
  b.paymentMethod = paymentMethodFromName(text(m, "paymentMethod", {}));
  b.deliveryType = deliveryTypeFromName(text(m, "deliveryType", {}));
  b.paidAmount = number(m, "paidAmount", 0.0);
  b.discountOverall = number(m, "discountOverall", 0.0);
  b.notes = text(m, "notes", {});
  b.cashierId = optionalText(m, "cashierId");
  b.storeId = optionalText(m, "storeId");
  b.taxMethod = optionalText(m, "taxMethod");
  b.taxRate = optionalNumber(m, "taxRate");
  b.discountPercent = optionalNumber(m, "discountPercent");
  b.amountReceived = optionalNumber(m, "amountReceived");
  b.changeGiven = optionalNumber(m, "changeGiven");
  b.kind = optionalText(m, "kind");
  b.returnOf = optionalText(m, "returnOf");
  b.returnOfBillNo = optionalText(m, "returnOfBillNo");
  return b;
}

// Reads every key that fromMap reads, in the same order, even where the value is dropped. Each of
// those calls is kept for its check, so a malformed bill fails here on the same key as when it is
// built.
BillModel::Totals BillModel::totalsOf(const norv::Value& value) {
  const norv::Map& m = asRecord(value, "bill");
  Totals t;
  requiredTextRef(m, "id");
  requiredTextRef(m, "billNo");
  textRef(m, "customerId");
  textRef(m, "customerName");
  BillFiguresSum sum;
  if (const norv::Value* items = field(m, "items")) {
    const auto* list = items->getIf<norv::List>();
    if (list == nullptr) {
      throw RecordError(std::string("Key \"items\" holds ") + norv::kindName(items->kind()) + ", expected a list");
    }
    for (const norv::Value& lineValue : *list) {
      // Every line key is checked, but only price, tax, quantity, discount, lineNet and lineTax
      // feed the sum. When absent, quantity counts as 1 and tax and discount as 0.
      const norv::Map& line = asRecord(lineValue, "bill line");
      requiredTextRef(line, "id");
      requiredTextRef(line, "name");
      requiredTextRef(line, "productId");
      textRef(line, "barcode");
      const double price = requiredNumber(line, "price");
      const double tax = number(line, "tax", 0.0);
      const double quantity = number(line, "quantity", 1.0);
      textRef(line, "unit");
      const double discount = number(line, "discount", 0.0);
      optionalNumber(line, "unitPrice");
      boolean(line, "priceChanged", false);
      optionalNumber(line, "discountPercent");
      optionalNumber(line, "taxRate");
      sum.addLine(price, tax, quantity, discount, optionalNumber(line, "lineNet"), optionalNumber(line, "lineTax"));
    }
  }
  const std::string& created = requiredTextRef(m, "createdAt");
  const auto micros = isotime::parse(std::string_view(created));
  if (!micros) throw RecordError("Key \"createdAt\" holds no date-time: " + created);
  t.createdAtMicros = *micros;
  boolean(m, "isFinalized", false);
  textRef(m, "paymentMethod");
  textRef(m, "deliveryType");
  number(m, "paidAmount", 0.0);
  const double discountOverall = number(m, "discountOverall", 0.0);
  textRef(m, "notes");
  textRef(m, "cashierId");
  textRef(m, "storeId");
  textRef(m, "taxMethod");
  for (const char* key : {"taxRate", "discountPercent", "amountReceived", "changeGiven"}) optionalNumber(m, key);
  for (const char* key : {"kind", "returnOf", "returnOfBillNo"}) textRef(m, key);
  t.figures = sum.finish(discountOverall);
  return t;
}

// Every check returns early with nothing, so a bill that would make totalsOf throw yields an empty
// result here rather than an error.
std::optional<BillModel::Totals> BillModel::totalsInPlace(const norv::ValueView& value) {
  using namespace mapview;
  // The enumerators index both kNames and the array that fields fills, so a key added to one list
  // must go at the same place in the other.
  enum {
    kId,
    kBillNo,
    kCustomerId,
    kCustomerName,
    kItems,
    kCreatedAt,
    kIsFinalized,
    kPaymentMethod,
    kDeliveryType,
    kPaidAmount,
    kDiscountOverall,
    kNotes,
    kCashierId,
    kStoreId,
    kTaxMethod,
    kTaxRate,
    kDiscountPercent,
    kAmountReceived,
    kChangeGiven,
    kKind,
    kReturnOf,
    kReturnOfBillNo,
    kCount
  };
  static constexpr std::array<std::string_view, kCount> kNames = {
      "id",          "billNo",        "customerId",   "customerName",  "items",           "createdAt",
      "isFinalized", "paymentMethod", "deliveryType", "paidAmount",    "discountOverall", "notes",
      "cashierId",   "storeId",       "taxMethod",    "taxRate",       "discountPercent", "amountReceived",
      "changeGiven", "kind",          "returnOf",     "returnOfBillNo"};
  // The same pairing holds between these line enumerators and kLineNames.
  enum {
    kLineId,
    kLineName,
    kProductId,
    kBarcode,
    kPrice,
    kTax,
    kQuantity,
    kUnit,
    kDiscount,
    kUnitPrice,
    kPriceChanged,
    kLineDiscountPercent,
    kLineTaxRate,
    kLineNet,
    kLineTax,
    kLineCount
  };
  static constexpr std::array<std::string_view, kLineCount> kLineNames = {
      "id",       "name",      "productId",    "barcode",         "price",   "tax",     "quantity", "unit",
      "discount", "unitPrice", "priceChanged", "discountPercent", "taxRate", "lineNet", "lineTax"};

  std::array<norv::ValueView, kCount> f;
  if (!fields(value, kNames, f)) return std::nullopt;
  if (!requiredText(f[kId]) || !requiredText(f[kBillNo])) return std::nullopt;
  for (int i : {kCustomerId, kCustomerName, kPaymentMethod, kDeliveryType, kNotes, kCashierId, kStoreId, kTaxMethod,
                kKind, kReturnOf, kReturnOfBillNo}) {
    if (!isText(f[i])) return std::nullopt;
  }
  for (int i : {kTaxRate, kDiscountPercent, kAmountReceived, kChangeGiven}) {
    if (!isNumberOrNull(f[i])) return std::nullopt;
  }
  Totals t;
  BillFiguresSum sum;
  // A null items view leaves the sum empty, so the bill counts as having no lines.
  if (!f[kItems].isNull()) {
    bool plain = true;
    std::array<norv::ValueView, kLineCount> l;
    // The callback returns false at the first line that fails a check, which ends the walk. The
    // result is empty when either the walk or a line failed.
    const bool read = f[kItems].forEachElement([&](const norv::ValueView& line) {
      plain = fields(line, kLineNames, l) && requiredText(l[kLineId]) && requiredText(l[kLineName]) &&
              requiredText(l[kProductId]) && isText(l[kBarcode]) && isText(l[kUnit]);
      if (!plain) return false;
      const auto price = l[kPrice].number();
      const auto tax = number(l[kTax], 0.0);
      const auto quantity = number(l[kQuantity], 1.0);
      const auto discount = number(l[kDiscount], 0.0);
      plain = price && tax && quantity && discount && isNumberOrNull(l[kUnitPrice]) &&
              boolean(l[kPriceChanged], false) && isNumberOrNull(l[kLineDiscountPercent]) &&
              isNumberOrNull(l[kLineTaxRate]) && isNumberOrNull(l[kLineNet]) && isNumberOrNull(l[kLineTax]);
      if (!plain) return false;
      // A null lineNet or lineTax becomes absent, so that line is summed by its unit figures, as
      // in figures().
      const auto optional = [](const norv::ValueView& v) { return v.isNull() ? std::nullopt : v.number(); };
      sum.addLine(*price, *tax, *quantity, *discount, optional(l[kLineNet]), optional(l[kLineTax]));
      return true;
    });
    if (!read || !plain) return std::nullopt;
  }
  const auto created = requiredText(f[kCreatedAt]);
  if (!created) return std::nullopt;
  const auto micros = isotime::parse(*created);
  if (!micros) return std::nullopt;
  t.createdAtMicros = *micros;
  // paidAmount is checked only for its kind, because its value is not part of the totals.
  const auto paid = number(f[kPaidAmount], 0.0);
  const auto discountOverall = number(f[kDiscountOverall], 0.0);
  if (!boolean(f[kIsFinalized], false) || !paid || !discountOverall) return std::nullopt;
  t.figures = sum.finish(*discountOverall);
  return t;
}

BillModel BillModel::fromValue(const norv::Value& value) { return fromMap(asRecord(value, "bill")); }

// The optional keys are written only when set. A sale therefore carries no return keys, and
// fromMap reads any missing key back as absent.
norv::Map BillModel::toMap() const {
  norv::Map m;
  m.append("id", textValue(id));
  m.append("billNo", textValue(billNo));
  m.append("customerId", textOrNull(customerId));
  m.append("customerName", textOrNull(customerName));
  norv::List lines;
  lines.reserve(items.size());
  for (const auto& item : items) lines.emplace_back(item.toMap());
  m.append("items", std::move(lines));
  // Stored as ISO text, the form that fromMap and both totals reads parse back.
  m.append("createdAt", textValue(isotime::format(createdAtMicros)));
  m.append("isFinalized", isFinalized);
  m.append("paymentMethod", textValue(toName(paymentMethod)));
  m.append("deliveryType", textValue(toName(deliveryType)));
  m.append("paidAmount", paidAmount);
  m.append("discountOverall", discountOverall);
  m.append("notes", textValue(notes));
  m.append("cashierId", textOrNull(cashierId));
  m.append("storeId", textOrNull(storeId));
  if (taxMethod) m.append("taxMethod", textValue(*taxMethod));
  if (taxRate) m.append("taxRate", *taxRate);
  if (discountPercent) m.append("discountPercent", *discountPercent);
  if (amountReceived) m.append("amountReceived", *amountReceived);
  if (changeGiven) m.append("changeGiven", *changeGiven);
  if (kind) m.append("kind", textValue(*kind));
  if (returnOf) m.append("returnOf", textValue(*returnOf));
  if (returnOfBillNo) m.append("returnOfBillNo", textValue(*returnOfBillNo));
  return m;
}
