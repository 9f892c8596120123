#include "db/product.h"

#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "db/dbs.h"
#include "models/map_read.h"

namespace {

// What ProductDB keeps of the products box: the barcode and usage count of
// every readable record, and the reading error of every unreadable one.
// Records are decoded again from the box when asked for, so the index stays
// small; it only answers "which key" quickly.
class ProductIndex {
 public:
  explicit ProductIndex(const std::shared_ptr<norv::Box>& box) : box_(box), raw_(box.get()) {
    box->forEach([this](const norv::Key& key, const norv::Value& value) { insert(key, value); });
    sub_ = box->watch([this](const norv::BoxEvent& e) { refresh(e.key); },
                      [this] { closed_ = true; });
  }

  bool serves(const std::shared_ptr<norv::Box>& box) const {
    return !closed_ && raw_ == box.get() && !box_.expired();
  }

  // Takes in the box's current value of key (idempotent).
  void refresh(const norv::Key& key) {
    erase(key);
    if (auto box = box_.lock()) {
      if (const norv::Value* v = box->find(key)) insert(key, *v);
    }
  }

  // The first unreadable record at or before key in key order (any when
  // key is null), or null.
  const std::string* firstErrorBefore(const norv::Key* key) const {
    if (bad_.empty()) return nullptr;
    auto it = bad_.begin();
    if (key != nullptr && !(it->first < *key)) return nullptr;
    return &it->second;
  }

  const norv::Key* firstWithBarcode(const std::string& barcode) const {
    auto it = byBarcode_.find(barcode);
    if (it == byBarcode_.end() || it->second.empty()) return nullptr;
    return &(*it->second.begin())->first;
  }

  template <class Fn>
  void forTopUsage(std::size_t n, Fn fn) const {
    for (auto it = byUsage_.begin(); it != byUsage_.end() && n > 0; ++it, --n) fn(it->node->first);
  }

 private:
  struct Meta {
    std::string barcode;
    qint64 usage = 0;
  };
  using Node = std::pair<const norv::Key, Meta>;
  // Orders map nodes by their key; the nodes stay where they are until erased.
  struct ByKey {
    bool operator()(const Node* a, const Node* b) const { return a->first < b->first; }
  };
  struct Usage {
    const Node* node;
  };
  // Highest count first, equal counts in key order.
  struct ByUsage {
    bool operator()(const Usage& a, const Usage& b) const {
      if (a.node->second.usage != b.node->second.usage)
        return a.node->second.usage > b.node->second.usage;
      return a.node->first < b.node->first;
    }
  };

  void insert(const norv::Key& key, const norv::Value& value) {
    if (value.isNull()) return;  // a null record is no product
    try {
      Product::IndexFields f = Product::indexFields(value);
      auto [it, inserted] = meta_.emplace(key, Meta{std::move(f.barcode), f.usageCount});
      (void)inserted;
      const Node* node = &*it;
      byBarcode_[node->second.barcode].insert(node);
      byUsage_.insert(Usage{node});
    } catch (const std::exception& e) {
      bad_.emplace(key, e.what());
    }
  }

  void erase(const norv::Key& key) {
    bad_.erase(key);
    auto it = meta_.find(key);
    if (it == meta_.end()) return;
    const Node* node = &*it;
    auto b = byBarcode_.find(node->second.barcode);
    if (b != byBarcode_.end()) {
      b->second.erase(node);
      if (b->second.empty()) byBarcode_.erase(b);
    }
    byUsage_.erase(Usage{node});
    meta_.erase(it);
  }

  std::weak_ptr<norv::Box> box_;
  const norv::Box* raw_;
  bool closed_ = false;
  std::map<norv::Key, Meta> meta_;
  std::unordered_map<std::string, std::set<const Node*, ByKey>> byBarcode_;
  std::set<Usage, ByUsage> byUsage_;
  std::map<norv::Key, std::string> bad_;
  norv::Subscription sub_;
};

std::unique_ptr<ProductIndex>& indexSlot() {
  static std::unique_ptr<ProductIndex> index;
  return index;
}

ProductIndex& indexFor(const std::shared_ptr<norv::Box>& box) {
  auto& slot = indexSlot();
  if (!slot || !slot->serves(box)) {
    slot.reset();
    slot = std::make_unique<ProductIndex>(box);
  }
  return *slot;
}

Product read(const norv::Box& box, const norv::Key& key) {
  const norv::Value* v = box.find(key);
  if (v == nullptr) throw RecordError("Product vanished from the box");
  return Product::fromValue(*v);
}

norv::Key keyOf(const QString& id) { return norv::Key(id.toStdString()); }

}  // namespace

std::vector<Product> ProductDB::getAllProducts() {
  auto box = DB::products();
  const ProductIndex& index = indexFor(box);
  if (const std::string* err = index.firstErrorBefore(nullptr)) throw RecordError(*err);
  std::vector<Product> out;
  out.reserve(box->length());
  box->forEach([&](const norv::Key&, const norv::Value& value) {
    if (!value.isNull()) out.push_back(Product::fromValue(value));
  });
  return out;
}

std::optional<Product> ProductDB::getProduct(const QString& id) {
  auto box = DB::products();
  const norv::Value* v = box->find(keyOf(id));
  if (v == nullptr || v->isNull()) return std::nullopt;
  return Product::fromValue(*v);
}

std::optional<Product> ProductDB::findByBarcode(const QString& barcode) {
  auto box = DB::products();
  const ProductIndex& index = indexFor(box);
  const norv::Key* key = index.firstWithBarcode(barcode.toStdString());
  if (const std::string* err = index.firstErrorBefore(key)) throw RecordError(*err);
  if (key == nullptr) return std::nullopt;
  return read(*box, *key);
}

std::vector<Product> ProductDB::getMostUsedProducts() {
  auto box = DB::products();
  const ProductIndex& index = indexFor(box);
  if (const std::string* err = index.firstErrorBefore(nullptr)) throw RecordError(*err);
  std::vector<Product> out;
  out.reserve(10);
  index.forTopUsage(10, [&](const norv::Key& key) { out.push_back(read(*box, key)); });
  return out;
}

norv::Completion<> ProductDB::saveProduct(const Product& product) {
  auto box = DB::products();
  const norv::Key key = keyOf(product.id);
  auto done = box->put(key, product.toMap());
  // The box holds the new value already; the index follows at once rather
  // than when the change event arrives.
  if (indexSlot() && indexSlot()->serves(box)) indexSlot()->refresh(key);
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
