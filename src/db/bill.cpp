#include "db/bill.h"

#include <algorithm>
#include <string>

#include "db/box_index.h"
#include "models/record_error.h"

// The bills ordered by createdAt (equal times in key order), with their
// totals, in two parallel vectors: the summaries are handed to the reports
// as they are, and a page of any number is found by its position. New bills
// come at the end, where inserting costs nothing; a bill whose time falls in
// the middle moves the later entries along. Bills are decoded once, when the
// index is built or when their key changes; a page is decoded again from the
// box when asked for.
class BillIndex : public BoxIndex<BillSummary> {
 public:
  using BoxIndex::BoxIndex;

  void throwIfAnyUnreadable() const {
    if (const std::string* err = firstError()) throw RecordError(*err);
  }

  // Keys from the newest bill on, skipping `skip`, at most `count`.
  std::vector<norv::Key> newest(std::size_t skip, std::size_t count) const {
    std::vector<norv::Key> out;
    const std::size_t n = keys_.size();
    if (skip >= n) return out;
    const std::size_t last = n - skip;  // one past the newest wanted
    const std::size_t first = last > count ? last - count : 0;
    out.reserve(last - first);
    for (std::size_t i = last; i > first; --i) out.push_back(keys_[i - 1]);
    return out;
  }

  const std::vector<BillSummary>& summaries() const { return summaries_; }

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
    // The walk meets bills in key order, not time order: collect them and
    // sort once when it ends, rather than inserting each in the middle.
    if (!walkDone_) {
      pending_.push_back({node.second, node.first});
      return;
    }
    const std::size_t at = position(node);
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(at), node.first);
    summaries_.insert(summaries_.begin() + static_cast<std::ptrdiff_t>(at), node.second);
  }
  void removed(const Node& node) override {
    settle();
    const std::size_t at = position(node);
    if (at < keys_.size() && keys_[at] == node.first) {
      keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(at));
      summaries_.erase(summaries_.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  void walkEnded() override {
    settle();
    walkDone_ = true;
  }

 private:
  // Where (time, key) of the node is, or goes, in the sorted vectors.
  std::size_t position(const Node& node) const {
    const qint64 t = node.second.createdAtMicros;
    // Most bills are the newest: look at the end first.
    const std::size_t n = keys_.size();
    if (n == 0 || before(n - 1, t, node.first)) return n;
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (before(mid, t, node.first)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
  // Entry i sorts before (t, key).
  bool before(std::size_t i, qint64 t, const norv::Key& key) const {
    const qint64 ti = summaries_[i].createdAtMicros;
    if (ti != t) return ti < t;
    return keys_[i] < key;
  }

  // Sorts the bills collected by the walk into the ordered vectors.
  void settle() {
    if (pending_.empty()) return;
    auto earlier = [](const Pending& a, const Pending& b) {
      if (a.summary.createdAtMicros != b.summary.createdAtMicros)
        return a.summary.createdAtMicros < b.summary.createdAtMicros;
      return a.key < b.key;
    };
    std::sort(pending_.begin(), pending_.end(), earlier);
    std::vector<norv::Key> keys;
    std::vector<BillSummary> summaries;
    keys.reserve(keys_.size() + pending_.size());
    summaries.reserve(keys.capacity());
    std::size_t i = 0;
    for (Pending& p : pending_) {
      while (i < keys_.size() && before(i, p.summary.createdAtMicros, p.key)) {
        keys.push_back(std::move(keys_[i]));
        summaries.push_back(summaries_[i]);
        ++i;
      }
      keys.push_back(std::move(p.key));
      summaries.push_back(p.summary);
    }
    for (; i < keys_.size(); ++i) {
      keys.push_back(std::move(keys_[i]));
      summaries.push_back(summaries_[i]);
    }
    keys_ = std::move(keys);
    summaries_ = std::move(summaries);
    pending_ = {};
  }

  struct Pending {
    BillSummary summary;
    norv::Key key;
  };
  std::vector<norv::Key> keys_;
  std::vector<BillSummary> summaries_;
  std::vector<Pending> pending_;  // read by the walk, not yet in order
  bool walkDone_ = false;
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
