// A first-in first-out queue over a vector whose slots are used again: a
// slot taken off the front keeps its object (with whatever room its members
// had grown), and a later push hands that object out again. Queues that see
// one push and one pop per write operation so allocate nothing once they
// have grown to their working size.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace norv {

template <class T>
class Ring {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  // The i-th element from the front.
  T& operator[](std::size_t i) { return items_[(head_ + i) % items_.size()]; }
  const T& operator[](std::size_t i) const { return items_[(head_ + i) % items_.size()]; }
  T& front() { return (*this)[0]; }

  // The slot just past the back, holding whatever object it held before;
  // pushPrepared() then puts it in the queue. Only this call can fail
  // (when the queue must grow).
  T& prepareBack() {
    if (size_ == items_.size()) {
      std::vector<T> bigger(items_.empty() ? 8 : 2 * items_.size());
      for (std::size_t i = 0; i < size_; ++i) bigger[i] = std::move((*this)[i]);
      items_ = std::move(bigger);
      head_ = 0;
    }
    return items_[(head_ + size_) % items_.size()];
  }
  void pushPrepared() { ++size_; }
  // Takes the front element off; its object stays in the slot. A queue
  // that a burst grew large gives its room back once it is empty.
  void popFront() {
    head_ = (head_ + 1) % items_.size();
    --size_;
    if (size_ == 0 && items_.size() > kKeptSlots) {
      std::vector<T>().swap(items_);
      head_ = 0;
    }
  }

 private:
  static constexpr std::size_t kKeptSlots = 256;
  std::vector<T> items_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace norv
