/*
 * Runs posted tasks on the draining thread: poster() queues tasks under the mutex and wakes any
 * waiter, runPending() runs them in batches, and runUntil() alternates draining with short waits.
 */
#include "store/status.h"

#include <chrono>

namespace norv {

PostFn EventQueue::poster() {
  return [this](std::function<void()> task) {
    {
      std::lock_guard l(mu_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
  };
}

std::size_t EventQueue::runPending() {
  std::size_t ran = 0;
  for (;;) {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard l(mu_);
      // Swapping the list out lets tasks run unlocked and post more, which the next loop pass
      // picks up.
      batch.swap(tasks_);
    }
    if (batch.empty()) return ran;
    for (auto& t : batch) {
      t();
      ++ran;
    }
  }
}

void EventQueue::runUntil(const std::function<bool()>& pred) {
  while (!pred()) {
    runPending();
    if (pred()) return;
    std::unique_lock l(mu_);
    // The 20 ms limit rechecks pred even when no task arrives.
    cv_.wait_for(l, std::chrono::milliseconds(20), [&] { return !tasks_.empty(); });
  }
}

}  // namespace norv
