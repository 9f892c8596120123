// What the catalogue screen finds: the products whose name, barcode or
// category name holds the typed text (in any case), in a chosen category,
// archived or not, at or below their low-stock level. Holds one row per
// product (read from the store without decoding the records) with its keys
// put in lower case, so each keystroke is a walk over plain texts; a
// catalogue of 100,000 products is searched well within a frame.
#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

#include "db/product.h"
#include "models/category.h"
#include "models/product.h"

class ProductSearch {
 public:
  enum class Status { All, Active, Archived };
  struct Filter {
    QString text;                     // trimmed and folded here
    std::optional<QString> category;  // a category id, "" for none; nothing: any
    Status status = Status::All;
    bool lowStock = false;  // stock at or below its alert

    bool isEmpty() const { return text.trimmed().isEmpty() && !category && status == Status::All && !lowStock; }
  };

  // The rows in the order the screen lists them.
  void setRows(std::vector<ProductDB::CatalogueRow> rows);
  // Adds rows read later (a long catalogue is read in slices).
  void appendRows(std::vector<ProductDB::CatalogueRow> rows);
  void setCategories(const std::vector<Category>& categories);
  std::size_t size() const { return rows_.size(); }

  // The ids of the rows that pass the filter, in order.
  std::vector<QString> find(const Filter& filter) const;

  // Keeps the rows in step with the screen: a new product first, a changed
  // one in its place.
  void prepend(const Product& product);
  void replace(const Product& product);

  static ProductDB::CatalogueRow rowOf(const Product& product);

 private:
  struct Row {
    ProductDB::CatalogueRow row;
    QString name;     // lower case
    QString barcode;  // lower case
  };
  static Row folded(ProductDB::CatalogueRow row);

  std::vector<Row> rows_;
  QHash<QString, QString> categoryNames_;  // id -> lower-case name
};
