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
#include <stdexcept>
#include <vector>

#include <QString>

#include "models/product.h"
#include "store/norv.h"

class ProductIndex;

// A save refused because another product has the barcode: what() reads
// "Barcode already used by <name>".
class BarcodeTaken : public std::runtime_error {
 public:
  explicit BarcodeTaken(const QString& ownerName);
  QString ownerName;
};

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
  // What the till's search lists of each product of getAllProducts() that is
  // not archived, in the same order, answered from the index without reading
  // the records; throws where getAllProducts throws.
  struct Listed {
    QString id;  // getProduct(id) reads the whole product
    QString name;
    QString barcode;
  };
  std::vector<Listed> getProductList() const;
  // The product under id, or none. Throws RecordError when it cannot be read.
  std::optional<Product> getProduct(const QString& id) const;
  // The first product in key order whose barcode equals the text exactly and
  // that is not archived (isActive), or none. Throws RecordError when a
  // product before it cannot be read.
  std::optional<Product> findByBarcode(const QString& barcode) const;
  // At most 10 products that are not archived, highest usageCount first
  // (equal counts in key order).
  std::vector<Product> getMostUsedProducts() const;

  // Another product than `exceptId` (archived ones too) whose barcode is
  // exactly `barcode`; none for an empty barcode.
  std::optional<Product> barcodeOwner(const QString& barcode, const QString& exceptId = {}) const;

  // What the catalogue screen lists and filters of every product, in key
  // order, read without decoding the records where they are plainly
  // readable. `after`: start after this id (from the first when empty);
  // at most `max` rows. Throws where getAllProducts throws.
  struct CatalogueRow {
    QString id;
    QString name;
    QString barcode;
    QString category;  // a category id, or empty
    qint64 stock = 0;
    qint64 minStockAlert = 5;
    bool isActive = true;
  };
  std::vector<CatalogueRow> getCatalogue(const QString& after = {}, std::size_t max = SIZE_MAX) const;

  // Stores product.toMap() under product.id; completes when written.
  // Throws BarcodeTaken, before anything changes, when the barcode is not
  // empty and another product has it, unless the stored record under the
  // same id already had that barcode (a catalogue kept from before this
  // check may hold a barcode twice; its products can still be saved).
  norv::Completion<> saveProduct(const Product& product);
  // Stores many products in one write that lands whole or not at all (the
  // box's memory is undone when the write fails). The barcodes are checked
  // as saveProduct checks them, against the store and among the products
  // given, before anything changes.
  norv::Completion<> saveProducts(const std::vector<Product>& products);
  // The check saveProducts makes: throws BarcodeTaken when saving the
  // products would give a barcode to two products.
  void checkBarcodes(const std::vector<Product>& products) const;
  // Removes the products under the ids in one write. Only for taking back
  // products that a failed step had just added: the program keeps products
  // that were sold (see setActive).
  norv::Completion<> removeProducts(const std::vector<QString>& ids);
  // Gives every product of category `from` the category `to` (empty: none)
  // in one write; already completed when no product has `from`. Lets a
  // category be removed without leaving its products pointing at nothing.
  norv::Completion<> moveCategory(const QString& from, const QString& to);
  // Archives (false) or restores (true) the stored product under id, with
  // updatedAt now; nothing when it is absent (the completion is then already
  // completed). An archived product stays stored, so old bills still show it.
  norv::Completion<> setActive(const QString& id, bool active);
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
