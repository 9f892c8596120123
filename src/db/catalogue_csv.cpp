/*
 * Turns products into a CSV file for spreadsheet users, and turns such a file back into a plan of
 * catalogue writes. exportCsv writes one row per product under columns(). parse splits the bytes
 * into records, and a Planner then takes the first record as the header. Over repeated step calls,
 * the Planner sorts every later record into added, changed, unchanged or bad; it reads the store
 * but never writes it. apply hands the plan to a Step that saves the new categories first and then
 * the products in chunks, starting each write only after the previous one completes and undoing
 * earlier chunks when one fails.
 */
#include "db/catalogue_csv.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringConverter>

#include <cmath>
#include <memory>

#include "constants/units.h"
#include "utils/clock.h"

namespace catalogue_csv {

namespace {

// Positions in columns(), used to index column_. kColumns is the count and must stay last, with
// the other names in the same order as columns().
enum Column { kBarcode, kName, kCategory, kUnit, kPrice, kCost, kTax, kStock, kAlert, kImage, kColumns };

// A cell as RFC 4180 writes it: quoted when it holds the separator, a quote
// or a line break (or starts or ends with a space a spreadsheet would trim).
QString quoted(const QString& cell) {
  // A ';' is quoted as well, so the cell survives a reader that splits on semicolons, as parse
  // does when a header uses more ';' than ','.
  const bool needs = cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char(';')) ||
                     cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char('\n')) ||
                     cell.contains(QLatin1Char('\r')) || cell.startsWith(QLatin1Char(' ')) ||
                     cell.endsWith(QLatin1Char(' '));
  if (!needs) return cell;
  QString out = cell;
  // Inner quotes are doubled, so a"b becomes "a""b" once wrapped.
  out.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + out + QLatin1Char('"');
}

// A number as the file writes it: at most `decimals` decimals, no trailing zeros.
QString numberText(double v, int decimals) {
  // Rounds to `decimals` places, then strips trailing zeros. At 2 decimals, 12.5 gives "12.50" and
  // then "12.5"; 3.0 gives "3.00", then "3.", then "3".
  QString t = QString::number(v, 'f', decimals);
  if (t.contains(QLatin1Char('.'))) {
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    if (t.endsWith(QLatin1Char('.'))) t.chop(1);
  }
  // A small negative such as -0.001 rounds to "-0.00" and strips to "-0", which is written as "0".
  if (t == QLatin1String("-0")) t = QStringLiteral("0");
  return t;
}

// A decimal number typed in a spreadsheet: digits with one point, or one
// comma when the file separates its cells with ";" (a decimal comma). At most
// `decimals` decimals. Nothing when the text is no such number.
std::optional<double> decimal(QString text, QChar separator, int decimals, QString* error, const QString& what) {
  text = text.trimmed();
  // With ';' between cells, "3,5" reads as 3.5. A text that already holds a '.', or holds several
  // commas as in "1,234,5", is left as it is and then fails the pattern.
  if (separator == QLatin1Char(';') && !text.contains(QLatin1Char('.')) && text.count(QLatin1Char(',')) == 1)
    text.replace(QLatin1Char(','), QLatin1Char('.'));
  // Accepts "12", "12.", "12.5" and ".5". Signs, exponents and inner spaces are refused, so no
  // negative price, cost or tax gets through.
  static const QRegularExpression re(QStringLiteral("^([0-9]+)(\\.([0-9]*))?\\z|^\\.([0-9]+)\\z"));
  const auto m = re.match(text);
  if (!m.hasMatch()) {
    *error = QStringLiteral("%1 \"%2\" is not a number").arg(what, text);
    return std::nullopt;
  }
  // Only one of groups 3 and 4 can match; the other is empty. "12.345" gives 3 places and is
  // refused at 2 decimals.
  const int places = std::max(m.captured(3).size(), m.captured(4).size());
  if (places > decimals) {
    *error = QStringLiteral("%1 \"%2\" has more than %3 decimals").arg(what, text).arg(decimals);
    return std::nullopt;
  }
  return text.toDouble();
}

std::optional<qint64> whole(const QString& raw, QString* error, const QString& what) {
  const QString text = raw.trimmed();
  // An optional minus and 1 to 12 digits, so the value always fits in qint64. Texts such as "1e3"
  // or "12.0" are refused.
  static const QRegularExpression re(QStringLiteral("^-?[0-9]{1,12}\\z"));
  if (!re.match(text).hasMatch()) {
    *error = QStringLiteral("%1 \"%2\" is not a whole number").arg(what, text);
    return std::nullopt;
  }
  return text.toLongLong();
}

