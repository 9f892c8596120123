// The skeleton of a repository's index: a few fields of every record of one
// box, kept in step with the box. The repository's own writes refresh a key
// before they return; other changes of the box are taken in when their
// change events arrive. Records that cannot be read are remembered with
// their reading error, so that reads which would have met them can fail as
// a walk over the box would.
//
// Built from the box at once, or a slice at a time (buildSome) so that the
// user-interface thread is never held long: each slice walks on in key order
// from the last key it read, so no slice copies more than it reads. A read
// that needs the index finishes the build first (ensureBuilt).
//
// BoxIndexBase does the walk, follows the events and remembers the
// unreadable records; where the kept fields live is its subclass's choice.
// BoxIndex keeps them in a hash map of nodes that stay where they are, so
// that further orders can point at them.
#pragma once

#include <chrono>
#include <map>
#include <unordered_map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/frame.h"
#include "store/norv.h"

template <class Meta>
class BoxIndexBase {
 public:
  explicit BoxIndexBase(std::shared_ptr<norv::Box> box) : box_(std::move(box)) {}
  virtual ~BoxIndexBase() = default;
  BoxIndexBase(const BoxIndexBase&) = delete;
  BoxIndexBase& operator=(const BoxIndexBase&) = delete;

  bool built() const { return started_ && finished_; }

  // Reads up to `budget` of records, returning true once the whole box has
  // been read and the index has put what it read in order. Starts following
  // the box's changes on its first call.
  bool buildSome(std::chrono::microseconds budget) {
    const auto until = std::chrono::steady_clock::now() + budget;
    start();
    if (finished_) return true;
    if (!walked_) {
      std::size_t n = 0;
      bool stopped = false;
      box_->forEachStoredAfter(cursor_ ? &*cursor_ : nullptr,
                               [&](const norv::Key& key, const norv::StoredValue& stored) {
                                 takeStored(key, stored);
                                 // Checking the clock costs about as much as reading one small record.
                                 if ((++n & 15) == 0 && std::chrono::steady_clock::now() >= until) {
                                   cursor_ = key;
                                   stopped = true;
                                   return false;
                                 }
                                 return true;
                               });
      if (stopped) return false;
      walked_ = true;
      cursor_.reset();
    }
    finished_ = finishSome(until);
    return finished_;
  }

  void ensureBuilt() {
    while (!buildSome(std::chrono::hours(1))) {
    }
  }

  // Takes in the box's current value of key (idempotent).
  void refresh(const norv::Key& key) {
    if (!started_) return;  // read when the build starts
    take(key, nullptr);
  }

  // The reading error of the first unreadable record in key order, or null.
  const std::string* firstError() const { return bad_.empty() ? nullptr : &bad_.begin()->second; }
  // The first unreadable record's error when that record comes before key
  // in key order (any record when key is null).
  const std::string* firstErrorBefore(const norv::Key* key) const {
    if (bad_.empty()) return nullptr;
    auto it = bad_.begin();
    if (key != nullptr && !(it->first < *key)) return nullptr;
    return &it->second;
  }

  const norv::Box& box() const { return *box_; }

 protected:
  // The fields kept of one stored value; none to keep nothing (a null
  // record, say). Throws when the record cannot be read.
  virtual std::optional<Meta> read(const norv::Value& value) = 0;
  // The same read in place from the stored bytes, when the record is plainly
  // readable there: true with `meta` set (none to keep nothing), or false to
  // have the record decoded and given to read().
  virtual bool readInPlace(const norv::ValueView& value, std::optional<Meta>& meta) {
    (void)value;
    (void)meta;
    return false;
  }
  // Called once the walk over the box has read every record, until it
  // returns true: the index finishes what it deferred during the walk,
  // stopping at `until` when there is more to do.
  virtual bool finishSome(std::chrono::steady_clock::time_point until) {
    (void)until;
    return true;
  }

  // Where the index keeps what it holds of each key. The build starts with
  // `records` records in the box: room for them can be made once, rather than
  // grown in the middle of the build.
  virtual void reserve(std::size_t records) = 0;
  // Key now holds meta, in place of what it held.
  virtual void store(const norv::Key& key, Meta&& meta) = 0;
  // Key holds nothing (it may hold nothing already).
  virtual void drop(const norv::Key& key) = 0;

 private:
  void start() {
    if (started_) return;
    started_ = true;
    reserve(box_->length());
    // Changes of keys already walked past come in as events; keys ahead of
    // the walk are read (again) when it gets there.
    sub_ = box_->watch([this](const norv::BoxEvent& e) { take(e.key, nullptr); });
  }

  // Takes in the record of key: `value` when the caller has it, else the
  // box's current value.
  void take(const norv::Key& key, const norv::Value* value) {
    std::optional<norv::Value> found;
    if (!value) {
      found = box_->find(key);
      if (!found) {
        erase(key);
        return;
      }
      value = &*found;
    }
    try {
      keep(key, read(*value));
    } catch (const std::exception& e) {
      erase(key);
      bad_.emplace(key, e.what());
    }
  }

  // Takes in a record met by the walk over the box.
  void takeStored(const norv::Key& key, const norv::StoredValue& stored) {
    std::optional<Meta> meta;
    if (readInPlace(stored.view(), meta)) {
      keep(key, std::move(meta));
      return;
    }
    const norv::Value value = stored.decode();
    take(key, &value);
  }

  // Keeps meta as what the index holds of key (none: nothing to keep).
  void keep(const norv::Key& key, std::optional<Meta> meta) {
    if (!meta) {
      erase(key);
      return;
    }
    if (!bad_.empty()) bad_.erase(key);
    store(key, std::move(*meta));
  }

  void erase(const norv::Key& key) {
    bad_.erase(key);
    drop(key);
  }

  std::shared_ptr<norv::Box> box_;
  bool started_ = false;
  bool walked_ = false;              // the walk over the box has ended
  bool finished_ = false;            // and the index has finished its build
  std::optional<norv::Key> cursor_;  // the last key the walk read
  std::map<norv::Key, std::string> bad_;
  norv::Subscription sub_;
};

// A BoxIndex keeps each key's fields in a node of a hash map; nodes stay
// where they are until erased, so a subclass's further orders can point at
// them. The subclass is told of every node added or about to leave.
template <class Meta>
class BoxIndex : public BoxIndexBase<Meta> {
 public:
  using Node = std::pair<const norv::Key, Meta>;

  explicit BoxIndex(std::shared_ptr<norv::Box> box) : BoxIndexBase<Meta>(std::move(box)) {}

 protected:
  // A node was added to, or is about to leave, byKey_.
  virtual void added(const Node& node) = 0;
  virtual void removed(const Node& node) = 0;

  std::unordered_map<norv::Key, Meta, norv::KeyHash> byKey_;

 private:
  void reserve(std::size_t records) override { byKey_.reserve(records); }
  void store(const norv::Key& key, Meta&& meta) override {
    // One lookup: the walk mostly meets keys the index does not hold yet.
    auto [it, inserted] = byKey_.try_emplace(key, std::move(meta));
    if (!inserted) {
      removed(*it);
      it->second = std::move(meta);
    }
    added(*it);
  }
  void drop(const norv::Key& key) override {
    auto it = byKey_.find(key);
    if (it == byKey_.end()) return;
    removed(*it);
    byKey_.erase(it);
  }
};
