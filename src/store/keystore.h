// The in-memory index of an open box and the bookkeeping that lets a failed
// write be undone while later writes keep their effect.
//
// Owned and used by the owner thread only (during open, by the box's worker
// before the box is handed to the owner).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/frame.h"
#include "store/norv.h"

namespace norv {

// Broadcasts BoxEvents to subscribers on the owner thread, always through the
// post function, so events arrive after the call that caused them returned
// and in the order they were sent.
class ChangeNotifier : public std::enable_shared_from_this<ChangeNotifier> {
 public:
  explicit ChangeNotifier(PostFn post) : post_(std::move(post)) {}
  bool hasSubscribers() const { return !subscribers_.empty(); }
  void send(BoxEvent event);
  Subscription subscribe(std::function<void(const BoxEvent&)> onEvent,
                         std::function<void()> onClose);
  // Ends the stream: every subscriber's onClose is posted, later sends are
  // dropped.
  void close();
  bool isClosed() const { return closed_; }

 private:
  struct Subscriber {
    std::function<void(const BoxEvent&)> onEvent;
    std::function<void()> onClose;
    bool active = true;
  };
  PostFn post_;
  std::vector<std::shared_ptr<Subscriber>> subscribers_;
  bool closed_ = false;
};

// One write operation whose file write has not finished: the keys it put and
// the frames it replaced or removed (key -> old value).
struct KeyTransaction {
  std::vector<Key> added;
  std::vector<Key> deletedOrder;
  std::map<Key, Value> deleted;

  bool hasAdded(const Key& k) const;
  bool hasDeleted(const Key& k) const { return deleted.count(k) != 0; }
};

class Keystore {
 public:
  explicit Keystore(PostFn post = nullptr);

  // nullptr when absent. Valid until the next change of this key.
  const Value* get(const Key& key) const;
  bool containsKey(const Key& key) const { return get(key) != nullptr; }

  // Applies one frame. Returns the frame it replaced or removed (with its
  // value), if any; that counts one more deleted entry. With notify, a
  // BoxEvent goes out unless a deletion removed nothing.
  std::optional<Frame> insert(Frame frame, bool notify = true);

  // Applies the frames of one write operation and queues a KeyTransaction
  // for it. False when nothing changed (no transaction is queued).
  bool beginTransaction(std::vector<Frame> frames);
  // The oldest pending operation reached the file.
  void commitTransaction();
  // The oldest pending operation failed: memory goes back to what it was
  // without it, with events; later pending operations keep their effect.
  void cancelTransaction();
  std::size_t pendingTransactions() const { return transactions_.size(); }

  std::vector<Key> getKeys() const;
  std::vector<Value> getValues() const;
  void forEach(const std::function<void(const Key&, const Value&)>& fn) const;
  // Live frames (key and value) in key order.
  std::vector<Frame> frames() const;
  std::size_t length() const { return store_.size(); }
  // Makes room in the key index for n keys (a hint before a replay).
  void reserve(std::size_t n) { index_.reserve(n); }

  std::size_t deletedEntries() const { return deletedEntries_; }
  void resetDeletedEntries() { deletedEntries_ = 0; }
  void subtractDeletedEntries(std::size_t n) {
    deletedEntries_ = deletedEntries_ > n ? deletedEntries_ - n : 0;
  }

  Subscription watch(std::function<void(const BoxEvent&)> onEvent,
                     std::function<void()> onClose = {});
  void close() { notifier_->close(); }
  // Whether anyone watches this box's changes.
  bool hasWatchers() const { return notifier_->hasSubscribers(); }

 private:
  using Store = std::map<Key, Value>;
  // Point lookups go through a hash set of the ordered map's nodes; the map
  // gives the key order for walks.
  // Deliberately not noexcept: that makes the hash set keep each node's hash
  // code, so a lookup never has to visit the ordered map's nodes (and their
  // key strings) of other keys in the same bucket.
  struct IterHash {
    using is_transparent = void;
    std::size_t operator()(const Store::const_iterator& it) const { return KeyHash{}(it->first); }
    std::size_t operator()(const Key& k) const { return KeyHash{}(k); }
  };
  struct IterEq {
    using is_transparent = void;
    bool operator()(const Store::const_iterator& a, const Store::const_iterator& b) const {
      return a->first == b->first;
    }
    bool operator()(const Key& a, const Store::const_iterator& b) const { return a == b->first; }
    bool operator()(const Store::const_iterator& a, const Key& b) const { return a->first == b; }
  };

  void restore(const Key& key, Value value);
  void removeForRollback(const Key& key);
  void notify(const Key& key, const Value& value);

  Store store_;
  std::unordered_set<Store::const_iterator, IterHash, IterEq> index_;
  std::size_t deletedEntries_ = 0;
  std::deque<KeyTransaction> transactions_;
  std::shared_ptr<ChangeNotifier> notifier_;
};

// Where each live key's frame sits in the box file. Kept by the box's worker
// alongside the file itself, so compaction copies exactly what the file holds.
class FileIndex {
 public:
  struct Slot {
    std::int64_t offset;
    std::uint32_t length;
  };
  void apply(const Key& key, bool deleted, std::int64_t offset, std::uint32_t length);
  std::size_t size() const { return slots_.size(); }
  void reserve(std::size_t n) { slots_.reserve(n); }
  // Live slots, ascending by offset.
  std::vector<Slot*> sortedByOffset();
  void clear() { slots_.clear(); }

 private:
  // Not noexcept, so the table keeps each key's hash: growing it and
  // looking up a key then never hash a key string again.
  struct StoredKeyHash {
    std::size_t operator()(const Key& k) const { return KeyHash{}(k); }
  };
  std::unordered_map<Key, Slot, StoredKeyHash> slots_;
};

}  // namespace norv