// What a row changes of a product: the fields the file holds.
bool sameFields(const Product& a, const Product& b) {
  // Compares only the fields the ten columns fill, so a row counts as unchanged even when the
  // product differs in fields the file does not hold.
  return a.name == b.name && a.barcode == b.barcode && a.category == b.category && a.weightUnit == b.weightUnit &&
         a.price == b.price && a.costPrice == b.costPrice && a.tax == b.tax && a.stock == b.stock &&
         a.minStockAlert == b.minStockAlert && a.imageUrl == b.imageUrl;
}

}  // namespace

// Lower-case header names; takeHeader matches trimmed, lower-cased header cells against them.
const QStringList& columns() {
  static const QStringList c = {QStringLiteral("barcode"), QStringLiteral("name"),  QStringLiteral("category"),
                                QStringLiteral("unit"),    QStringLiteral("price"), QStringLiteral("cost"),
                                QStringLiteral("tax"),     QStringLiteral("stock"), QStringLiteral("alert"),
                                QStringLiteral("image")};
  return c;
}

QByteArray exportCsv(const std::vector<Product>& products, const std::vector<Category>& categories) {
  QHash<QString, QString> names;
  // A product whose category id is not among these categories gets an empty category cell, which
  // import reads as no category.
  for (const Category& c : categories) names.insert(c.id, c.name);
  QString out;
  out.reserve(int(products.size()) * 80 + 80);
  out += columns().join(QLatin1Char(','));
  out += QLatin1String("\r\n");
  for (const Product& p : products) {
    // The name is left out of this list and written right after the barcode, so cells[i] for i of
    // 1 or more belongs to column i + 1.
    const QStringList cells = {p.barcode,
                               names.value(p.category),
                               p.weightUnit,
                               numberText(p.price, 2),
                               numberText(p.costPrice, 2),
                               p.tax ? numberText(*p.tax, 2) : QString(),
                               QString::number(p.stock),
                               QString::number(p.minStockAlert),
                               p.imageUrl};
    out += quoted(cells[0]);
    out += QLatin1Char(',');
    out += quoted(p.name);
    for (int i = 1; i < cells.size(); ++i) {
      out += QLatin1Char(',');
      out += quoted(cells[i]);
    }
    out += QLatin1String("\r\n");
  }
  // Prefixes the UTF-8 byte-order mark; parse drops it again on import.
  return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

Table parse(const QByteArray& bytes) {
  QByteArray data = bytes;
  // Drops a leading byte-order mark so that it does not end up inside the first header name.
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  QString text = QString::fromUtf8(data);
  Table table;
  // The separator the header uses more, outside quotes.
  {
    // Only the first line is scanned. A tie, including a header with neither sign, picks ','.
    int commas = 0, semicolons = 0;
    bool inQuotes = false;
    for (QChar c : text) {
      if (c == QLatin1Char('"')) inQuotes = !inQuotes;
      else if (!inQuotes && (c == QLatin1Char('\n') || c == QLatin1Char('\r'))) break;
      else if (!inQuotes && c == QLatin1Char(',')) ++commas;
      else if (!inQuotes && c == QLatin1Char(';')) ++semicolons;
    }
    table.separator = semicolons > commas ? QLatin1Char(';') : QLatin1Char(',');
  }
  const QChar sep = table.separator;
  Record record;
  QString cell;
  bool inQuotes = false;
  bool cellStarted = false;  // the record holds something (blank lines are skipped)
  int line = 1;
  record.line = 1;
  // endCell always appends, so a trailing separator yields a final empty cell: "a,b," has three
  // cells.
  auto endCell = [&] {
    record.cells << cell;
    cell.clear();
  };
  auto endRecord = [&] {
    // A blank line still runs endCell, but since nothing started the record, that record is
    // dropped and reset.
    endCell();
    if (cellStarted) table.records.push_back(std::move(record));
    record = Record();
    cellStarted = false;
  };
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (inQuotes) {
      if (c == QLatin1Char('"')) {
        // Inside quotes, a doubled quote is one literal quote; a single quote closes quoting.
        if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
          cell += c;
          ++i;
        } else {
          inQuotes = false;
        }
      } else {
        // Line breaks inside a quoted cell are kept in the cell and still counted, so later
        // records report the line they truly start on.
        if (c == QLatin1Char('\n')) ++line;
        cell += c;
      }
      continue;
    }
    // A quote outside quoting opens it even in the middle of a cell; text already read before it
    // stays in the cell.
    if (c == QLatin1Char('"')) {
      inQuotes = true;
      cellStarted = true;
    } else if (c == sep) {
      cellStarted = true;
      endCell();
    } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      // CRLF counts as one break, and a lone CR or LF also ends the record.
      if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
      endRecord();
      ++line;
      // The next record is assumed to start on the following line; if that line is blank, the next
      // break moves this on again.
      record.line = line;
    } else {
      // Set again when the first plain character of a record arrives. A record opened by a quote
      // or a separator keeps the value set at the last break.
      if (record.cells.isEmpty() && cell.isEmpty() && !cellStarted) record.line = line;
      cellStarted = true;
      cell += c;
    }
  }
  // Ends a last record that has no line break after it.
  if (cellStarted || !cell.isEmpty()) endRecord();
  // A record whose cells are all blank (",,,," saved by a spreadsheet) is no row.
  std::erase_if(table.records, [](const Record& r) {
    for (const QString& c : r.cells)
      if (!c.trimmed().isEmpty()) return false;
    return true;
  });
  return table;
}

