// A product of the catalogue, stored in the products box under its id.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>

#include "store/value.h"
#include "store/value_view.h"

class Product {
 public:
  // A new product: a new id, createdAt and updatedAt the current local time,
  // and the defaults below for the fields not given here (set them on the
  // object afterwards to change them).
  Product(QString name, QString barcode, double price, double costPrice, QString category, qint64 stock,
          QString imageUrl, std::optional<double> tax);

  QString id;
  QString name;
  QString barcode;         // may be empty
  double price = 0.0;      // selling price of one unit, in dirhams
  double costPrice = 0.0;  // purchase price of one unit
  QString category;        // id of the product's Category, or empty
  QString brand;
  double weight = 0.0;
  QString weightUnit = QStringLiteral("kg");  // a symbol of measureUnits
  qint64 stock = 0;
  qint64 minStockAlert = 5;
  QString imageUrl;  // empty for none
  bool isActive = true;
  QDateTime createdAt;        // local time
  QDateTime updatedAt;        // local time
  std::optional<double> tax;  // own tax rate in percent; none: the store's rate
  bool isFavorite = false;
  qint64 usageCount = 0;
  norv::Map additionalInfo;  // text keys

  // Reads a stored map. Absent or null keys take the read defaults ("category"
  // reads as "General", a missing id as a new id, missing dates as now);
  // integers are accepted for the double fields; a value of the wrong kind
  // throws RecordError.
  static Product fromMap(const norv::Map& map);
  static Product fromValue(const norv::Value& value);  // throws RecordError unless a map
  // What the product index keeps of a stored product. Makes exactly the
  // checks of fromValue (throws RecordError where it throws) without building
  // the record.
  struct IndexFields {
    std::string name;     // UTF-8, as stored
    std::string barcode;  // UTF-8, as stored
    qint64 usageCount = 0;
    bool isActive = true;  // an archived product is kept but no longer sold
  };
  static IndexFields indexFields(const norv::Value& value);
  // The same read in place from the stored bytes; nothing where a field is
  // not plainly as written (indexFields of the decoded value then gives the
  // fields or the error).
  static std::optional<IndexFields> indexFieldsInPlace(const norv::ValueView& value);

  // 19 entries in declaration order; dates as integer milliseconds since the
  // epoch, tax as a double or null.
  norv::Map toMap() const;

  // A copy with the given usage count and updatedAt now.
  Product copyWith(qint64 usageCount) const;
  Product incrementUsage() const { return copyWith(usageCount + 1); }

 private:
  Product() = default;  // for fromMap
};
