// The in-memory index of an open box and the bookkeeping that lets a failed
// write be undone while later writes keep their effect.
//
// Every live record is kept as its encoded frame (length, key, value,
// checksum), exactly as the file holds it, and decoded only when it is read.
// Frames replayed at open point into the box's image of the file (mapped or read);
// frames written later own their bytes, one allocation each. One hash table
// answers point lookups; the key order is a sorted list of the records that
// takes in new keys when an ordered walk next needs it.
//
// Owned and used by the owner thread only (during open, by the box's worker
// before the box is handed to the owner).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "store/adapters.h"
#include "store/file_system.h"
#include "store/frame.h"
#include "store/norv.h"
#include "store/ring.h"
#include "store/small_vector.h"
#include "store/value_view.h"

namespace norv {

// Broadcasts BoxEvents to subscribers on the owner thread, always through the
// post function, so events arrive after the call that caused them returned
// and in the order they were sent.
class ChangeNotifier : public std::enable_shared_from_this<ChangeNotifier> {
 public:
  explicit ChangeNotifier(PostFn post) : post_(std::move(post)) {}
  bool hasSubscribers() const { return !subscribers_.empty(); }
  void send(BoxEvent event);
  Subscription subscribe(std::function<void(const BoxEvent&)> onEvent, std::function<void()> onClose);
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

// The key of an encoded frame, read in place.
struct KeyView {
  bool isInt = false;
  std::uint32_t intKey = 0;
  std::string_view text;

  static KeyView of(const std::uint8_t* frame) { return ofKeyBytes(frame + kFrameLengthBytes); }
  // The key encoded as in a frame: its kind byte, then the uint32 or the
  // length byte and the text.
  static KeyView ofKeyBytes(const std::uint8_t* key);
  static KeyView of(const Key& key);
  // How many bytes the key takes encoded as in a frame.
  std::size_t encodedSize() const { return isInt ? 5 : 2 + text.size(); }
  Key toKey() const { return isInt ? Key(static_cast<std::int64_t>(intKey)) : Key(text); }
  std::uint32_t hash() const;
  friend bool operator==(const KeyView& a, const KeyView& b) {
    return a.isInt == b.isInt && (a.isInt ? a.intKey == b.intKey : a.text == b.text);
  }
};
// Key order: integers first, by value; then strings by UTF-16 code units.
std::strong_ordering compareKeys(const KeyView& a, const KeyView& b);

// One write operation whose file write has not finished: the keys it put and
// the frames it replaced or removed (each holds its own key; owned by the
// transaction until the write is committed or undone). Transactions are
// used again once done, so their members keep their room.
struct KeyTransaction {
  // The keys put, encoded as in a frame, one after another (a key of up to
  // 34 bytes, such as a record's identifier, fits without an allocation).
  SmallVector<std::uint8_t, 36> addedKeys;
  SmallVector<const std::uint8_t*, 1> deleted;

  void clear() {
    addedKeys.clear();
    deleted.clear();
  }
  bool hasAdded(const KeyView& k) const;
  void addKey(const KeyView& k);
  // Calls fn(KeyView) for every key put, in order.
  template <class Fn>
  void forEachAdded(Fn&& fn) const {
    for (std::size_t at = 0; at < addedKeys.size();) {
      const KeyView k = KeyView::ofKeyBytes(addedKeys.data() + at);
      at += k.encodedSize();
      fn(k);
    }
  }
  bool hasDeleted(const KeyView& k) const { return findDeleted(k) != nullptr; }
  const std::uint8_t** findDeleted(const KeyView& k);
  const std::uint8_t* const* findDeleted(const KeyView& k) const;
  void eraseDeleted(const KeyView& k);
};

class Keystore {
 public:
  explicit Keystore(PostFn post = nullptr, const AdapterTable* adapters = nullptr);
  ~Keystore();
  Keystore(const Keystore&) = delete;
  Keystore& operator=(const Keystore&) = delete;

  // The encoded frame of key, or nullptr. Valid until the next change of
  // this key.
  const std::uint8_t* findFrame(const Key& key) const;
  // The decoded value, or nothing when absent.
  std::optional<Value> get(const Key& key) const;
  bool containsKey(const Key& key) const { return findFrame(key) != nullptr; }

