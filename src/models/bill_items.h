// One line of a bill.
#pragma once

#include <QString>

#include <optional>

#include "store/value.h"

class BillItemModel {
 public:
  // A new line with a new line tag and discount 0.
  static BillItemModel fromProduct(QString barcode, QString name, QString productId, QString unit, double price,
                                   double quantity, double tax);

  QString id;    // line tag "[#xxxxx]"
  QString name;  // product name at the time of sale
  QString productId;
  QString barcode;
  double price = 0.0;  // net unit price, two decimals
  double tax = 0.0;    // tax of one unit (an amount), two decimals
  double quantity = 1.0;
  QString unit = QStringLiteral("pc");
  double discount = 0.0;  // on the whole line, in dirhams

  // Lines priced since VAT is worked out per line also carry these (absent
  // on lines of bills stored before, which keep their meaning above).
  // The shelf price of one unit as charged, before any discount: net of tax
  // under the exclusive method, with tax under the inclusive one.
  std::optional<double> unitPrice;
  bool priceChanged = false;              // the cashier set unitPrice by hand
  std::optional<double> discountPercent;  // the line discount, when given as a percentage
  std::optional<double> taxRate;          // the rate the line was sold at, in percent
  // The whole line after every discount (its share of a bill discount
  // included): its net amount and its VAT, each to the fils.
  std::optional<double> lineNet;
  std::optional<double> lineTax;

  // Same id, name, productId, barcode, unit and discount; the three given values.
  BillItemModel copyWith(double price, double quantity, double tax) const;
  // Tax of the whole line: tax x quantity.
  double taxAmount() const { return tax * quantity; }

  // "id", "name", "productId" (texts) and "price" (a number) must be present;
  // "tax", "quantity", "discount" accept a number or null (0, 1, 0);
  // "barcode" "" and "unit" "pc" by default. Throws RecordError.
  static BillItemModel fromMap(const norv::Map& map);
  static BillItemModel fromValue(const norv::Value& value);
  // "unitPrice", "discountPercent", "taxRate", "lineNet", "lineTax" are
  // numbers or absent; "priceChanged" a boolean (false when absent).
  // The 9 entries of every line in declaration order, the four amounts as
  // doubles, then those of the fields above that are set.
  norv::Map toMap() const;

 private:
  BillItemModel() = default;
};
