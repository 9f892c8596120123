#include "db/product.h"

#include <array>
#include <set>
#include <string_view>
#include <string>
#include <unordered_map>

#include "db/box_index.h"
#include "models/map_read.h"
#include "models/map_view.h"
#include "utils/clock.h"

struct ProductMeta {
  // As the till's search lists them: converted once, as the index is built.
  QString name;
  QString barcodeText;
  std::string barcode;  // UTF-8, for look-ups by barcode
  qint64 usage = 0;
  bool active = true;
};

// The name, barcode and usage count of every readable product. Records are
// decoded again from the box when asked for, so the index stays small; it
// answers "which key" quickly, and lists names and barcodes in key order
// for the till's search without reading the records.
class ProductIndex : public BoxIndex<ProductMeta> {
 public:
  using BoxIndex::BoxIndex;

  // The first product in key order with the barcode that is not archived.
  const norv::Key* firstWithBarcode(const std::string& barcode) const {
    auto it = byBarcode_.find(barcode);
    if (it == byBarcode_.end()) return nullptr;
    for (const Node* n : it->second)
      if (n->second.active) return &n->first;
    return nullptr;
  }
  // The first product in key order with the barcode other than `except`,
  // archived ones included.
  const norv::Key* ownerOf(const std::string& barcode, const norv::Key& except) const {
    auto it = byBarcode_.find(barcode);
    if (it == byBarcode_.end()) return nullptr;
    for (const Node* n : it->second)
      if (!(n->first == except)) return &n->first;
    return nullptr;
  }
  // What the index holds of key, or null.
  const ProductMeta* meta(const norv::Key& key) const {
    auto it = byKey_.find(key);
    return it == byKey_.end() ? nullptr : &it->second;
  }

  // Every product, archived ones too, in the box's key order.
  template <class Fn>
  void forEachInKeyOrder(Fn fn) const {
    for (const Node* n : inKeyOrder_) fn(*n);
  }

  // The first n products that are not archived, highest count first.
  template <class Fn>
  void forTopUsage(std::size_t n, Fn fn) const {
    for (auto it = byUsage_.begin(); it != byUsage_.end() && n > 0; ++it) {
      if (!(*it)->second.active) continue;
      fn((*it)->first);
      --n;
    }
  }

 protected:
  std::optional<ProductMeta> read(const norv::Value& value) override {
    if (value.isNull()) return std::nullopt;  // a null record is no product
    Product::IndexFields f = Product::indexFields(value);
    return metaOf(f);
  }
  bool readInPlace(const norv::ValueView& value, std::optional<ProductMeta>& meta) override {
    if (value.isNull()) return true;  // a null record is no product
    auto f = Product::indexFieldsInPlace(value);
    if (!f) return false;
    meta = metaOf(*f);
    return true;
  }
  static ProductMeta metaOf(Product::IndexFields& f) {
    QString name = QString::fromStdString(f.name);
    QString barcodeText = QString::fromStdString(f.barcode);
    return ProductMeta{std::move(name), std::move(barcodeText), std::move(f.barcode), f.usageCount, f.isActive};
  }
  void added(const Node& node) override {
    if (byBarcode_.empty()) byBarcode_.reserve(box().length());  // no rehash during the build
    byBarcode_[node.second.barcode].insert(&node);
    byUsage_.insert(&node);
    // The walk over the box meets keys in order: the hint makes each
    // insertion at the end constant time.
    inKeyOrder_.insert(inKeyOrder_.end(), &node);
  }
  void removed(const Node& node) override {
    auto b = byBarcode_.find(node.second.barcode);
    if (b != byBarcode_.end()) {
      b->second.erase(&node);
      if (b->second.empty()) byBarcode_.erase(b);
    }
    byUsage_.erase(&node);
    inKeyOrder_.erase(&node);
  }

 private:
  // Map nodes stay where they are until erased, so they can be pointed at.
  struct ByKey {
    bool operator()(const Node* a, const Node* b) const { return a->first < b->first; }
  };
  // Highest count first, equal counts in key order.
  struct ByUsage {
    bool operator()(const Node* a, const Node* b) const {
      if (a->second.usage != b->second.usage) return a->second.usage > b->second.usage;
      return a->first < b->first;
    }
  };
  std::unordered_map<std::string, std::set<const Node*, ByKey>> byBarcode_;
  std::set<const Node*, ByUsage> byUsage_;
  std::set<const Node*, ByKey> inKeyOrder_;
};

namespace {

Product read(const norv::Box& box, const norv::Key& key) {
  const auto v = box.find(key);
  if (!v) throw RecordError("Product vanished from the box");
  return Product::fromValue(*v);
}

norv::Key keyOf(const QString& id) { return norv::Key(id.toStdString()); }
QString idOf(const norv::Key& key) {
  return QString::fromStdString(key.isString() ? key.asString() : std::to_string(key.asInt()));
}

}  // namespace