  // Replay at open. The keystore keeps the image; every frame handed to
  // replay must lie in it, be whole and have passed its checks.
  void adoptImage(RawBytes image, std::size_t size);
  // Applies one frame of an adopted image, without events. A frame that
  // replaces or removes a stored one counts one more deleted entry.
  void replay(const std::uint8_t* frame);
  // Takes the index saved for the first part of an adopted image instead of
  // replaying its frames: one entry per live record, in key order, with the
  // record's offset in the image and its key's hash. The keystore must be
  // empty; later frames of the image are replayed on top as usual.
  // `more` is room for the keys those later frames may add.
  struct IndexEntry {
    std::uint64_t offset;
    std::uint32_t hash;
  };
  void adoptIndex(const std::uint8_t* image, const std::vector<IndexEntry>& entries, std::size_t deletedEntries,
                  std::size_t more);
  // The index of the records as they are now, for adoptIndex at a later
  // open; every record must lie in the image at `image` (as right after a
  // replay, before any write).
  std::vector<IndexEntry> indexEntries(const std::uint8_t* image) const;
  // Moves the records that lie in the adopted image to another image of the
  // same frames (a view of the file after it was cut short or compacted):
  // the frame at offset o of the old image is at offset place(o) of the new
  // one. Records move by their addresses alone; no byte of the old image is
  // read. open gives the new image and sets its size.
  //
  // With releaseFirst the old image is let go before open runs (the system
  // may refuse to cut a file while a view of it is held), and every record
  // must have a place. Should open then fail, the records are lost: the
  // keystore must not be read again, only destroyed (imageLost()).
  // Without it, a frame with no place in the new image (one that a pending
  // transaction holds though the write that replaced it reached the file)
  // is copied into memory of its own; the old image goes last, and a failed
  // open leaves everything as it was.
  //
  // The keystore must have adopted exactly one image. A frame pointer that
  // a caller still holds from before (findFrame) is not moved.
  using ImagePlace = std::function<bool(std::uint64_t oldOffset, std::uint64_t& newOffset)>;
  void moveImage(const ImagePlace& place, const std::function<RawBytes(std::size_t&)>& open, bool releaseFirst);
  bool imageLost() const { return imageLost_; }
  // Lets go of the image once the box is closed and no write is pending,
  // so that a closed box that is still held does not keep its file mapped
  // (on Windows that would keep a later open of the box from cutting or
  // compacting the file). The keystore is not read again.
  void releaseImageOfClosedBox();
  // The start of the adopted image (the box file as the open read it, or a
  // view it moved to), or nullptr without one or once it was let go.
  const std::uint8_t* imageData() const {
    return images_.empty() || imageLost_ || !images_.front().bytes ? nullptr : images_.front().begin;
  }
  // Puts the replayed keys in order (while the open still runs off the
  // owner thread, so the first walk finds them ready).
  void finishReplay() const {
    ensureOrdered();
    releaseImagePages();
  }

  // Applies one frame (encoded here unless frame.encoded is set). Returns
  // the frame it replaced or removed, with its value, if any; that counts
  // one more deleted entry. With notify, a BoxEvent goes out unless a
  // deletion removed nothing.
  std::optional<Frame> insert(Frame frame, bool notify = true);

  // Applies the frames of one write operation and queues a KeyTransaction
  // for it. False when nothing changed (no transaction is queued). A frame
  // whose `encoded` is set is copied from there; others are encoded here.
  bool beginTransaction(std::vector<Frame> frames);
  // The same for an operation of one frame, given encoded (a put or a
  // deletion). value is the put's value; it moves into the change event.
  // Allocates nothing but the record's own copy of the frame once the
  // transaction queue has grown to its working size.
  bool beginTransaction(const std::uint8_t* frame, Value* value);
  // The oldest pending operation reached the file.
  void commitTransaction();
  // The oldest pending operation failed: memory goes back to what it was
  // without it, with events; later pending operations keep their effect.
  void cancelTransaction();
  std::size_t pendingTransactions() const { return transactions_.size(); }
  // Whether an encoded frame is a deletion frame (its body ends after the key).
  static bool isDeletion(const std::uint8_t* frame);

