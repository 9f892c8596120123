#include "db/bill.h"

#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "models/record_error.h"

namespace {

// The bills of one box ordered by createdAt, with their totals. Bills are
// decoded once, when the index is built or when their key changes; a page is
// decoded again from the box when asked for.
class BillIndex {
 public:
  explicit BillIndex(const std::shared_ptr<norv::Box>& box) : box_(box), raw_(box.get()) {
    box->forEach([this](const norv::Key& key, const norv::Value& value) { insert(key, value); });
    sub_ = box->watch([this](const norv::BoxEvent& e) { refresh(e.key); },
                      [this] { closed_ = true; });
  }

  bool serves(const std::shared_ptr<norv::Box>& box) const {
    return !closed_ && raw_ == box.get() && !box_.expired();
  }

  bool gone() const { return closed_ || box_.expired(); }

  void refresh(const norv::Key& key) {
    erase(key);
    if (auto box = box_.lock()) {
      if (const norv::Value* v = box->find(key)) insert(key, *v);
    }
  }

  void throwIfAnyUnreadable() const {
    if (!bad_.empty()) throw RecordError(bad_.begin()->second);
  }

  // Keys from the newest bill on, skipping `skip`, at most `count`.
  std::vector<norv::Key> newest(std::size_t skip, std::size_t count) const {
    std::vector<norv::Key> out;
    if (skip >= order_.size()) return out;
    auto it = order_.rbegin();
    std::advance(it, static_cast<std::ptrdiff_t>(skip));
    for (; it != order_.rend() && out.size() < count; ++it) out.push_back(it->node->first);
    return out;
  }

  const std::vector<BillSummary>& summaries() {
    if (!snapshotValid_) {
      snapshot_.clear();
      snapshot_.reserve(order_.size());
      for (const auto& o : order_) snapshot_.push_back(o.node->second);
      snapshotValid_ = true;
    }
    return snapshot_;
  }

 private:
  using Node = std::pair<const norv::Key, BillSummary>;
  struct Ordered {
    const Node* node;
  };
  struct ByTime {
    bool operator()(const Ordered& a, const Ordered& b) const {
      if (a.node->second.createdAtMicros != b.node->second.createdAtMicros)
        return a.node->second.createdAtMicros < b.node->second.createdAtMicros;
      return a.node->first < b.node->first;
    }
  };

  void insert(const norv::Key& key, const norv::Value& value) {
    snapshotValid_ = false;
    try {
      const BillModel::Totals t = BillModel::totalsOf(value);
      BillSummary s;
      s.createdAtMicros = t.createdAtMicros;
      s.subtotal = t.subtotal;
      s.totalTax = t.totalTax;
      s.totalDiscount = t.totalDiscount;
      auto [it, inserted] = byKey_.emplace(key, s);
      (void)inserted;
      order_.insert(Ordered{&*it});
    } catch (const std::exception& e) {
      bad_.emplace(key, e.what());
    }
  }

  void erase(const norv::Key& key) {
    snapshotValid_ = false;
    bad_.erase(key);
    auto it = byKey_.find(key);
    if (it == byKey_.end()) return;
    order_.erase(Ordered{&*it});
    byKey_.erase(it);
  }

  std::weak_ptr<norv::Box> box_;
  const norv::Box* raw_;
  bool closed_ = false;
  std::map<norv::Key, BillSummary> byKey_;
  std::set<Ordered, ByTime> order_;
  std::map<norv::Key, std::string> bad_;
  std::vector<BillSummary> snapshot_;
  bool snapshotValid_ = false;
  norv::Subscription sub_;
};

std::map<const norv::Box*, std::unique_ptr<BillIndex>>& indexes() {
  static std::map<const norv::Box*, std::unique_ptr<BillIndex>> all;
  return all;
}

BillIndex& indexFor(const std::shared_ptr<norv::Box>& box) {
  auto& all = indexes();
  // Drop the indexes of boxes that have gone (closed or freed).
  for (auto it = all.begin(); it != all.end();) {
    if (it->first != box.get() && it->second->gone()) {
      it = all.erase(it);
    } else {
      ++it;
    }
  }
  auto& slot = all[box.get()];
  if (!slot || !slot->serves(box)) {
    slot.reset();
    slot = std::make_unique<BillIndex>(box);
  }
  return *slot;
}

}  // namespace

BillDB::BillDB(std::shared_ptr<norv::Box> box) : box_(std::move(box)) {}

norv::Completion<> BillDB::saveBill(const BillModel& bill) {
  const norv::Key key(bill.id.toStdString());
  auto done = box_->put(key, bill.toMap());
  // The box holds the new bill already; the index follows at once rather than
  // when the change event arrives.
  auto& all = indexes();
  auto it = all.find(box_.get());
  if (it != all.end() && it->second->serves(box_)) it->second->refresh(key);
  return done;
}

std::vector<BillModel> BillDB::getPaginatedBills(int page, int pageSize) const {
  BillIndex& index = indexFor(box_);
  index.throwIfAnyUnreadable();
  std::vector<BillModel> out;
  if (page < 1 || pageSize < 1) return out;
  const std::size_t skip = static_cast<std::size_t>(pageSize) * static_cast<std::size_t>(page - 1);
  for (const norv::Key& key : index.newest(skip, static_cast<std::size_t>(pageSize))) {
    const norv::Value* v = box_->find(key);
    if (v == nullptr) throw RecordError("Bill vanished from the box");
    out.push_back(BillModel::fromValue(*v));
  }
  return out;
}

qint64 BillDB::totalCount() const { return static_cast<qint64>(box_->length()); }

const std::vector<BillSummary>& BillDB::summaries() const {
  BillIndex& index = indexFor(box_);
  index.throwIfAnyUnreadable();
  return index.summaries();
}

std::vector<BillModel> BillDB::allBills() const {
  std::vector<BillModel> out;
  out.reserve(box_->length());
  box_->forEach([&](const norv::Key&, const norv::Value& value) {
    out.push_back(BillModel::fromValue(value));
  });
  return out;
}
