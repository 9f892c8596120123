/*
 * Filters an in-memory copy of the catalogue down to product ids. Each row keeps lowercase copies
 * of its name and barcode, and a map holds each category id with its lowercase name. setRows
 * replaces the rows and appendRows adds to them, while prepend and replace keep single products
 * current after they are added or saved. find returns the ids in row order.
 */
#include "screens/products/product_search.h"

#include <QSet>

ProductSearch::Row ProductSearch::folded(ProductDB::CatalogueRow row) {
  Row r{std::move(row), {}, {}};
  r.name = r.row.name.toLower();
  r.barcode = r.row.barcode.toLower();
  return r;
}

ProductDB::CatalogueRow ProductSearch::rowOf(const Product& p) {
  return {p.id, p.name, p.barcode, p.category, p.stock, p.minStockAlert, p.isActive};
}

void ProductSearch::setRows(std::vector<ProductDB::CatalogueRow> rows) {
  rows_.clear();
  appendRows(std::move(rows));
}

void ProductSearch::appendRows(std::vector<ProductDB::CatalogueRow> rows) {
  rows_.reserve(rows_.size() + rows.size());
  for (auto& r : rows) rows_.push_back(folded(std::move(r)));
}

void ProductSearch::setCategories(const std::vector<Category>& categories) {
  categoryNames_.clear();
  for (const Category& c : categories) categoryNames_.insert(c.id, c.name.toLower());
}

// A row must pass the status, low-stock (stock at or below minStockAlert) and category filters,
// and then match the query in its name, barcode or category name. For example "dri" matches every
// product of a category named "Drinks".
std::vector<QString> ProductSearch::find(const Filter& filter) const {
  const QString q = filter.text.trimmed().toLower();
  // The categories whose name holds the text: their products match too.
  QSet<QString> namedCategories;
  if (!q.isEmpty())
    for (auto it = categoryNames_.begin(); it != categoryNames_.end(); ++it)
      if (it.value().contains(q)) namedCategories.insert(it.key());
  std::vector<QString> out;
  out.reserve(q.isEmpty() ? rows_.size() : 256);
  for (const Row& r : rows_) {
    const ProductDB::CatalogueRow& p = r.row;
    if (filter.status == Status::Active && !p.isActive) continue;
    if (filter.status == Status::Archived && p.isActive) continue;
    if (filter.lowStock && p.stock > p.minStockAlert) continue;
    if (filter.category && p.category != *filter.category) continue;
    if (!q.isEmpty() && !r.name.contains(q) && !r.barcode.contains(q) &&
        !(!namedCategories.isEmpty() && namedCategories.contains(p.category)))
      continue;
    out.push_back(p.id);
  }
  return out;
}

void ProductSearch::prepend(const Product& product) { rows_.insert(rows_.begin(), folded(rowOf(product))); }

void ProductSearch::replace(const Product& product) {
  // Every row with the id is replaced; a product not yet held is not added.
  for (Row& r : rows_)
    if (r.row.id == product.id) r = folded(rowOf(product));
}
