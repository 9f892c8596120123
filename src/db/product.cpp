#include "db/product.h"

#include <array>
#include <set>
#include <string_view>
#include <string>
#include <unordered_map>

#include "db/box_index.h"
#include "models/map_read.h"
#include "models/map_view.h"

struct ProductMeta {
  std::string barcode;
  qint64 usage = 0;
};

// The barcode and usage count of every readable product. Records are decoded
// again from the box when asked for, so the index stays small; it only
// answers "which key" quickly.
class ProductIndex : public BoxIndex<ProductMeta> {
 public:
  using BoxIndex::BoxIndex;

  const norv::Key* firstWithBarcode(const std::string& barcode) const {
    auto it = byBarcode_.find(barcode);
    if (it == byBarcode_.end() || it->second.empty()) return nullptr;
    return &(*it->second.begin())->first;
  }

  template <class Fn>
  void forTopUsage(std::size_t n, Fn fn) const {
    for (auto it = byUsage_.begin(); it != byUsage_.end() && n > 0; ++it, --n) fn((*it)->first);
  }

 protected:
  std::optional<ProductMeta> read(const norv::Value& value) override {
    if (value.isNull()) return std::nullopt;  // a null record is no product
    Product::IndexFields f = Product::indexFields(value);
    return ProductMeta{std::move(f.barcode), f.usageCount};
  }
  bool readInPlace(const norv::ValueView& value, std::optional<ProductMeta>& meta) override {
    if (value.isNull()) return true;  // a null record is no product
    auto f = Product::indexFieldsInPlace(value);
    if (!f) return false;
    meta = ProductMeta{std::move(f->barcode), f->usageCount};
    return true;
  }
  void added(const Node& node) override {
    if (byBarcode_.empty()) byBarcode_.reserve(box().length());  // no rehash during the build
    byBarcode_[node.second.barcode].insert(&node);
    byUsage_.insert(&node);
  }
  void removed(const Node& node) override {
    auto b = byBarcode_.find(node.second.barcode);
    if (b != byBarcode_.end()) {
      b->second.erase(&node);
      if (b->second.empty()) byBarcode_.erase(b);
    }
    byUsage_.erase(&node);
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
  static constexpr std::array<std::string_view, 2> kNames = {"name", "barcode"};
  std::array<norv::ValueView, 2> f;
  auto text = [](const norv::ValueView& v) {
    const auto t = v.text();
    return t ? QString::fromUtf8(t->data(), static_cast<qsizetype>(t->size())) : QString();
  };
  std::vector<Listed> out;
  out.reserve(box_->length());
  box_->forEachStoredAfter(nullptr, [&](const norv::Key& key, const norv::StoredValue& stored) {
    const norv::ValueView v = stored.view();
    if (v.isNull()) return true;
    if (mapview::fields(v, kNames, f) && mapview::isText(f[0]) && mapview::isText(f[1])) {
      out.push_back({idOf(key), text(f[0]), text(f[1])});
    } else {
      const Product p = Product::fromValue(stored.decode());
      out.push_back({idOf(key), p.name, p.barcode});
    }
    return true;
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

norv::Completion<> ProductDB::saveProduct(const Product& product) {
  const norv::Key key = keyOf(product.id);
  auto done = box_->put(key, product.toMap());
  // The box holds the new value already; the index follows at once rather
  // than when the change event arrives.
  index_->refresh(key);
  return done;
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
