// One line of a bill.
#pragma once

#include <QString>

#include "store/value.h"

class BillItemModel {
 public:
  // A new line with a new line tag and discount 0.
  static BillItemModel fromProduct(QString barcode, QString name, QString productId, QString unit,
                                   double price, double quantity, double tax);

  QString id;           // line tag "[#xxxxx]"
  QString name;         // product name at the time of sale
  QString productId;
  QString barcode;
  double price = 0.0;   // net unit price, two decimals
  double tax = 0.0;     // tax of one unit (an amount), two decimals
  double quantity = 1.0;
  QString unit = QStringLiteral("pc");
  double discount = 0.0;  // on the whole line

  // Same id, name, productId, barcode, unit and discount; the three given values.
  BillItemModel copyWith(double price, double quantity, double tax) const;
  // Tax of the whole line: tax x quantity.
  double taxAmount() const { return tax * quantity; }

  // "id", "name", "productId" (texts) and "price" (a number) must be present;
  // "tax", "quantity", "discount" accept a number or null (0, 1, 0);
  // "barcode" "" and "unit" "pc" by default. Throws RecordError.
  static BillItemModel fromMap(const norv::Map& map);
  static BillItemModel fromValue(const norv::Value& value);
  // 9 entries in declaration order, the four amounts as doubles.
  norv::Map toMap() const;

 private:
  BillItemModel() = default;
};
