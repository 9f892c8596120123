// A vector of trivially copyable elements that holds its first N elements in
// itself and only goes to the heap beyond them. The keystore's bookkeeping of
// a write operation usually holds one key and at most one frame, so with
// this it allocates nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace norv {

template <class T, std::size_t N>
class SmallVector {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return onHeap() ? heap_->data() : inline_; }
  const T* data() const { return onHeap() ? heap_->data() : inline_; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }

  // Room for n elements, so that growing up to n cannot fail.
  void reserve(std::size_t n) {
    if (n > N) spare().reserve(n);
  }
  // Keeps the heap room, if any, for the next use.
  void clear() {
    size_ = 0;
    if (heap_) heap_->clear();
  }
  void push_back(const T& v) { append(&v, 1); }
  void append(const T* items, std::size_t n) {
    if (!onHeap() && size_ + n <= N) {
      std::copy(items, items + n, inline_ + size_);
    } else {
      std::vector<T>& heap = spare();
      if (heap.empty()) heap.assign(inline_, inline_ + size_);
      heap.insert(heap.end(), items, items + n);
    }
    size_ += static_cast<std::uint32_t>(n);
  }
  void erase(std::size_t i) {
    T* d = data();
    std::copy(d + i + 1, d + size_, d + i);
    if (onHeap()) heap_->pop_back();
    --size_;
  }

 private:
  // The elements live on the heap once they outgrew the inline room, until
  // the next clear(). The heap vector sits behind a pointer so that the
  // usual, inline case stays small.
  bool onHeap() const { return heap_ && !heap_->empty(); }
  std::vector<T>& spare() {
    if (!heap_) heap_ = std::make_unique<std::vector<T>>();
    return *heap_;
  }

  T inline_[N];
  std::uint32_t size_ = 0;
  std::unique_ptr<std::vector<T>> heap_;
};

}  // namespace norv
