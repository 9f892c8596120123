/*
 * Product records are converted to and from the store's map form: toMap writes the 19 fields in
 * one fixed order, fromMap and fromValue read them back with defaults, and two readers pick out
 * what the product index keeps. indexFields calls the same readers as fromMap in the same order,
 * so a bad record fails both with the same first error. indexFieldsInPlace reads the stored bytes
 * instead and gives nothing when that read is not plain; the caller then uses indexFields on the
 * decoded value.
 */
#include "models/product.h"

#include <array>
#include <string_view>

#include "models/map_read.h"
#include "models/map_view.h"
#include "utils/clock.h"
#include "utils/ids.h"

using namespace mapread;

Product::Product(QString name_, QString barcode_, double price_, double costPrice_, QString category_, qint64 stock_,
                 QString imageUrl_, std::optional<double> tax_)
    : id(ids::newId()),
      name(std::move(name_)),
      barcode(std::move(barcode_)),
      price(price_),
      costPrice(costPrice_),
      category(std::move(category_)),
      stock(stock_),
      imageUrl(std::move(imageUrl_)),
      tax(tax_) {
  // Both dates come from one reading of the clock, so a new product starts with createdAt equal to
  // updatedAt.
  createdAt = Clock::now();
  updatedAt = createdAt;
}

namespace {
// A date key that field finds no value for reads as the current time rather than the epoch of
// integer's 0 default; a value is taken as milliseconds since the epoch.
QDateTime dateFromMillis(const norv::Map& m, const char* key) {
  const norv::Value* v = field(m, key);
  if (v == nullptr) return Clock::now();
  return QDateTime::fromMSecsSinceEpoch(integer(m, key, 0));
}
}  // namespace

Product Product::fromMap(const norv::Map& m) {
  Product p;
  // The id is read only when field finds one; otherwise the product gets a fresh id instead of the
  // empty default.
  p.id = field(m, "id") ? text(m, "id", {}) : ids::newId();
  p.name = text(m, "name", {});
  p.barcode = text(m, "barcode", {});
  p.price = number(m, "price", 0.0);
  p.costPrice = number(m, "costPrice", 0.0);
  p.category = text(m, "category", QStringLiteral("General"));
  p.brand = text(m, "brand", {});
  p.weight = number(m, "weight", 0.0);
  p.weightUnit = text(m, "weightUnit", QStringLiteral("kg"));
  p.stock = integer(m, "stock", 0);
  p.minStockAlert = integer(m, "minStockAlert", 5);
  p.imageUrl = text(m, "imageUrl", {});
  p.isActive = boolean(m, "isActive", true);
  p.createdAt = dateFromMillis(m, "createdAt");
  p.updatedAt = dateFromMillis(m, "updatedAt");
  p.tax = optionalNumber(m, "tax");
  p.isFavorite = boolean(m, "isFavorite", false);
  p.usageCount = integer(m, "usageCount", 0);
  p.additionalInfo = stringKeyedMap(m, "additionalInfo");
  return p;
}

Product::IndexFields Product::indexFields(const norv::Value& value) {
  const norv::Map& m = asRecord(value, "product");
  IndexFields out;
  // Values the index does not keep are still read and their results discarded, so a field of the
  // wrong kind throws here as in fromMap; the dates are checked as the integers dateFromMillis
  // reads.
  textRef(m, "id");
  if (const std::string* n = textRef(m, "name")) out.name = *n;
  if (const std::string* b = textRef(m, "barcode")) out.barcode = *b;
  number(m, "price", 0.0);
  number(m, "costPrice", 0.0);
  textRef(m, "category");
  textRef(m, "brand");
  number(m, "weight", 0.0);
  textRef(m, "weightUnit");
  integer(m, "stock", 0);
  integer(m, "minStockAlert", 5);
  textRef(m, "imageUrl");
  out.isActive = boolean(m, "isActive", true);
  integer(m, "createdAt", 0);
  integer(m, "updatedAt", 0);
  optionalNumber(m, "tax");
  boolean(m, "isFavorite", false);
  out.usageCount = integer(m, "usageCount", 0);
  checkStringKeyedMap(m, "additionalInfo");
  return out;
}

