/*
 * Reads stored values in place without decoding them. sizeAt finds how many bytes a typed value
 * takes: it leaves plain kinds to scalarSizeAt and walks lists, maps and reference lists part by
 * part, refusing anything it cannot bound. The accessors check the type code and enough bytes
 * before they read a payload. StoredValue finds the value inside a record frame for a view, or
 * hands the whole frame to the full reader.
 */
#include "store/value_view.h"

#include "store/binary_reader.h"

namespace norv {

namespace {

// Deeper values are left to the full read, which refuses them.
constexpr int kMaxDepth = 512;

// The size of the typed value at p (at most `size` bytes), or 0 when it
// cannot be told.
std::size_t sizeAt(const std::uint8_t* p, std::size_t size, int depth) {
  using detail::scalarSizeAt;
  // Zero means "cannot tell", so empty input and nesting deeper than kMaxDepth both end the walk.
  if (size == 0 || depth > kMaxDepth) return 0;
  if (const std::size_t n = scalarSizeAt(p, size)) return n;
  auto counted = [&](std::size_t each) -> std::size_t {
    if (size < 5) return 0;
    // The count is widened to 64 bits before it is multiplied, so a huge count cannot wrap around.
    // For example, an int list of 3 takes 5 + 3 * 8 = 29 bytes.
    const std::uint64_t n = 5 + std::uint64_t{le32(p + 1)} * each;
    return n <= size ? static_cast<std::size_t>(n) : 0;
  };
  switch (p[0]) {
    case typecode::kByteList:
    case typecode::kBoolList: return counted(1);
    case typecode::kIntList:
    case typecode::kDoubleList: return counted(8);
    case typecode::kStringList: {
      if (size < 5) return 0;
      std::size_t at = 5;
      for (std::uint32_t i = 0, n = le32(p + 1); i < n; ++i) {
        // Each string is a 4-byte length and then its bytes; the subtractions never go below zero
        // because `at` never passes `size`.
        if (size - at < 4) return 0;
        const std::size_t len = le32(p + at);
        if (size - at - 4 < len) return 0;
        at += 4 + len;
      }
      return at;
    }
    case typecode::kList:
    case typecode::kMap: {
      if (size < 5) return 0;
      // A map holds twice its count of typed values, one key and one value per entry.
      const std::uint64_t n = std::uint64_t{le32(p + 1)} * (p[0] == typecode::kMap ? 2 : 1);
      std::size_t at = 5;
      for (std::uint64_t i = 0; i < n; ++i) {
        if (at == size) return 0;
        std::size_t one = scalarSizeAt(p + at, size - at);
        // Only a nested container costs a level of depth; plain items are sized without recursion.
        if (one == 0) one = sizeAt(p + at, size - at, depth + 1);
        if (one == 0) return 0;
        at += one;
      }
      return at;
    }
    case typecode::kNorvList: {
      if (size < 6) return 0;
      const std::uint32_t n = le32(p + 1);
      // After the count, p[5] gives the length of the box name that follows.
      std::size_t at = 6 + std::size_t{p[5]};
      for (std::uint32_t i = 0; i < n; ++i) {
        if (at >= size) return 0;
        // An integer key takes 5 bytes, and a string key takes 2 plus its length byte. If the
        // length byte lies past the end, the key is given the whole size so that the next check
        // fails.
        const std::size_t key = p[at] == kKeyTypeInt ? 5 : (at + 1 < size ? 2 + std::size_t{p[at + 1]} : size);
        if (size - at < key) return 0;
        at += key;
      }
      return at <= size ? at : 0;
    }
    default: return 0;  // written by an adapter, or bytes that end early
  }
}

}  // namespace

std::optional<std::string_view> ValueView::text() const {
  if (typeCode() != typecode::kString || size_ < 5) return std::nullopt;
  const std::size_t n = le32(data_ + 1);
  if (size_ - 5 < n) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(data_ + 5), n);
}

std::optional<std::int64_t> ValueView::integer() const {
  if (typeCode() != typecode::kInt || size_ < 9) return std::nullopt;
  // A stored integer is a float64; integerOfFloat64 gives it as a read would.
  return integerOfFloat64(float64At(data_ + 1));
}

std::optional<double> ValueView::number() const {
  if (typeCode() == typecode::kDouble && size_ >= 9) return float64At(data_ + 1);
  if (auto i = integer()) return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<bool> ValueView::boolean() const {
  if (typeCode() != typecode::kBool || size_ < 2) return std::nullopt;
  return data_[1] != 0;
}

std::size_t ValueView::containerSize() const { return sizeAt(data_, size_, 0); }

bool ValueView::header(std::uint8_t code, std::uint32_t& count, std::size_t& at) const {
  if (typeCode() != code || size_ < 5) return false;
  count = le32(data_ + 1);
  at = 5;
  return true;
}

ValueView StoredValue::view() const {
  // The value ends where the frame's CRC begins: the frame's first little-endian count less
  // kFrameCrcBytes. A frame without a value gives an empty view, which reads as null.
  const std::size_t end = le32(frame_) - kFrameCrcBytes;
  const std::size_t at = frameValueOffset(frame_);
  if (at >= end) return ValueView();
  return ValueView(frame_ + at, end - at);
}

Value StoredValue::decode() const { return BinaryReaderImpl::valueOfFrame(frame_, *adapters_); }

}  // namespace norv
