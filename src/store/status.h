// The store's error, the completion of an asynchronous store operation, and
// the owner loop that code without an event loop drains. Callers that only
// meet these (an error to catch, a completion to wait for) need not see the
// box API in store/norv.h.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace norv {

// The store's own error. what() reads "NorvError: " + message.
class NorvError : public std::runtime_error {
 public:
  explicit NorvError(const std::string& message) : std::runtime_error("NorvError: " + message), message_(message) {}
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

}  // namespace norv
