#include "db/bill.h"

#include <set>
#include <string>

#include "db/box_index.h"
#include "models/record_error.h"

// The bills ordered by createdAt, with their totals. Bills are decoded once,
// when the index is built or when their key changes; a page is decoded again
// from the box when asked for.
class BillIndex : public BoxIndex<BillSummary> {
 public:
  using BoxIndex::BoxIndex;

  void throwIfAnyUnreadable() const {
    if (const std::string* err = firstError()) throw RecordError(*err);
  }

  // Keys from the newest bill on, skipping `skip`, at most `count`.
  std::vector<norv::Key> newest(std::size_t skip, std::size_t count) const {
    std::vector<norv::Key> out;
    if (skip >= order_.size()) return out;
    auto it = order_.rbegin();
    std::advance(it, static_cast<std::ptrdiff_t>(skip));
    for (; it != order_.rend() && out.size() < count; ++it) out.push_back((*it)->first);
    return out;
  }

  const std::vector<BillSummary>& summaries() {
    if (!snapshotValid_) {
      snapshot_.clear();
      snapshot_.reserve(order_.size());
      for (const Node* n : order_) snapshot_.push_back(n->second);
      snapshotValid_ = true;
    }
    return snapshot_;
  }

 protected:
  std::optional<BillSummary> read(const norv::Value& value) override {
    const BillModel::Totals t = BillModel::totalsOf(value);
    BillSummary s;
    s.createdAtMicros = t.createdAtMicros;
    s.subtotal = t.subtotal;
    s.totalTax = t.totalTax;
    s.totalDiscount = t.totalDiscount;
    return s;
  }
  void added(const Node& node) override {
    snapshotValid_ = false;
    order_.insert(&node);
  }
  void removed(const Node& node) override {
    snapshotValid_ = false;
    order_.erase(&node);
  }

 private:
  struct ByTime {
    bool operator()(const Node* a, const Node* b) const {
      if (a->second.createdAtMicros != b->second.createdAtMicros)
        return a->second.createdAtMicros < b->second.createdAtMicros;
      return a->first < b->first;
    }
  };
  std::set<const Node*, ByTime> order_;
  std::vector<BillSummary> snapshot_;
  bool snapshotValid_ = false;
};

BillDB::BillDB(std::shared_ptr<norv::Box> box)
    : box_(std::move(box)), index_(std::make_shared<BillIndex>(box_)) {}

BillIndex& BillDB::index() const {
  index_->ensureBuilt();
  return *index_;
}

bool BillDB::warmUp(std::chrono::microseconds budget) { return index_->buildSome(budget); }

norv::Completion<> BillDB::saveBill(const BillModel& bill) {
  const norv::Key key(bill.id.toStdString());
  auto done = box_->put(key, bill.toMap());
  // The box holds the new bill already; the index follows at once rather than
  // when the change event arrives.
  index_->refresh(key);
  return done;
}

std::vector<BillModel> BillDB::getPaginatedBills(int page, int pageSize) const {
  BillIndex& idx = index();
  idx.throwIfAnyUnreadable();
  std::vector<BillModel> out;
  if (page < 1 || pageSize < 1) return out;
  const std::size_t skip = static_cast<std::size_t>(pageSize) * static_cast<std::size_t>(page - 1);
  for (const norv::Key& key : idx.newest(skip, static_cast<std::size_t>(pageSize))) {
    const auto v = box_->find(key);
    if (!v) throw RecordError("Bill vanished from the box");
    out.push_back(BillModel::fromValue(*v));
  }
  return out;
}

qint64 BillDB::totalCount() const { return static_cast<qint64>(box_->length()); }

const std::vector<BillSummary>& BillDB::summaries() const {
  BillIndex& idx = index();
  idx.throwIfAnyUnreadable();
  return idx.summaries();
}

std::vector<BillModel> BillDB::allBills() const {
  std::vector<BillModel> out;
  out.reserve(box_->length());
  box_->forEach([&](const norv::Key&, const norv::Value& value) {
    out.push_back(BillModel::fromValue(value));
  });
  return out;
}
