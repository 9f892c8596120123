#include "db/bill.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdint>
#include <cstring>
#include <utility>
#include <string>

#include "db/box_index.h"
#include "db/key_table.h"
#include "models/record_error.h"

// The bills ordered by createdAt (equal times in key order), with their
// totals, in two parallel vectors: the summaries are handed to the reports
// as they are, and a page of any number is found by its position. Keys are
// held once, in a KeyTable, and the order holds their 4-byte ids. New bills
// come at the end, where inserting costs nothing; a bill whose time falls in
// the middle moves the later entries along. Bills are decoded once, when the
// index is built or when their key changes; a page is decoded again from the
// box when asked for.
//
// About 60 bytes a bill with keys of 26 characters: 39 in the KeyTable, and
// 16 + 4 in the order. While the index is built, the bills collected by the
// walk take those 20 bytes, and sorting them 20 more for a while.
class BillIndex : public BoxIndexBase<BillSummary> {
 public:
  using BoxIndexBase::BoxIndexBase;

  void throwIfAnyUnreadable() const {
    if (const std::string* err = firstError()) throw RecordError(*err);
  }

  // Keys from the newest bill on, skipping `skip`, at most `count`.
  std::vector<norv::Key> newest(std::size_t skip, std::size_t count) const {
    std::vector<norv::Key> out;
    const std::size_t n = ids_.size();
    if (skip >= n) return out;
    const std::size_t last = n - skip;  // one past the newest wanted
    const std::size_t first = last > count ? last - count : 0;
    out.reserve(last - first);
    for (std::size_t i = last; i > first; --i) out.push_back(keys_.key(ids_[i - 1]));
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
  static BillSummary summaryOf(const BillModel::Totals& t) { return BillSummary{t.createdAtMicros, t.figures.total}; }

  void reserve(std::size_t records) override {
    keys_.reserve(records);
    // Sales made while the index is built come on top. The pages of room
    // left over are never touched, so they stay out of resident memory.
    const std::size_t room = records + records / 8 + 64;
    pendingSummaries_.reserve(room);
    pendingIds_.reserve(room);
  }
  void store(const norv::Key& key, BillSummary&& summary) override {
    const auto [id, added] = keys_.add(key);
    if (!added) unplace(id);
    place(id, summary);
  }
  void drop(const norv::Key& key) override {
    const std::uint32_t id = keys_.find(key);
    if (id == KeyTable::kNone) return;
    unplace(id);
    keys_.erase(id);
  }

  // The saved index: the count of bills, then each bill in order, its time
  // (8 bytes), its total (the 8 bytes of a double) and its key (a byte of its
  // kind, then the integer in 4 bytes or a byte of length and the text).
  std::string savedSuffix() const override { return ".bills1"; }
  void writeSaved(std::string& out) const override {
    out.reserve(out.size() + 8 + ids_.size() * 48);
    putLe(out, ids_.size(), 8);
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      putLe(out, static_cast<std::uint64_t>(summaries_[i].createdAtMicros), 8);
      std::uint64_t amount;
      std::memcpy(&amount, &summaries_[i].amount, 8);
      putLe(out, amount, 8);
      const KeyTable::KeyView key = keys_.view(ids_[i]);
      if (key.isInt) {
        out.push_back(0);
        putLe(out, static_cast<std::uint64_t>(key.integer), 4);
      } else {
        out.push_back(1);
        out.push_back(static_cast<char>(key.text.size()));
        out.append(key.text);
      }
    }
  }
  bool readSaved(const char*& at, const char* end) override {
    if (savedCount_ < 0) {
      if (end - at < 8) return true;
      const std::uint64_t n = getLe(at, 8);
      if (n >= KeyTable::kNone) return false;
      at += 8;
      savedCount_ = static_cast<qint64>(n);
      summaries_.reserve(static_cast<std::size_t>(n) + static_cast<std::size_t>(n) / 8 + 64);
      ids_.reserve(static_cast<std::size_t>(n) + static_cast<std::size_t>(n) / 8 + 64);
    }
    while (end - at >= 18) {
      const char* p = at + 16;
      std::size_t keyBytes = 5;
      if (p[0] == 1) {
        keyBytes = 2 + static_cast<std::uint8_t>(p[1]);
      } else if (p[0] != 0) {
        return false;
      }
      if (static_cast<std::size_t>(end - at) < 16 + keyBytes) break;
      if (static_cast<qint64>(ids_.size()) >= savedCount_) return false;
      BillSummary summary;
      summary.createdAtMicros = static_cast<qint64>(getLe(at, 8));
      const std::uint64_t amount = getLe(at + 8, 8);
      std::memcpy(&summary.amount, &amount, 8);
      const norv::Key key = p[0] == 0 ? norv::Key(static_cast<std::int64_t>(getLe(p + 1, 4)))
                                      : norv::Key(std::string(p + 2, keyBytes - 2));
      const auto [id, added] = keys_.add(key);
      // Saved in order, each key once.
      if (!added || (!ids_.empty() && !before(ids_.size() - 1, summary.createdAtMicros, id))) return false;
      summaries_.push_back(summary);
      ids_.push_back(id);
      at += 16 + keyBytes;
    }
    return true;
  }
  bool endSaved() override {
    if (static_cast<qint64>(ids_.size()) != savedCount_) return false;
    walkOver_ = ready_ = true;
    return true;
  }
  void dropSaved() override {
    keys_ = KeyTable();
    summaries_ = {};
    ids_ = {};
    savedCount_ = -1;
    walkOver_ = ready_ = false;
    reserve(box().length());
  }