BarcodeTaken::BarcodeTaken(const QString& owner)
    : std::runtime_error(("Barcode already used by " + owner).toStdString()), ownerName(owner) {}

ProductDB::ProductDB(std::shared_ptr<norv::Box> box)
    : box_(std::move(box)), index_(std::make_shared<ProductIndex>(box_)) {}

ProductIndex& ProductDB::index() const {
  index_->ensureBuilt();
  return *index_;
}

bool ProductDB::warmUp(std::chrono::microseconds budget) { return index_->buildSome(budget); }

void ProductDB::primeTillReads() {
  try {
    const std::vector<Product> top = getMostUsedProducts();
    if (!top.empty()) (void)findByBarcode(top.front().barcode);
  } catch (const std::exception&) {
    // An unreadable product is reported by the call that needs it.
  }
}

std::vector<Product> ProductDB::getAllProducts() const {
  const ProductIndex& idx = index();
  if (const std::string* err = idx.firstError()) throw RecordError(*err);
  std::vector<Product> out;
  out.reserve(box_->length());
  box_->forEach([&](const norv::Key&, const norv::Value& value) {
    if (!value.isNull()) out.push_back(Product::fromValue(value));
  });
  return out;
}

std::vector<QString> ProductDB::getAllProductIds() const {
  const ProductIndex& idx = index();
  if (const std::string* err = idx.firstError()) throw RecordError(*err);
  std::vector<QString> out;
  out.reserve(box_->length());
  box_->forEachStoredAfter(nullptr, [&](const norv::Key& key, const norv::StoredValue& stored) {
    if (!stored.view().isNull()) out.push_back(idOf(key));
    return true;
  });
  return out;
}

std::vector<ProductDB::Listed> ProductDB::getProductList() const {
  const ProductIndex& idx = index();
  if (const std::string* err = idx.firstError()) throw RecordError(*err);
  std::vector<Listed> out;
  out.reserve(box_->length());
  idx.forEachInKeyOrder([&](const ProductIndex::Node& n) {
    if (!n.second.active) return;
    out.push_back({idOf(n.first), n.second.name, n.second.barcodeText});
  });
  return out;
}

std::optional<Product> ProductDB::getProduct(const QString& id) const {
  const auto v = box_->find(keyOf(id));
  if (!v || v->isNull()) return std::nullopt;
  return Product::fromValue(*v);
}

std::optional<Product> ProductDB::findByBarcode(const QString& barcode) const {
  const ProductIndex& idx = index();
  const norv::Key* key = idx.firstWithBarcode(barcode.toStdString());
  if (const std::string* err = idx.firstErrorBefore(key)) throw RecordError(*err);
  if (key == nullptr) return std::nullopt;
  return read(*box_, *key);
}

std::vector<Product> ProductDB::getMostUsedProducts() const {
  const ProductIndex& idx = index();
  if (const std::string* err = idx.firstError()) throw RecordError(*err);
  std::vector<Product> out;
  out.reserve(10);
  idx.forTopUsage(10, [&](const norv::Key& key) { out.push_back(read(*box_, key)); });
  return out;
}

std::optional<Product> ProductDB::barcodeOwner(const QString& barcode, const QString& exceptId) const {
  if (barcode.isEmpty()) return std::nullopt;
  const norv::Key* key = index().ownerOf(barcode.toStdString(), keyOf(exceptId));
  if (key == nullptr) return std::nullopt;
  return read(*box_, *key);
}

std::vector<ProductDB::CatalogueRow> ProductDB::getCatalogue(const QString& after, std::size_t max) const {
  const ProductIndex& idx = index();
  if (const std::string* err = idx.firstError()) throw RecordError(*err);
  enum { kName, kBarcode, kCategory, kStock, kAlert, kActive, kCount };
  static constexpr std::array<std::string_view, kCount> kNames = {"name",  "barcode",       "category",
                                                                  "stock", "minStockAlert", "isActive"};
  std::array<norv::ValueView, kCount> f;
  auto text = [](const norv::ValueView& v, const QString& def) {
    if (v.isNull()) return def;
    const auto t = v.text();
    return t ? QString::fromUtf8(t->data(), static_cast<qsizetype>(t->size())) : def;
  };
  static const QString kGeneral = QStringLiteral("General");
  std::vector<CatalogueRow> out;
  out.reserve(std::min(max, box_->length()));
  const std::optional<norv::Key> start = after.isEmpty() ? std::nullopt : std::optional<norv::Key>(keyOf(after));
  box_->forEachStoredAfter(start ? &*start : nullptr, [&](const norv::Key& key, const norv::StoredValue& stored) {
    if (out.size() >= max) return false;
    const norv::ValueView v = stored.view();
    if (v.isNull()) return true;
    std::optional<qint64> stock, alert;
    std::optional<bool> active;
    if (mapview::fields(v, kNames, f) && mapview::isText(f[kName]) && mapview::isText(f[kBarcode]) &&
        mapview::isText(f[kCategory]) && (stock = mapview::integer(f[kStock], 0)) &&
        (alert = mapview::integer(f[kAlert], 5)) && (active = mapview::boolean(f[kActive], true))) {
      out.push_back({idOf(key), text(f[kName], {}), text(f[kBarcode], {}), text(f[kCategory], kGeneral), *stock, *alert,
                     *active});
    } else {
      const Product p = Product::fromValue(stored.decode());
      out.push_back({idOf(key), p.name, p.barcode, p.category, p.stock, p.minStockAlert, p.isActive});
    }
    return true;
  });
  return out;
}

