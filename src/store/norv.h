// Public interface of the box store: the registry (NorvImpl), open boxes
// (Box), their change events and listenables, and completions of the
// asynchronous operations.
//
// Threading contract: one owner thread (the UI thread in the program) makes
// every call. A write changes the box's memory before it returns; its file
// work runs on that box's own serial queue off the owner thread. Completions
// and BoxEvents reach the owner through the injected post function, after the
// call that caused them has returned, in order.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/value.h"
#include "store/value_view.h"

namespace norv {

class FileSystem;  // file-system seam, see store/file_system.h

// The store's own error. what() reads "NorvError: " + message.
class NorvError : public std::runtime_error {
 public:
  explicit NorvError(const std::string& message)
      : std::runtime_error("NorvError: " + message), message_(message) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// Hands a task to the owner thread's loop. Must not run the task inline.
using PostFn = std::function<void(std::function<void()>)>;

// A simple owner loop for code without an event loop (tests, the command-line
// tool): tasks posted from any thread run when the owner drains the queue.
class EventQueue {
 public:
  PostFn poster();
  // Runs every task queued now (and those they queue). Returns how many ran.
  std::size_t runPending();
  // Runs tasks as they arrive until pred() holds.
  void runUntil(const std::function<bool()>& pred);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::function<void()>> tasks_;
};

namespace detail {
template <class T>
struct CompletionState {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::exception_ptr error;
  std::optional<T> value;
  std::vector<std::function<void()>> callbacks;  // run on the owner thread
};
template <>
struct CompletionState<void> {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::exception_ptr error;
  std::vector<std::function<void()>> callbacks;
};
}  // namespace detail

// The result of an asynchronous operation. Copies share one state. Dropping a
// completion never blocks; the operation goes on.
// A completion is completed on the owner thread (from a posted task), so
// waiting for it on the owner thread requires draining the owner loop
// (EventQueue::runUntil([&]{ return c.isDone(); })).
template <class T = void>
class Completion {
 public:
  Completion() : s_(std::make_shared<detail::CompletionState<T>>()) {}

  bool isDone() const {
    std::lock_guard l(s_->mu);
    return s_->done;
  }
  // Error of a finished completion, or null.
  std::exception_ptr error() const {
    std::lock_guard l(s_->mu);
    return s_->error;
  }
  // Blocks until done (from a thread other than the owner, or with the owner
  // loop drained elsewhere), then returns the value or rethrows the error.
  decltype(auto) wait() const {
    std::unique_lock l(s_->mu);
    s_->cv.wait(l, [&] { return s_->done; });
    if (s_->error) std::rethrow_exception(s_->error);
    if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*s_->value);
  }
  // Calls fn on the owner thread once done (at once if already done).
  void then(std::function<void()> fn) const {
    {
      std::lock_guard l(s_->mu);
      if (!s_->done) {
        s_->callbacks.push_back(std::move(fn));
        return;
      }
    }
    fn();
  }

  // Producer side.
  template <class... A>
  void complete(A&&... v) const {
    std::vector<std::function<void()>> cbs;
    {
      std::lock_guard l(s_->mu);
      if (s_->done) return;
      if constexpr (!std::is_void_v<T>) s_->value.emplace(std::forward<A>(v)...);
      s_->done = true;
      cbs.swap(s_->callbacks);
    }
    s_->cv.notify_all();
    for (auto& cb : cbs) cb();
  }
  void fail(std::exception_ptr e) const {
    std::vector<std::function<void()>> cbs;
    {
      std::lock_guard l(s_->mu);
      if (s_->done) return;
      s_->error = e;
      s_->done = true;
      cbs.swap(s_->callbacks);
    }
    s_->cv.notify_all();
    for (auto& cb : cbs) cb();
  }

 private:
  std::shared_ptr<detail::CompletionState<T>> s_;
};

// A change of one key: its new value, null when deleted.
struct BoxEvent {
  Key key;
  Value value;
};

class Box;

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
    if (this != &o) { cancel(); cancel_ = std::move(o.cancel_); }
    return *this;
  }
  ~Subscription() { cancel(); }
  void cancel() {
    if (cancel_) { auto c = std::move(cancel_); cancel_ = nullptr; c(); }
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
  virtual void forEachAfter(const Key* after,
                            const std::function<bool(const Key&, const Value&)>& fn) const = 0;
  // The same walk handing out each record as the box holds it, to be read in
  // place or decoded (see value_view.h). The key and the record are valid only
  // during the call.
  virtual void forEachStoredAfter(const Key* after,
                                  const std::function<bool(const Key&, const StoredValue&)>& fn) const = 0;
  virtual std::size_t length() const = 0;

  // Every later change of this box, delivered on the owner thread. onClose is
  // called when the box closes (end of the stream).
  virtual Subscription watch(std::function<void(const BoxEvent&)> onEvent,
                             std::function<void()> onClose = {}) = 0;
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