Planner::Planner(Table table, const ProductDB& products, const CategoryDB& categories)
    : table_(std::move(table)), products_(products) {
  // A read failure becomes fileError, which step then turns into a plan with no rows taken.
  try {
    categories_ = categories.getAllCategories();
  } catch (const std::exception& e) {
    plan_.fileError = QStringLiteral("The categories cannot be read: ") + QString::fromUtf8(e.what());
  }
}

bool Planner::step(std::size_t rows) {
  // A next_ of 0 means the header is not taken yet. Record 0 is the header, so data rows start at
  // index 1.
  if (next_ == 0) {
    if (plan_.fileError.isEmpty()) takeHeader();
    next_ = 1;
    // Jumps past the end, so this call and every later one return true without taking any row.
    if (!plan_.fileError.isEmpty()) next_ = table_.records.size() + 1;
  }
  // Example: with 250 records, step(100) takes records 1–100, then 101–200, then 201–249, and only
  // the third call returns true.
  for (std::size_t n = 0; n < rows && next_ < table_.records.size(); ++n, ++next_) takeRow(table_.records[next_]);
  return next_ >= table_.records.size();
}

void Planner::takeHeader() {
  column_.assign(kColumns, -1);
  if (table_.records.empty()) {
    plan_.fileError = QStringLiteral("The file is empty");
    return;
  }
  const QStringList& header = table_.records.front().cells;
  for (int i = 0; i < header.size(); ++i) {
    const int c = int(columns().indexOf(header[i].trimmed().toLower()));
    // Header names not in columns() are ignored; when a name repeats, its first cell is used.
    if (c >= 0 && column_[std::size_t(c)] < 0) column_[std::size_t(c)] = i;
  }
  QStringList missing;
  for (int c : {int(kName), int(kPrice)})
    if (column_[std::size_t(c)] < 0) missing << columns()[c];
  if (!missing.isEmpty())
    plan_.fileError = QStringLiteral("The first line must name the columns; \"%1\" is missing (expected: %2)")
                          .arg(missing.join(QStringLiteral("\", \"")), columns().join(QStringLiteral(", ")));
}

std::optional<QString> Planner::categoryId(const QString& raw, QString* error) {
  const QString name = raw.trimmed();
  // An empty category cell means no category and is not an error.
  if (name.isEmpty()) return QString();
  for (const Category& c : categories_)
    if (c.name.trimmed().compare(name, Qt::CaseInsensitive) == 0) return c.id;
  // Names made by earlier rows are reused, so a new name repeated down the file yields a single
  // new category.
  for (const Category& c : plan_.newCategories)
    if (c.name.compare(name, Qt::CaseInsensitive) == 0) return c.id;
  if (name.size() > 100) {
    *error = QStringLiteral("Category name is too long");
    return std::nullopt;
  }
  // The product gets this new category's id, while the category itself is stored only when apply
  // runs.
  Category made(name);
  plan_.newCategories.push_back(made);
  return made.id;
}