  bool finishSome(std::chrono::steady_clock::time_point until) override {
    walkOver_ = true;
    ready_ = runFinish(until);
    return ready_;
  }

 private:
  static constexpr auto kNoDeadline = std::chrono::steady_clock::time_point::max();

  void place(std::uint32_t id, const BillSummary& summary) {
    if (!ready_) {
      // The walk meets bills in key order, not time order: they are collected
      // and sorted once it has ended, rather than each inserted in the middle.
      if (!walkOver_) {
        pendingSummaries_.push_back(summary);
        pendingIds_.push_back(id);
        return;
      }
      ready_ = runFinish(kNoDeadline);  // a change while the sort runs: finish it now
    }
    const auto at = static_cast<std::ptrdiff_t>(position(summary.createdAtMicros, id));
    summaries_.insert(summaries_.begin() + at, summary);
    ids_.insert(ids_.begin() + at, id);
  }

  // Takes the bill of id out of the order, or out of those collected.
  void unplace(std::uint32_t id) {
    if (!ready_ && walkOver_) ready_ = runFinish(kNoDeadline);  // the sort under way finishes first
    // The time the bill was placed at is not kept: it is looked for by its
    // id, from the end, as the bills that change are nearly always the
    // newest (a sale's own change event, say).
    std::vector<std::uint32_t>& ids = ready_ ? ids_ : pendingIds_;
    const auto it = std::find(ids.rbegin(), ids.rend(), id);
    if (it == ids.rend()) return;
    if (!ready_) {
      *it = KeyTable::kNone;  // left out when the collected bills are sorted
      return;
    }
    const auto at = ids.rend() - it - 1;
    summaries_.erase(summaries_.begin() + at);
    ids_.erase(ids_.begin() + at);
  }

  // Sorting the collected bills into summaries_/ids_, a chunk at a time:
  // (1) the bills taken out again are left out, (2) a stable radix sort by
  // time, sixteen bits at a pass (the walk met the bills in key order, so
  // equal times stay in key order), (3) equal times that came in by change
  // events put in key order. Every stage can stop after a chunk and go on at
  // the next call. The collected bills are sorted where they are, with one
  // spare copy for the radix passes; until the sort ends no bill is in order.
  struct Finish {
    int stage = 0;
    std::size_t pos = 0;   // the next entry of the stage
    std::size_t kept = 0;  // (1): entries kept so far
    int shift = 0;         // the radix pass
    bool counted = false;
    std::vector<BillSummary> spareSummaries;
    std::vector<std::uint32_t> spareIds;
    std::vector<std::uint32_t> count;
  };
  static constexpr std::size_t kChunk = 4096;

  static std::uint64_t sortKey(const BillSummary& s) {
    // The time with its sign bit flipped, so that negatives sort first.
    return static_cast<std::uint64_t>(s.createdAtMicros) ^ (std::uint64_t{1} << 63);
  }

