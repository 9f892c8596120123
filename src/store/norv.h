// Public interface of the box store: the registry (NorvImpl), open boxes
// (Box), their change events and listenables. The store's error, the
// completions of its asynchronous operations and the owner loop for code
// without an event loop are in store/status.h, included here.
//
// Threading contract: one owner thread (the UI thread in the program) makes
// every call. A write changes the box's memory before it returns; its file
// work runs on that box's own serial queue off the owner thread. Completions
// and BoxEvents reach the owner through the injected post function, after the
// call that caused them has returned, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/status.h"
#include "store/value.h"
#include "store/value_view.h"

namespace norv {

class FileSystem;  // file-system seam, see store/file_system.h

// A change of one key: its new value, null when deleted.
struct BoxEvent {
  Key key;
  Value value;
};

class Box;

// Where a box file stood for a reader that saved what it keeps of the
// records (an index, say): the file's length then and a checksum of that
// much of it (CRC-32 and Adler-32 of its last 64 KiB and of 64 blocks spread
// from the start).
struct FileMark {
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
  friend bool operator==(const FileMark&, const FileMark&) = default;
};

// Calls its listeners once per change of one of its keys, on the owner thread,
// after the operation that made the change has returned.
class BoxListenable {
 public:
  using Listener = std::function<void()>;
  using ListenerId = std::uint64_t;
  BoxListenable(std::shared_ptr<Box> box, std::vector<Key> keys);
  ~BoxListenable();
  ListenerId addListener(Listener cb);
  void removeListener(ListenerId id);
  const std::shared_ptr<Box>& value() const { return box_; }

 private:
  struct Impl;
  std::shared_ptr<Box> box_;
  std::unique_ptr<Impl> impl_;
};

// A subscription to a box's event stream; cancelling (or destroying the
// returned handle's last copy) stops delivery.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&&) noexcept = default;
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      cancel();
      cancel_ = std::move(o.cancel_);
    }
    return *this;
  }
  ~Subscription() { cancel(); }
  void cancel() {
    if (cancel_) {
      auto c = std::move(cancel_);
      cancel_ = nullptr;
      c();
    }
  }

 private:
  std::function<void()> cancel_;
};

// An open box: a persistent map from keys to values, in key order. Every read
// answers from memory. Every operation on a closed box throws
// NorvError("Box has already been closed.").
class Box {
 public:
  virtual ~Box() = default;
  virtual const std::string& name() const = 0;
  virtual bool isOpen() const = 0;

  // The stored value, or defaultValue when the key is absent. A key stored
  // with the null value gives null, not the default.
  virtual Value get(const Key& key, const Value& defaultValue = Value()) const = 0;
  // The stored value, or nothing when the key is absent. Records are kept
  // encoded; each call decodes the record again.
  virtual std::optional<Value> find(const Key& key) const = 0;
  virtual bool containsKey(const Key& key) const = 0;

  // Writes change memory before they return. A closed box, or a key or value
  // the file format cannot hold (string key over 255 UTF-8 bytes, integer
  // key outside 0..4294967295, text that is not UTF-8, big integer or
  // reference-list box name over 255 characters), throws NorvError at once,
  // before memory changes and before anything is written. A failing file
  // write is reported through the completion, after memory was undone.
  virtual Completion<> put(const Key& key, Value value) = 0;
  virtual Completion<> putAll(std::vector<std::pair<Key, Value>> entries) = 0;
  // `delete` in the store's vocabulary; an absent key writes nothing.
  virtual Completion<> deleteKey(const Key& key) = 0;
  virtual Completion<> deleteAll(const std::vector<Key>& keys) = 0;