  std::vector<Key> getKeys() const;
  std::vector<Value> getValues() const;
  void forEach(const std::function<void(const Key&, const Value&)>& fn) const;
  // Walks the entries after `after` (from the first when null) in key
  // order until fn returns false.
  void forEachAfter(const Key* after, const std::function<bool(const Key&, const Value&)>& fn) const;
  void forEachStoredAfter(const Key* after, const std::function<bool(const Key&, const StoredValue&)>& fn) const;
  // Live frames (key and value) in key order.
  std::vector<Frame> frames() const;
  std::size_t length() const { return live_; }
  // Makes room for n keys (a hint before a replay).
  void reserve(std::size_t n);

  std::size_t deletedEntries() const { return deletedEntries_; }
  void resetDeletedEntries() { deletedEntries_ = 0; }
  void subtractDeletedEntries(std::size_t n) { deletedEntries_ = deletedEntries_ > n ? deletedEntries_ - n : 0; }

  Subscription watch(std::function<void(const BoxEvent&)> onEvent, std::function<void()> onClose = {});
  void close() { notifier_->close(); }
  // Whether anyone watches this box's changes.
  bool hasWatchers() const { return notifier_->hasSubscribers(); }

  // Bytes held for records: the images read at open and the frames written
  // since.
  std::size_t heldBytes() const { return imageBytes_ + ownedBytes_; }

  Value decode(const std::uint8_t* frame) const;

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // A slot keeps its node's frame beside the node number, so that a point
  // lookup reaches the record without a detour through nodes_.
  struct Slot {
    std::uint32_t hash;
    std::uint32_t node;  // kNone when empty
    const std::uint8_t* frame;
  };

  // Hash table over node numbers; nodes_[n] is the record's frame.
  // The slot that holds the key, or else the empty slot that ends its probe
  // run, which is where the key would go.
  std::size_t probe(const KeyView& key, std::uint32_t hash) const;
  void place(const Slot& slot);  // into a free slot of its probe run
  void eraseSlot(std::size_t i);
  void grow();
  std::uint32_t newNode(const std::uint8_t* frame);
  void freeNode(std::uint32_t node);
  // Sorts new keys into the key order and drops removed ones.
  void ensureOrdered() const;
  // The place in order_ of the first key after `after` (0 when null).
  std::size_t firstAfter(const Key* after) const;

  // The records of a mapped image are read in place; once walks have read
  // kReleaseAfterBytes of them, the pages go back to the system's file cache,
  // so the memory the process holds does not grow with the file.
  static constexpr std::size_t kReleaseAfterBytes = std::size_t{32} << 20;
  void releaseImagePages() const;
  // Counts a frame read by a walk.
  void walked(const std::uint8_t* frame) const;

  bool owned(const std::uint8_t* frame) const;
  void release(const std::uint8_t* frame);
  const std::uint8_t* copyFrame(const std::uint8_t* bytes);
  const std::uint8_t* encodeFrame(Frame& frame);

  // Stores (or removes) one frame; returns the frame it replaced or removed
  // (ownership passes to the caller) or nullptr.
  const std::uint8_t* apply(const std::uint8_t* frame, bool deleted, const KeyView& key);
  void restore(const std::uint8_t* frame);
  void removeForRollback(const KeyView& key);
  void notify(const Key& key, const Value& value);

  const AdapterTable* adapters_;
  std::vector<const std::uint8_t*> nodes_;   // nullptr: free
  mutable std::vector<std::uint32_t> free_;  // reusable node numbers
  std::vector<Slot> slots_;                  // power-of-two size, at most four fifths full
  std::size_t live_ = 0;
  // Key order: order_ is sorted; added_ holds nodes made since, unsorted;
  // removed nodes wait in retired_ until they have left order_.
  mutable std::vector<std::uint32_t> order_;
  mutable std::vector<std::uint32_t> added_;
  mutable std::vector<std::uint32_t> retired_;

  // begin stays when the bytes are gone (after a failed moveImage), so
  // that the records left pointing there are never taken for owned ones.
  struct Image {
    RawBytes bytes;
    std::size_t size;
    const std::uint8_t* begin;
  };
  std::vector<Image> images_;
  std::size_t imageBytes_ = 0;
  bool imageLost_ = false;
  mutable std::size_t walkedSinceRelease_ = 0;
  std::size_t ownedBytes_ = 0;

  std::size_t deletedEntries_ = 0;
  Ring<KeyTransaction> transactions_;
  std::shared_ptr<ChangeNotifier> notifier_;
};

}  // namespace norv