  // True once everything collected is in summaries_/ids_.
  bool runFinish(std::chrono::steady_clock::time_point until) {
    if (pendingIds_.empty() && !finish_) return true;
    if (!finish_) finish_ = std::make_unique<Finish>();
    Finish& f = *finish_;
    auto timeUp = [&] { return until != kNoDeadline && std::chrono::steady_clock::now() >= until; };
    for (;;) {
      const std::size_t n = pendingIds_.size();
      if (f.stage == 0) {  // (1)
        // The spare copy is filled in order too, a chunk at a time: touching
        // a fresh page costs a fault, and the radix passes write all over it.
        if (f.pos == 0) {
          f.spareSummaries.reserve(pendingSummaries_.capacity());
          f.spareIds.reserve(pendingIds_.capacity());
        }
        const std::size_t end = std::min(n, f.pos + kChunk);
        for (; f.pos < end; ++f.pos) {
          if (pendingIds_[f.pos] == KeyTable::kNone) continue;
          pendingSummaries_[f.kept] = pendingSummaries_[f.pos];
          pendingIds_[f.kept] = pendingIds_[f.pos];
          ++f.kept;
          f.spareSummaries.emplace_back();
          f.spareIds.push_back(0);
        }
        if (f.pos == n) {
          pendingSummaries_.resize(f.kept);
          pendingIds_.resize(f.kept);
          f.stage = 1;
          f.pos = 0;
          f.count.assign(std::size_t{1} << 16, 0);
          if (f.kept == 0) f.stage = 3;
        }
      } else if (f.stage == 1) {  // (2)
        const auto digit = [&](const BillSummary& s) { return (sortKey(s) >> f.shift) & 0xFFFF; };
        if (!f.counted) {
          const std::size_t end = std::min(n, f.pos + kChunk);
          for (; f.pos < end; ++f.pos) ++f.count[digit(pendingSummaries_[f.pos])];
          if (f.pos == n) {
            f.pos = 0;
            f.counted = true;
            if (f.count[digit(pendingSummaries_.front())] == n) {
              nextPass(f);  // every entry has the same digit here
            } else {
              std::uint32_t sum = 0;
              for (std::uint32_t& c : f.count) sum += std::exchange(c, sum);
            }
          }
        } else {
          const std::size_t end = std::min(n, f.pos + kChunk);
          for (; f.pos < end; ++f.pos) {
            const std::uint32_t to = f.count[digit(pendingSummaries_[f.pos])]++;
            f.spareSummaries[to] = pendingSummaries_[f.pos];
            f.spareIds[to] = pendingIds_[f.pos];
          }
          if (f.pos == n) {
            pendingSummaries_.swap(f.spareSummaries);
            pendingIds_.swap(f.spareIds);
            nextPass(f);
          }
        }
      } else if (f.stage == 2) {  // (3)
        const std::size_t end = std::min(n, f.pos + kChunk);
        while (f.pos < end) {
          const qint64 t = pendingSummaries_[f.pos].createdAtMicros;
          std::size_t j = f.pos + 1;
          while (j < n && pendingSummaries_[j].createdAtMicros == t) ++j;
          if (j - f.pos > 1) sortByKey(f.pos, j);
          f.pos = j;
        }
        if (f.pos == n) f.stage = 3;
      }
      if (f.stage == 3) {
        summaries_ = std::move(pendingSummaries_);
        ids_ = std::move(pendingIds_);
        pendingSummaries_ = {};
        pendingIds_ = {};
        finish_.reset();
        return true;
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
      f.spareSummaries = {};
      f.spareIds = {};
    }
  }

  // Puts the collected bills [from, to), of one time, in key order.
  void sortByKey(std::size_t from, std::size_t to) {
    std::vector<std::pair<std::uint32_t, double>> run;
    for (std::size_t i = from; i < to; ++i) run.emplace_back(pendingIds_[i], pendingSummaries_[i].amount);
    std::sort(run.begin(), run.end(),
              [this](const auto& a, const auto& b) { return keys_.compare(a.first, b.first) < 0; });
    for (std::size_t i = from; i < to; ++i) {
      pendingIds_[i] = run[i - from].first;
      pendingSummaries_[i].amount = run[i - from].second;
    }
  }

  // Where a bill of time t and id goes in summaries_/ids_.
  std::size_t position(qint64 t, std::uint32_t id) const {
    // Most bills are the newest: look at the end first.
    const std::size_t n = ids_.size();
    if (n == 0 || before(n - 1, t, id)) return n;
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (before(mid, t, id)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
  // Entry i sorts before (t, id).
  bool before(std::size_t i, qint64 t, std::uint32_t id) const {
    const qint64 ti = summaries_[i].createdAtMicros;
    if (ti != t) return ti < t;
    return keys_.compare(ids_[i], id) < 0;
  }

  KeyTable keys_;
  std::vector<BillSummary> summaries_;
  std::vector<std::uint32_t> ids_;  // in keys_, of the bill at the same place in summaries_
  // Read by the walk, not yet in order; an id of KeyTable::kNone marks a
  // bill taken out again.
  std::vector<BillSummary> pendingSummaries_;
  std::vector<std::uint32_t> pendingIds_;
  std::unique_ptr<Finish> finish_;  // the sort of the collected bills, when under way
  bool walkOver_ = false;           // the walk over the box has ended
  bool ready_ = false;              // and summaries_/ids_ hold every bill
  qint64 savedCount_ = -1;          // the bills of the saved index being read
};

BillDB::BillDB(std::shared_ptr<norv::Box> box) : box_(std::move(box)), index_(std::make_shared<BillIndex>(box_)) {}

BillIndex& BillDB::index() const {
  index_->ensureBuilt();
  return *index_;
}

bool BillDB::warmUp(std::chrono::microseconds budget) { return index_->buildSome(budget); }

bool BillDB::saveIndex(const norv::FileMark& mark) { return index_->save(mark); }

bool BillDB::startedFromSaved() const { return index_->startedFromSaved(); }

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