  virtual std::vector<Key> keys() const = 0;
  virtual std::vector<Value> values() const = 0;
  // Walks the entries in key order without copying. The box must not be
  // written from inside fn.
  virtual void forEach(const std::function<void(const Key&, const Value&)>& fn) const = 0;
  // Walks the entries that come after `after` in key order (all of them when
  // after is null) until fn returns false. The box must not be written from
  // inside fn.
  virtual void forEachAfter(const Key* after, const std::function<bool(const Key&, const Value&)>& fn) const = 0;
  // The same walk handing out each record as the box holds it, to be read in
  // place or decoded (see value_view.h). The key and the record are valid only
  // during the call.
  virtual void forEachStoredAfter(const Key* after,
                                  const std::function<bool(const Key&, const StoredValue&)>& fn) const = 0;
  virtual std::size_t length() const = 0;

  // Every later change of this box, delivered on the owner thread. onClose is
  // called when the box closes (end of the stream).
  virtual Subscription watch(std::function<void(const BoxEvent&)> onEvent, std::function<void()> onClose = {}) = 0;
  virtual std::shared_ptr<BoxListenable> listenable(std::vector<Key> keys) = 0;

  // Completes when every write of this box started before it is on stable
  // storage (the file's data synced to the disk). A failing sync fails it
  // with the operating system's error, as a failing write does.
  virtual Completion<> flush() = 0;

  // The file that holds the bytes cut off this box's file when it was
  // opened (a damaged tail), if that happened.
  virtual const std::optional<std::string>& recoveredSideFile() const = 0;

  virtual Completion<> compact() = 0;
  virtual Completion<> close() = 0;

  // The box file's mark as it stands after every write started before this
  // call: a reader that saves its view of the records saves this with it.
  // Nothing for an empty file (any file begins with it) or one whose end is
  // in doubt after a failed write.
  virtual Completion<std::optional<FileMark>> mark() = 0;
  // Calls fn with the key of every record written to the box file after
  // `mark` (what an earlier session's mark() gave) and before this open, in
  // the order written, deletions included. A reader that saved its view of
  // the records at `mark` brings it up to date by reading those keys again.
  // False, having called nothing, when the file does not begin with the part
  // mark describes (a compaction, a restore or a cut since), or when the box
  // has been written or compacted since this open.
  virtual bool forEachKeyWrittenSince(const FileMark& mark, const std::function<void(const Key&)>& fn) const = 0;
  // The path of a file of the caller's beside the box file: the box file's
  // path with `suffix` appended.
  virtual std::string sideFilePath(const std::string& suffix) const = 0;
};

// Whether boxes check that every public call comes from the thread that
// opened them (a call from another thread throws std::logic_error). On in
// debug builds; tests turn it on.
void setOwnerThreadChecks(bool on);
bool ownerThreadChecks();

// The registry. Start-up makes the program's own and hands it on; tests
// build theirs with their own post function and file system.
class NorvImpl {
 public:
  // post: how completions and events reach the owner thread. fs: the file
  // system seam (the real one when null).
  explicit NorvImpl(PostFn post, std::shared_ptr<FileSystem> fs = nullptr);
  ~NorvImpl();
  NorvImpl(const NorvImpl&) = delete;
  NorvImpl& operator=(const NorvImpl&) = delete;

  // The process-wide registry, created on first use. setPoster must be called
  // before the first openBox (the program passes Qt's event loop).
  static NorvImpl& instance();
  void setPoster(PostFn post);

  void init(const std::string& path);
  // Looks up the user's documents folder (platform seam) and calls init.
  void initDocumentsFolder();
  const std::optional<std::string>& homePath() const;

  // Name is lower-cased first. Concurrent opens of one name share one open.
  Completion<std::shared_ptr<Box>> openBox(const std::string& name);
  // Throws NorvError("Box not found. Did you forget to call Norv.openBox()?").
  std::shared_ptr<Box> box(const std::string& name) const;
  bool isBoxOpen(const std::string& name) const;
  void unregisterBox(const std::string& name);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The user's documents folder as the platform gives it (XDG on Linux, the
// Documents known folder on Windows).
std::string documentsFolder();

// Where the store's two console lines ("Recovering corrupted box.",
// "Restoring compacted file.") go: standard error unless replaced (tests
// capture them). May be
// called from any thread; the sink is called from the boxes' workers.
void setConsoleSink(std::function<void(const std::string&)> sink);

}  // namespace norv
