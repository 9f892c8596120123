// Products in the products box (DB::products()), by id.
//
// Reads answer from an index of decoded records kept in step with the box:
// ProductDB's own writes update it before they return, and changes made to
// the box by anything else are taken in when the box's change event arrives.
// Results are those of a walk over the whole box in key order.
#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "models/product.h"
#include "store/norv.h"

class ProductDB {
 public:
  // Every stored product in key order (the order of creation); null values
  // are skipped. Throws RecordError when a stored product cannot be read.
  static std::vector<Product> getAllProducts();
  // The product under id, or none. Throws RecordError when it cannot be read.
  static std::optional<Product> getProduct(const QString& id);
  // The first product in key order whose barcode equals the text exactly, or
  // none. Throws RecordError when a product before it cannot be read.
  static std::optional<Product> findByBarcode(const QString& barcode);
  // At most 10 products, highest usageCount first (equal counts in key order).
  static std::vector<Product> getMostUsedProducts();

  // Stores product.toMap() under product.id; completes when written.
  static norv::Completion<> saveProduct(const Product& product);
  // Stores the stored product's incrementUsage() copy; nothing when absent
  // (the completion is then already completed).
  static norv::Completion<> incrementUsage(const QString& id);
};