std::optional<Product::IndexFields> Product::indexFieldsInPlace(const norv::ValueView& value) {
  using namespace mapview;
  enum {
    kId,
    kName,
    kBarcode,
    kPrice,
    kCostPrice,
    kCategory,
    kBrand,
    kWeight,
    kWeightUnit,
    kStock,
    kMinStockAlert,
    kImageUrl,
    kIsActive,
    kCreatedAt,
    kUpdatedAt,
    kTax,
    kIsFavorite,
    kUsageCount,
    kAdditionalInfo,
    kCount
  };
  // The names follow toMap's append order, so fields() matches each stored key on its first
  // comparison: once "id" matches index 0, the next key is tried first against "name" at index 1.
  static constexpr std::array<std::string_view, kCount> kNames = {
      "id",        "name",       "barcode",    "price",         "costPrice",     "category", "brand",
      "weight",    "weightUnit", "stock",      "minStockAlert", "imageUrl",      "isActive", "createdAt",
      "updatedAt", "tax",        "isFavorite", "usageCount",    "additionalInfo"};
  std::array<norv::ValueView, kCount> f;
  if (!fields(value, kNames, f)) return std::nullopt;
  // Each text field must be text or null, as isText allows; anything else returns nothing and
  // leaves the outcome to indexFields.
  for (int i : {kId, kName, kBarcode, kCategory, kBrand, kWeightUnit, kImageUrl}) {
    if (!isText(f[i])) return std::nullopt;
  }
  for (int i : {kPrice, kCostPrice, kWeight, kTax}) {
    if (!isNumberOrNull(f[i])) return std::nullopt;
  }
  const auto usage = integer(f[kUsageCount], 0);
  if (!usage) return std::nullopt;
  for (int i : {kStock, kMinStockAlert, kCreatedAt, kUpdatedAt}) {
    if (!integer(f[i], 0)) return std::nullopt;
  }
  // Both booleans are checked here, so the dereference of isActive below always finds a value.
  if (!boolean(f[kIsActive], true) || !boolean(f[kIsFavorite], false)) return std::nullopt;
  if (!isStringKeyedMap(f[kAdditionalInfo])) return std::nullopt;
  IndexFields out;
  if (const auto name = f[kName].text()) out.name = *name;
  if (const auto barcode = f[kBarcode].text()) out.barcode = *barcode;
  out.usageCount = *usage;
  out.isActive = *boolean(f[kIsActive], true);
  return out;
}

Product Product::fromValue(const norv::Value& value) { return fromMap(asRecord(value, "product")); }

// Integers go in as 64-bit integers and doubles as doubles so each reads back in its own kind; the
// append order is the order kNames in indexFieldsInPlace relies on.
norv::Map Product::toMap() const {
  norv::Map m;
  m.append("id", textValue(id));
  m.append("name", textValue(name));
  m.append("barcode", textValue(barcode));
  m.append("price", price);
  m.append("costPrice", costPrice);
  m.append("category", textValue(category));
  m.append("brand", textValue(brand));
  m.append("weight", weight);
  m.append("weightUnit", textValue(weightUnit));
  m.append("stock", std::int64_t{stock});
  m.append("minStockAlert", std::int64_t{minStockAlert});
  m.append("imageUrl", textValue(imageUrl));
  m.append("isActive", isActive);
  m.append("createdAt", std::int64_t{createdAt.toMSecsSinceEpoch()});
  m.append("updatedAt", std::int64_t{updatedAt.toMSecsSinceEpoch()});
  m.append("tax", tax ? norv::Value(*tax) : norv::Value());
  m.append("isFavorite", isFavorite);
  m.append("usageCount", std::int64_t{usageCount});
  m.append("additionalInfo", additionalInfo);
  return m;
}

// The copy keeps id and createdAt.
Product Product::copyWith(qint64 usageCount_) const {
  Product p = *this;
  p.usageCount = usageCount_;
  p.updatedAt = Clock::now();
  return p;
}
