// A stored value read in place from the bytes the box holds, building
// nothing: for walks that need a few fields of many records.
//
// A view answers only what it can read plainly. Every accessor gives nothing
// (or false) for a value of another kind, a kind written by an adapter, or
// bytes that end early; the caller then decodes the value in full, which
// gives the value or its error exactly as a read of the record would.
#pragma once

#include <array>
#include <cstdint>
#include <tuple>
#include <optional>
#include <string_view>

#include "store/frame.h"

namespace norv {

namespace detail {
// The size of a value of a kind with no parts, or 0 when it cannot be told
// here (a container, an adapter's kind, bytes that end early).
inline std::size_t scalarSizeAt(const std::uint8_t* p, std::size_t size) {
  switch (p[0]) {
    case typecode::kNull: return 1;
    case typecode::kInt:
    case typecode::kDouble: return size >= 9 ? 9 : 0;
    case typecode::kBool: return size >= 2 ? 2 : 0;
    case typecode::kString: {
      if (size < 5) return 0;
      const std::uint64_t n = 5 + std::uint64_t{le32(p + 1)};
      return n <= size ? static_cast<std::size_t>(n) : 0;
    }
    default: return 0;
  }
}
}  // namespace detail

class ValueView {
 public:
  // An empty view reads as null, as a record frame without a value does.
  ValueView() = default;
  // The bytes of one typed value: its type code, then its payload. Bytes
  // past the value's end are allowed and ignored.
  ValueView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // The bytes the view was given.
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

  // The value's type code; null for an empty view.
  std::uint8_t typeCode() const { return size_ == 0 ? typecode::kNull : data_[0]; }
  bool isNull() const { return typeCode() == typecode::kNull; }

  std::optional<std::string_view> text() const;
  // An integer, stored as float64 and truncated toward zero as a read does.
  std::optional<std::int64_t> integer() const;
  // A float64, or an integer as a double.
  std::optional<double> number() const;
  std::optional<bool> boolean() const;

  // How many bytes the value takes, or nothing when it cannot tell (a kind
  // written by an adapter, bytes that end early).
  std::optional<std::size_t> encodedSize() const {
    const std::size_t n = sizeOrZero();
    if (n == 0) return std::nullopt;
    return n;
  }

  // Calls fn(ValueView key, ValueView value) for each entry of a map, in
  // order, until fn returns false. False when this is no map or an entry
  // cannot be read in place (fn may already have been called).
  template <class Fn>
  bool forEachEntry(Fn&& fn) const {
    return forEachItem<2>(typecode::kMap, fn);
  }

  // Calls fn(ValueView element) for each element of a list of typed values,
  // until fn returns false. False when this is no such list or an element
  // cannot be read in place.
  template <class Fn>
  bool forEachElement(Fn&& fn) const {
    return forEachItem<1>(typecode::kList, fn);
  }

 private:
  // The items of a map (two values each) or a list (one each).
  template <std::size_t Parts, class Fn>
  bool forEachItem(std::uint8_t code, Fn& fn) const {
    std::uint32_t n = 0;
    std::size_t at = 0;
    if (!header(code, n, at)) return false;
    for (std::uint32_t i = 0; i < n; ++i) {
      std::array<ValueView, Parts> parts;
      for (ValueView& part : parts) {
        const ValueView r = rest(at);
        const std::size_t size = r.sizeOrZero();
        if (size == 0) return false;
        part = r.prefix(size);
        at += size;
      }
      if (!std::apply(fn, parts)) return true;
    }
    return true;
  }

  std::size_t sizeOrZero() const {
    if (size_ == 0) return 0;
    const std::size_t n = detail::scalarSizeAt(data_, size_);
    return n != 0 ? n : containerSize();
  }
  std::size_t containerSize() const;
  bool header(std::uint8_t code, std::uint32_t& count, std::size_t& at) const;
  ValueView rest(std::size_t at) const { return ValueView(data_ + at, size_ - at); }
  ValueView prefix(std::size_t n) const { return ValueView(data_, n); }

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

class AdapterTable;

// One record as the box holds it, handed out during a walk: read in place
// through view(), or decoded in full. Valid only during the call.
class StoredValue {
 public:
  // frame: an encoded record frame that passed its checks.
  StoredValue(const std::uint8_t* frame, const AdapterTable& adapters) : frame_(frame), adapters_(&adapters) {}
  ValueView view() const;
  // The value as a read of the record gives it.
  Value decode() const;

 private:
  const std::uint8_t* frame_;
  const AdapterTable* adapters_;
};

}  // namespace norv
