/*
 * Builds bill lines from a product or from a stored record, and writes a line back as a record
 * map. fromMap reads through the mapread helpers, so a missing id, name, productId or price, or
 * any value of the wrong kind, throws RecordError. toMap always writes the nine base entries and
 * writes each optional field only when it is set.
 */
#include "models/bill_items.h"

#include "models/map_read.h"
#include "utils/ids.h"

using namespace mapread;

// The line tag comes from ids::newLineTag, and none of the per-line fields (unitPrice, taxRate,
// lineNet, lineTax and the rest) are set.
BillItemModel BillItemModel::fromProduct(QString barcode, QString name, QString productId, QString unit, double price,
                                         double quantity, double tax) {
  BillItemModel item;
  item.id = ids::newLineTag();
  item.name = std::move(name);
  item.productId = std::move(productId);
  item.barcode = std::move(barcode);
  item.price = price;
  item.tax = tax;
  item.quantity = quantity;
  item.unit = std::move(unit);
  item.discount = 0.0;
  return item;
}

// Starts from a copy of the whole line, so the optional per-line fields such as lineNet and
// lineTax are carried over unchanged even though price, quantity and tax change.
BillItemModel BillItemModel::copyWith(double price_, double quantity_, double tax_) const {
  BillItemModel item = *this;
  item.price = price_;
  item.quantity = quantity_;
  item.tax = tax_;
  return item;
}

BillItemModel BillItemModel::fromMap(const norv::Map& m) {
  BillItemModel item;
  item.id = requiredText(m, "id");
  item.name = requiredText(m, "name");
  item.productId = requiredText(m, "productId");
  item.barcode = text(m, "barcode", {});
  item.price = requiredNumber(m, "price");
  item.tax = number(m, "tax", 0.0);
  item.quantity = number(m, "quantity", 1.0);
  item.unit = text(m, "unit", QStringLiteral("pc"));
  item.discount = number(m, "discount", 0.0);
  // An absent and a null key both leave these unset.
  item.unitPrice = optionalNumber(m, "unitPrice");
  item.priceChanged = boolean(m, "priceChanged", false);
  item.discountPercent = optionalNumber(m, "discountPercent");
  item.taxRate = optionalNumber(m, "taxRate");
  item.lineNet = optionalNumber(m, "lineNet");
  item.lineTax = optionalNumber(m, "lineTax");
  return item;
}

BillItemModel BillItemModel::fromValue(const norv::Value& value) { return fromMap(asRecord(value, "bill line")); }

norv::Map BillItemModel::toMap() const {
  norv::Map m;
  m.append("id", textValue(id));
  m.append("name", textValue(name));
  m.append("productId", textValue(productId));
  m.append("barcode", textValue(barcode));
  m.append("price", price);
  m.append("tax", tax);
  m.append("quantity", quantity);
  m.append("unit", textValue(unit));
  m.append("discount", discount);
  // Unset fields are left out, so a line stored without them reads back without them.
  if (unitPrice) m.append("unitPrice", *unitPrice);
  // Written only when true, because fromMap reads an absent key as false.
  if (priceChanged) m.append("priceChanged", true);
  if (discountPercent) m.append("discountPercent", *discountPercent);
  if (taxRate) m.append("taxRate", *taxRate);
  if (lineNet) m.append("lineNet", *lineNet);
  if (lineTax) m.append("lineTax", *lineTax);
  return m;
}
