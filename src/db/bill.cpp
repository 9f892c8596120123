#include "db/bill.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdint>
#include <utility>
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
    for (std::size_t i = last; i > first; --i) out.push_back(*keys_[i - 1]);
    return out;
  }

  const std::vector<BillSummary>& summaries() const { return summaries_; }

 protected:
  std::optional<BillSummary> read(const norv::Value& value) override { return summaryOf(BillModel::totalsOf(value)); }
  bool readInPlace(const norv::ValueView& value, std::optional<BillSummary>& meta) override {
    const auto t = BillModel::totalsInPlace(value);
    if (!t) return false;
    meta = summaryOf(*t);
    return true;
  }
  static BillSummary summaryOf(const BillModel::Totals& t) {
    BillSummary s;
    s.createdAtMicros = t.createdAtMicros;
    s.figures = t.figures;
    return s;
  }
  void added(const Node& node) override {
    // The walk meets bills in key order, not time order: they are collected
    // and sorted once it has ended, rather than each inserted in the middle.
    if (!ready_) {
      if (!walkOver_) {
        if (pending_.empty()) pending_.reserve(box().length());
        pending_.push_back({node.second, &node.first});
        return;
      }
      ready_ = runFinish(kNoDeadline);  // a change while the sort runs: finish it now
    }
    const std::size_t at = position(node);
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(at), &node.first);
    summaries_.insert(summaries_.begin() + static_cast<std::ptrdiff_t>(at), node.second);
  }
  void removed(const Node& node) override {
    if (!ready_) {
      // The bill may still wait among those collected: put them in order now.
      runFinish(kNoDeadline);
      ready_ = walkOver_;
    }
    const std::size_t at = position(node);
    if (at < keys_.size() && keys_[at] == &node.first) {
      keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(at));
      summaries_.erase(summaries_.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  bool finishSome(std::chrono::steady_clock::time_point until) override {
    walkOver_ = true;
    ready_ = runFinish(until);
    return ready_;
  }

 private:
  static constexpr auto kNoDeadline = std::chrono::steady_clock::time_point::max();

  // Sorting the collected bills into keys_/summaries_, a chunk at a time:
  // (1) each bill's time and place, (2) a stable radix sort by time, sixteen
  // bits at a pass (the walk met the bills in key order, so equal times stay
  // in key order), (3) equal times that came in by change events put in key
  // order, (4) a merge with what is already in order. Every stage can stop
  // after a chunk and go on at the next call.
  struct Entry {
    std::uint64_t time;  // the time with its sign bit flipped, so negatives sort first
    std::uint32_t at;    // index into pending_
  };
  struct Finish {
    int stage = 0;
    std::size_t pos = 0;  // the next entry of the stage
    int shift = 0;        // the radix pass
    bool counted = false;
    std::vector<Entry> order, spare;
    std::vector<std::uint32_t> count;
    std::size_t oldPos = 0;  // the merge's place in keys_
    std::vector<const norv::Key*> keys;
    std::vector<BillSummary> summaries;
  };
  static constexpr std::size_t kChunk = 4096;

  // True once everything collected is in keys_/summaries_.
  bool runFinish(std::chrono::steady_clock::time_point until) {
    if (pending_.empty() && !finish_) return true;
    if (!finish_) finish_ = std::make_unique<Finish>();
    Finish& f = *finish_;
    const std::size_t n = pending_.size();
    auto timeUp = [&] { return until != kNoDeadline && std::chrono::steady_clock::now() >= until; };
    for (;;) {
      if (f.stage == 0) {  // (1)
        // Memory is filled in order, a chunk at a time: touching a fresh page
        // costs a fault, and the radix passes write all over the spare array.
        if (f.order.empty()) {
          f.order.reserve(n);
          f.spare.reserve(n);
        }
        const std::size_t end = std::min(n, f.pos + kChunk);
        for (; f.pos < end; ++f.pos) {
          const auto t = static_cast<std::uint64_t>(pending_[f.pos].summary.createdAtMicros);
          f.order.push_back({t ^ (std::uint64_t{1} << 63), static_cast<std::uint32_t>(f.pos)});
          f.spare.push_back({});
        }
        if (f.pos == n) {
          f.stage = 1;
          f.pos = 0;
          f.count.assign(std::size_t{1} << 16, 0);
        }
      } else if (f.stage == 1) {  // (2)
        const auto digit = [&](const Entry& e) { return (e.time >> f.shift) & 0xFFFF; };
        if (!f.counted) {
          const std::size_t end = std::min(n, f.pos + kChunk);
          for (; f.pos < end; ++f.pos) ++f.count[digit(f.order[f.pos])];
          if (f.pos == n) {
            f.pos = 0;
            f.counted = true;
            if (f.count[digit(f.order.front())] == n) {
              nextPass(f);  // every entry has the same digit here
            } else {
              std::uint32_t sum = 0;
              for (std::uint32_t& c : f.count) sum += std::exchange(c, sum);
            }
          }
        } else {
          const std::size_t end = std::min(n, f.pos + kChunk);
          for (; f.pos < end; ++f.pos) f.spare[f.count[digit(f.order[f.pos])]++] = f.order[f.pos];
          if (f.pos == n) {
            f.order.swap(f.spare);
            nextPass(f);
          }
        }
      } else if (f.stage == 2) {  // (3)
        const std::size_t end = std::min(n, f.pos + kChunk);
        while (f.pos < end) {
          std::size_t j = f.pos + 1;
          while (j < n && f.order[j].time == f.order[f.pos].time) ++j;
          if (j - f.pos > 1) {
            std::sort(f.order.begin() + static_cast<std::ptrdiff_t>(f.pos),
                      f.order.begin() + static_cast<std::ptrdiff_t>(j),
                      [this](const Entry& a, const Entry& b) { return *pending_[a.at].key < *pending_[b.at].key; });
          }
          f.pos = j;
        }
        if (f.pos == n) {
          f.stage = 3;
          f.pos = 0;
          f.spare = {};
          f.keys.reserve(keys_.size() + n);
          f.summaries.reserve(keys_.size() + n);
        }
      } else if (f.stage == 3) {  // (4)
        const std::size_t end = std::min(n, f.pos + kChunk);
        for (; f.pos < end; ++f.pos) {
          Pending& p = pending_[f.order[f.pos].at];
          while (f.oldPos < keys_.size() && before(f.oldPos, p.summary.createdAtMicros, *p.key)) {
            f.keys.push_back(keys_[f.oldPos]);
            f.summaries.push_back(summaries_[f.oldPos]);
            ++f.oldPos;
          }
          f.keys.push_back(p.key);
          f.summaries.push_back(p.summary);
        }
        if (f.pos == n) {
          for (; f.oldPos < keys_.size(); ++f.oldPos) {
            f.keys.push_back(keys_[f.oldPos]);
            f.summaries.push_back(summaries_[f.oldPos]);
          }
          keys_ = std::move(f.keys);
          summaries_ = std::move(f.summaries);
          pending_ = {};
          finish_.reset();
          return true;
        }
      }
      if (timeUp()) return false;
    }
  }

  static void nextPass(Finish& f) {
    f.pos = 0;
    f.counted = false;
    f.shift += 16;
    std::fill(f.count.begin(), f.count.end(), 0);
    if (f.shift == 64) {
      f.stage = 2;
      f.count = {};
    }
  }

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
    return *keys_[i] < key;
  }

  // Keys are those of the index's own nodes, which stay where they are
  // until erased (and leave keys_ first).
  struct Pending {
    BillSummary summary;
    const norv::Key* key;
  };
  std::vector<const norv::Key*> keys_;
  std::vector<BillSummary> summaries_;
  std::vector<Pending> pending_;    // read by the walk, not yet in order
  std::unique_ptr<Finish> finish_;  // the sort of pending_, when under way
  bool walkOver_ = false;           // the walk over the box has ended
  bool ready_ = false;              // and keys_/summaries_ hold every bill
};

BillDB::BillDB(std::shared_ptr<norv::Box> box) : box_(std::move(box)), index_(std::make_shared<BillIndex>(box_)) {}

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
  box_->forEach([&](const norv::Key&, const norv::Value& value) { out.push_back(BillModel::fromValue(value)); });
  return out;
}

std::vector<BillModel> BillDB::returnsOf(const QString& billId) const {
  const std::string id = billId.toStdString();
  std::vector<BillModel> out;
  box_->forEachStoredAfter(nullptr, [&](const norv::Key&, const norv::StoredValue& stored) {
    bool match = false;
    const bool plain = stored.view().forEachEntry([&](const norv::ValueView& key, const norv::ValueView& value) {
      if (key.text() == std::string_view("returnOf")) match = value.text() == std::string_view(id);
      return true;
    });
    if (plain && !match) return true;
    BillModel bill = BillModel::fromValue(stored.decode());
    if (bill.returnOf == billId) out.push_back(std::move(bill));
    return true;
  });
  std::stable_sort(out.begin(), out.end(), [](const BillModel& a, const BillModel& b) {
    if (a.createdAtMicros != b.createdAtMicros) return a.createdAtMicros < b.createdAtMicros;
    return a.billNo < b.billNo;
  });
  return out;
}