void Planner::takeRow(const Record& r) {
  // Each data row ends in exactly one of bad, added, changed or unchanged; the first check that
  // fails gives the reason.
  ++plan_.rows;
  auto cell = [&](int c) {
    const int at = column_[std::size_t(c)];
    // A short row yields empty cells for the columns it lacks.
    return at >= 0 && at < r.cells.size() ? r.cells[at] : QString();
  };
  const QString barcode = cell(kBarcode).trimmed();
  const QString name = cell(kName).trimmed();
  auto bad = [&](const QString& reason) { plan_.bad.push_back({r.line, barcode, name, reason}); };
  if (name.isEmpty()) return bad(QStringLiteral("Name is empty"));
  QString error;
  const QChar sep = table_.separator;
  if (cell(kPrice).trimmed().isEmpty()) return bad(QStringLiteral("Price is empty"));
  const auto price = decimal(cell(kPrice), sep, 2, &error, QStringLiteral("Price"));
  if (!price) return bad(error);
  // An empty cost becomes 0 and an empty stock becomes 0, while an empty alert leaves the
  // product's current alert as it is.
  std::optional<double> cost = 0.0;
  if (!cell(kCost).trimmed().isEmpty()) cost = decimal(cell(kCost), sep, 2, &error, QStringLiteral("Cost"));
  if (!cost) return bad(error);
  std::optional<double> tax;
  if (!cell(kTax).trimmed().isEmpty()) {
    QString t = cell(kTax).trimmed();
    // A trailing % is allowed, so "15%" and "15" both give 15.
    if (t.endsWith(QLatin1Char('%'))) t.chop(1);
    tax = decimal(t, sep, 2, &error, QStringLiteral("Tax"));
    if (!tax) return bad(error);
    if (*tax > 100) return bad(QStringLiteral("Tax \"%1\" is above 100%").arg(cell(kTax).trimmed()));
  }
  std::optional<qint64> stock = 0;
  if (!cell(kStock).trimmed().isEmpty()) stock = whole(cell(kStock), &error, QStringLiteral("Stock"));
  if (!stock) return bad(error);
  std::optional<qint64> alert;
  if (!cell(kAlert).trimmed().isEmpty()) {
    alert = whole(cell(kAlert), &error, QStringLiteral("Alert"));
    if (!alert) return bad(error);
  }
  QString unit = QStringLiteral("pc");
  if (const QString u = cell(kUnit).trimmed(); !u.isEmpty()) {
    unit.clear();
    for (const MeasureUnit& m : measureUnits())
      if (m.symbol.compare(u, Qt::CaseInsensitive) == 0 || m.name.compare(u, Qt::CaseInsensitive) == 0) unit = m.symbol;
    if (unit.isEmpty()) return bad(QStringLiteral("Unit \"%1\" is not one of g, kg, ml, l, pc, pack, bottle").arg(u));
  }
  // Rows without a barcode are never compared with other rows or the store, and always become new
  // products.
  if (!barcode.isEmpty()) {
    if (const auto seen = barcodeLines_.constFind(barcode); seen != barcodeLines_.constEnd())
      return bad(QStringLiteral("Barcode %1 is also on line %2").arg(barcode).arg(*seen));
  }
  const auto category = categoryId(cell(kCategory), &error);
  if (!category) return bad(error);

  std::optional<Product> existing;
  try {
    if (!barcode.isEmpty()) existing = products_.barcodeOwner(barcode);
  } catch (const std::exception& e) {
    return bad(QString::fromUtf8(e.what()));
  }
  // The barcode is recorded only after the row passes every check, so a refused row does not make
  // a later row with the same barcode a duplicate.
  if (!barcode.isEmpty()) barcodeLines_.insert(barcode, r.line);
  // An existing product keeps its id and every field the file does not hold; only the fields set
  // below are replaced.
  Product p = existing ? *existing : Product(name, barcode, 0.0, 0.0, QString(), 0, QString(), std::nullopt);
  p.name = name;
  p.barcode = barcode;
  p.price = *price;
  p.costPrice = *cost;
  p.category = *category;
  p.weightUnit = unit;
  // An empty tax cell sets the tax to none, which clears any tax the product had.
  p.tax = tax;
  p.stock = *stock;
  if (alert) p.minStockAlert = *alert;
  p.imageUrl = cell(kImage).trimmed();
  if (!existing) {
    plan_.added.push_back(std::move(p));
  } else if (sameFields(*existing, p)) {
    ++plan_.unchanged;
  } else {
    // updatedAt is set only after the comparison, so it cannot make an untouched row look changed.
    p.updatedAt = Clock::now();
    plan_.changed.push_back({*existing, std::move(p)});
  }
}

