// The catalogue as a CSV file for spreadsheet users, out and in.
//
// Export writes every product as UTF-8 with a byte-order mark (so that a
// spreadsheet program reads the Arabic names right), RFC 4180 quoting and
// CRLF line ends, under the columns barcode, name, category, unit, price,
// cost, tax, stock, alert, image. The category is written by name, the unit
// by symbol, a tax left to the store's rate as an empty cell.
//
// Import reads such a file, or one a spreadsheet program saved (UTF-8 with or
// without the mark, "," or ";" between cells, a decimal comma beside ";"),
// and plans it: the products to add, those to change (matched by barcode,
// archived ones too), the new categories named, and every row that cannot
// be taken with the reason. Planning runs a slice of rows at a time so that
// a screen can show progress and stop it; nothing is written until the plan
// is applied, in one step that completes whole or leaves the catalogue as it
// was.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

#include "db/category.h"
#include "db/product.h"
#include "models/category.h"
#include "models/product.h"
#include "store/norv.h"

namespace catalogue_csv {

// The columns, in the order export writes them.
const QStringList& columns();

// The file's bytes for the products (categories name the products'
// category ids).
QByteArray exportCsv(const std::vector<Product>& products, const std::vector<Category>& categories);

// One record of a CSV file: its cells and the line it starts on (1-based).
struct Record {
  int line = 0;
  QStringList cells;
};
struct Table {
  QChar separator = QLatin1Char(',');
  std::vector<Record> records;  // the header first
};
// Reads the bytes: a leading byte-order mark is dropped; the separator is
// the one of "," and ";" that the first line uses more (outside quotes).
// Quoted cells may hold separators, doubled quotes and line breaks; blank
// lines are skipped.
Table parse(const QByteArray& bytes);

struct BadRow {
  int line = 0;
  QString barcode;
  QString name;
  QString reason;
};
struct Change {
  Product before;
  Product after;
};
struct Plan {
  QString fileError;  // the whole file cannot be taken (no header, a column missing)
  std::vector<Product> added;
  std::vector<Change> changed;
  std::size_t unchanged = 0;  // rows that match their product exactly
  std::vector<Category> newCategories;
  std::vector<BadRow> bad;
  int rows = 0;  // data rows read

  bool hasWrites() const { return !added.empty() || !changed.empty(); }
};

// Plans a table a slice at a time.
class Planner {
 public:
  // The repositories must outlive the planner; the store is only read.
  Planner(Table table, const ProductDB& products, const CategoryDB& categories);

  // Plans up to `rows` more rows; true once every row is planned.
  bool step(std::size_t rows);
  // Rows planned so far and in all.
  std::size_t done() const { return next_ > 0 ? next_ - 1 : 0; }
  std::size_t total() const { return table_.records.empty() ? 0 : table_.records.size() - 1; }
  const Plan& plan() const { return plan_; }

 private:
  void takeHeader();
  void takeRow(const Record& record);
  std::optional<QString> categoryId(const QString& name, QString* error);

  Table table_;
  const ProductDB& products_;
  std::vector<Category> categories_;
  std::size_t next_ = 0;              // the next record to plan
  std::vector<int> column_;           // for each of columns(): its cell index, or -1
  QHash<QString, int> barcodeLines_;  // barcodes met so far and their lines
  Plan plan_;
};

// Stores a plan: the new categories first, then the added and changed
// products in writes of a thousand, one after the other. When a write fails,
// the products written before it are put back as they were (the added ones
// taken out) and the new categories removed, so the catalogue is as it was;
// the completion fails with the write's error. A name or barcode that is
// taken throws before anything changes.
norv::Completion<> apply(const Plan& plan, ProductDB& products, CategoryDB& categories);

}  // namespace catalogue_csv
