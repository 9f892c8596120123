// The unit of a box file: one frame per put or delete.
//
// A box file is a sequence of frames with nothing before, between or after
// them. All integers are little-endian; float64 is IEEE 754 binary64.
//
//   offset  width   field
//   0       4       L: uint32, length of the whole frame including this field
//                   and the checksum (so L >= 8)
//   4       varies  key:  0x00 + uint32 (integer key 0..4294967295)
//                         0x01 + uint8 n + n UTF-8 bytes (string key)
//   ...     varies  value: one typed value (type code byte + payload);
//                   absent in a deletion frame, which ends right after the key
//   L - 4   4       CRC-32 (zlib) of bytes 0 .. L - 5 of the frame
//
// Type codes: 0 null, 1 integer (as float64), 2 float64, 3 bool (uint8),
// 4 string (uint32 count + bytes), 5 byte list, 6 integer list (float64 each),
// 7 float64 list, 8 bool list, 9 string list, 10 list of typed values,
// 11 map (count, then key and value as typed values, in order),
// 12 reference list (count, uint8 name length, name, count keys),
// 16 date-time without zone (float64 ms), 17 big integer (uint8 n + decimal
// text), 18 date-time (float64 ms + uint8 UTC flag). 16..18 are adapters.
//
// A reader accepts a frame only when its length fits in what is left of the
// file and its checksum matches; everything from the first frame that fails
// is a damaged tail. Bytes left in a body after the value are skipped.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

#include "store/value.h"

namespace norv {

// A little-endian uint32, as the file stores every count and length.
inline std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A little-endian float64.
inline double float64At(const std::uint8_t* p) {
  std::uint64_t bits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bits, p, 8);
  } else {
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  }
  return std::bit_cast<double>(bits);
}

// The integer a stored float64 stands for: truncated toward zero and held to
// the int64 range; nothing when it is not finite.
inline std::optional<std::int64_t> integerOfFloat64(double d) {
  if (!std::isfinite(d)) return std::nullopt;
  const double t = std::trunc(d);
  // 2^63 is the first double past the int64 range.
  if (t >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (t < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(t);
}

inline constexpr std::size_t kFrameLengthBytes = 4;
inline constexpr std::size_t kFrameCrcBytes = 4;
inline constexpr std::uint32_t kMinFrameLength = 8;

inline constexpr std::uint8_t kKeyTypeInt = 0;
inline constexpr std::uint8_t kKeyTypeString = 1;
inline constexpr std::size_t kMaxStringKeyBytes = 255;
inline constexpr std::int64_t kMaxIntKey = 4294967295LL;
// A reference list's box name and a big integer's decimal text have a
// one-byte count: at most 255 characters, one byte each.
inline constexpr std::size_t kMaxBoxNameChars = 255;
inline constexpr std::size_t kMaxBigIntChars = 255;

// Where the value of a checked frame starts: after its length and its key.
inline std::size_t frameValueOffset(const std::uint8_t* frame) {
  return kFrameLengthBytes +
         (frame[kFrameLengthBytes] == kKeyTypeInt ? 5 : 2 + std::size_t{frame[kFrameLengthBytes + 1]});
}

namespace typecode {
inline constexpr std::uint8_t kNull = 0;
inline constexpr std::uint8_t kInt = 1;
inline constexpr std::uint8_t kDouble = 2;
inline constexpr std::uint8_t kBool = 3;
inline constexpr std::uint8_t kString = 4;
inline constexpr std::uint8_t kByteList = 5;
inline constexpr std::uint8_t kIntList = 6;
inline constexpr std::uint8_t kDoubleList = 7;
inline constexpr std::uint8_t kBoolList = 8;
inline constexpr std::uint8_t kStringList = 9;
inline constexpr std::uint8_t kList = 10;
inline constexpr std::uint8_t kMap = 11;
inline constexpr std::uint8_t kNorvList = 12;
inline constexpr std::uint8_t kDateTimeWithoutTz = 16;
inline constexpr std::uint8_t kBigInt = 17;
inline constexpr std::uint8_t kDateTimeWithTz = 18;
}  // namespace typecode

// One frame as the writer, the reader and the engine pass it around.
struct Frame {
  Key key;
  Value value;  // null in a deletion frame
  bool deleted = false;
  std::optional<std::uint32_t> length;  // L, once written or read
  std::int64_t offset = -1;             // position in the box file; -1 until written
  // The frame's encoded bytes when already made (the writer's buffer); the
  // keystore copies them instead of encoding again.
  const std::uint8_t* encoded = nullptr;

  static Frame put(Key k, Value v) {
    Frame f;
    f.key = std::move(k);
    f.value = std::move(v);
    return f;
  }
  static Frame deletion(Key k) {
    Frame f;
    f.key = std::move(k);
    f.deleted = true;
    return f;
  }
};

// Hash of a key, for the point-lookup indexes.
struct KeyHash {
  std::size_t operator()(const Key& k) const noexcept {
    if (k.isInt()) return std::hash<std::int64_t>{}(k.asInt());
    return std::hash<std::string_view>{}(k.asString()) ^ 0x9e3779b97f4a7c15ULL;
  }
};

}  // namespace norv