namespace {

// Rows stored per write. The store checks each key of a write against the
// keys before it in that write, so one write of 10,000 products costs
// seconds where ten of 1,000 cost milliseconds.
constexpr std::size_t kChunk = 1000;

// An import being stored: the products go in writes of kChunk, one after
// the other; when one fails (the store has undone it), the ones before are
// taken back and the new categories removed, so the catalogue is as it was.
struct Step : std::enable_shared_from_this<Step> {
  ProductDB& products;
  CategoryDB& categories;
  std::vector<Product> all;     // changed ones first, then added ones
  std::vector<Product> before;  // the changed ones as they were
  std::vector<QString> newCategories;
  std::size_t written = 0;  // products stored so far
  norv::Completion<> result;

  Step(ProductDB& p, CategoryDB& c) : products(p), categories(c) {}

  // Writes all[written, end) and, from that write's callback, calls itself for the next chunk.
  // Writes never overlap, and result completes after the last one.
  void next() {
    if (written >= all.size()) {
      result.complete();
      return;
    }
    const std::size_t end = std::min(all.size(), written + kChunk);
    norv::Completion<> done;
    try {
      done = products.saveProducts(
          std::vector<Product>(all.begin() + std::ptrdiff_t(written), all.begin() + std::ptrdiff_t(end)));
    } catch (...) {
      undo(std::current_exception());
      return;
    }
    // The callback holds a shared pointer, which keeps the Step alive after apply returns while
    // writes are pending. done is captured so the callback can read its error.
    auto self = shared_from_this();
    done.then([self, done, end] {
      if (const std::exception_ptr error = done.error()) {
        self->undo(error);
        return;
      }
      self->written = end;
      self->next();
    });
  }

  void undo(std::exception_ptr error) {
    try {
      // Changed products come first in all, so the first min(written, before.size()) products
      // written are changed ones. Example: with 1,500 changed, 4,000 in all and the third write
      // failing at written 2,000, before[0,1500) is saved back in two writes and all[1500,2000) is
      // removed.
      const std::size_t changedWritten = std::min(written, before.size());
      // The restoring writes are started, but their completions are not waited on before result
      // fails.
      for (std::size_t at = 0; at < changedWritten; at += kChunk)
        products.saveProducts(
            std::vector<Product>(before.begin() + std::ptrdiff_t(at),
                                 before.begin() + std::ptrdiff_t(std::min(changedWritten, at + kChunk))));
      std::vector<QString> added;
      for (std::size_t i = before.size(); i < written; ++i) added.push_back(all[i].id);
      if (!added.empty()) products.removeProducts(added);
      if (!newCategories.empty()) categories.removeCategories(newCategories);
    } catch (...) {
      // What the caller learns is the write's own failure.
    }
    // result fails with the original write error, whatever the undo did.
    result.fail(error);
  }
};

}  // namespace

norv::Completion<> apply(const Plan& plan, ProductDB& products, CategoryDB& categories) {
  auto step = std::make_shared<Step>(products, categories);
  // all holds the changed products, then the added ones; undo counts on this order.
  step->all.reserve(plan.added.size() + plan.changed.size());
  for (const Change& c : plan.changed) {
    step->all.push_back(c.after);
    step->before.push_back(c.before);
  }
  for (const Product& p : plan.added) step->all.push_back(p);
  for (const Category& c : plan.newCategories) step->newCategories.push_back(c.id);

  // A name or a barcode taken refuses the step before anything changes.
  products.checkBarcodes(step->all);
  // With no categories and nothing to write, next completes result at once.
  if (plan.newCategories.empty()) {
    step->next();
    return step->result;
  }
  // The categories land first, then the products.
  norv::Completion<> cats = categories.saveCategories(plan.newCategories);
  cats.then([step, cats] {
    // If the category write fails, no product has been written yet, so there is nothing to undo.
    if (const std::exception_ptr error = cats.error()) {
      step->result.fail(error);
      return;
    }
    step->next();
  });
  return step->result;
}

}  // namespace catalogue_csv
