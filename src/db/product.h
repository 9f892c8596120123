// Products in the products box, by id.
//
// Reads answer from an index kept in step with the box (see BoxIndex);
// results are those of a walk over the whole box in key order. Copies of a
// ProductDB share one index; the application context keeps the one the
// program uses, so the index is built once.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "models/product.h"
#include "store/norv.h"

class ProductIndex;

class ProductDB {
 public:
  explicit ProductDB(std::shared_ptr<norv::Box> box);

  // Every stored product in key order (the order of creation); null values
  // are skipped. Throws RecordError when a stored product cannot be read.
  std::vector<Product> getAllProducts() const;
  // The ids of getAllProducts(), in the same order, without decoding the
  // records (answered from the index); throws where getAllProducts throws.
  // Lets a screen list a large catalogue and read each product when shown.
  std::vector<QString> getAllProductIds() const;
  // What a search lists of each product of getAllProducts(), in the same
  // order, read without decoding the records where they are plainly
  // readable; throws where getAllProducts throws.
  struct Listed {
    QString id;  // getProduct(id) reads the whole product
    QString name;
    QString barcode;
  };
  std::vector<Listed> getProductList() const;
  // The product under id, or none. Throws RecordError when it cannot be read.
  std::optional<Product> getProduct(const QString& id) const;
  // The first product in key order whose barcode equals the text exactly, or
  // none. Throws RecordError when a product before it cannot be read.
  std::optional<Product> findByBarcode(const QString& barcode) const;
  // At most 10 products, highest usageCount first (equal counts in key order).
  std::vector<Product> getMostUsedProducts() const;

  // Stores product.toMap() under product.id; completes when written.
  norv::Completion<> saveProduct(const Product& product);
  // Stores the stored product's incrementUsage() copy; nothing when absent
  // (the completion is then already completed).
  norv::Completion<> incrementUsage(const QString& id);

  // Builds the index for up to `budget`; true once it is complete. Lets
  // start-up build it in slices after the window is shown.
  bool warmUp(std::chrono::microseconds budget);
  // Takes the till's two reads once (the tiles and a scan), so that what
  // they meet for the first time (code not yet run, the time-zone data
  // behind a product's dates) is loaded at the end of the warm-up rather
  // than while the cashier waits for the first scan.
  void primeTillReads();

  const std::shared_ptr<norv::Box>& box() const { return box_; }

 private:
  ProductIndex& index() const;

  std::shared_ptr<norv::Box> box_;
  std::shared_ptr<ProductIndex> index_;
};