namespace {
// Whether saving `product` would give its barcode to a second product: the
// owner's key, or null. A record that already held the barcode under the same
// id keeps it (a catalogue from before the check may hold a barcode twice).
const norv::Key* takenBy(const ProductIndex& idx, const Product& product, const norv::Key& key, std::string& barcode) {
  if (product.barcode.isEmpty()) return nullptr;
  barcode = product.barcode.toStdString();
  if (const ProductMeta* mine = idx.meta(key); mine && mine->barcode == barcode) return nullptr;
  return idx.ownerOf(barcode, key);
}
}  // namespace

norv::Completion<> ProductDB::saveProduct(const Product& product) {
  const norv::Key key = keyOf(product.id);
  std::string barcode;
  if (const norv::Key* owner = takenBy(index(), product, key, barcode)) throw BarcodeTaken(read(*box_, *owner).name);
  auto done = box_->put(key, product.toMap());
  // The box holds the new value already; the index follows at once rather
  // than when the change event arrives.
  index_->refresh(key);
  return done;
}

void ProductDB::checkBarcodes(const std::vector<Product>& products) const {
  const ProductIndex& idx = index();
  std::unordered_map<std::string, const Product*> given;
  for (const Product& p : products) {
    const norv::Key key = keyOf(p.id);
    std::string barcode;
    if (const norv::Key* owner = takenBy(idx, p, key, barcode)) {
      // The owner may be one of the products given, moving to another barcode.
      bool moves = false;
      for (const Product& q : products)
        if (keyOf(q.id) == *owner) moves = q.barcode.toStdString() != barcode;
      if (!moves) throw BarcodeTaken(read(*box_, *owner).name);
    }
    if (!p.barcode.isEmpty()) {
      auto [it, fresh] = given.try_emplace(p.barcode.toStdString(), &p);
      if (!fresh && it->second->id != p.id) throw BarcodeTaken(it->second->name);
    }
  }
}

norv::Completion<> ProductDB::saveProducts(const std::vector<Product>& products) {
  checkBarcodes(products);
  std::vector<std::pair<norv::Key, norv::Value>> entries;
  std::vector<norv::Key> keys;
  entries.reserve(products.size());
  keys.reserve(products.size());
  for (const Product& p : products) {
    norv::Key key = keyOf(p.id);
    keys.push_back(key);
    entries.emplace_back(std::move(key), norv::Value(p.toMap()));
  }
  auto done = box_->putAll(std::move(entries));
  for (const norv::Key& key : keys) index_->refresh(key);
  return done;
}

norv::Completion<> ProductDB::removeProducts(const std::vector<QString>& ids) {
  std::vector<norv::Key> keys;
  keys.reserve(ids.size());
  for (const QString& id : ids) keys.push_back(keyOf(id));
  auto done = box_->deleteAll(keys);
  for (const norv::Key& key : keys) index_->refresh(key);
  return done;
}

norv::Completion<> ProductDB::moveCategory(const QString& from, const QString& to) {
  std::vector<Product> moved;
  for (const CatalogueRow& row : getCatalogue()) {
    if (row.category != from) continue;
    auto p = getProduct(row.id);
    if (!p) continue;
    p->category = to;
    p->updatedAt = Clock::now();
    moved.push_back(std::move(*p));
  }
  if (moved.empty()) {
    norv::Completion<> nothing;
    nothing.complete();
    return nothing;
  }
  return saveProducts(moved);
}

norv::Completion<> ProductDB::setActive(const QString& id, bool active) {
  auto stored = getProduct(id);
  if (!stored) {
    norv::Completion<> nothing;
    nothing.complete();
    return nothing;
  }
  stored->isActive = active;
  stored->updatedAt = Clock::now();
  return saveProduct(*stored);
}

norv::Completion<> ProductDB::incrementUsage(const QString& id) {
  auto stored = getProduct(id);
  if (!stored) {
    norv::Completion<> nothing;
    nothing.complete();
    return nothing;
  }
  return saveProduct(stored->incrementUsage());
}
