// Encodes frames and typed values into a growing in-memory buffer. All frames
// of one box operation go into one writer and reach the file in one write.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "store/adapters.h"
#include "store/frame.h"
#include "store/value.h"

namespace norv {

class BinaryWriterImpl {
 public:
  static constexpr std::size_t kInitialBufferSize = 4096;

  explicit BinaryWriterImpl(const AdapterTable& adapters);

  // Appends one frame, sets frame.length and returns it. Throws NorvError for
  // a key or value the format cannot hold; the buffer is then unusable for
  // the operation (the caller drops it), nothing having reached a file.
  std::uint32_t writeFrame(Frame& frame);
  // The same for a key and a value given apart (no value: a deletion frame).
  std::uint32_t writeFrame(const Key& key, const Value* value);

  Bytes toBytes() const { return Bytes(buf_.get(), buf_.get() + size_); }
  // Empties the buffer for the next operation, keeping its room (up to a
  // limit, so that one huge value does not pin memory).
  void reset();
  const std::uint8_t* data() const { return buf_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

  // Typed value: type code and payload.
  void write(const Value& value);
  void writeKey(const Key& key);

  void writeByte(std::uint8_t b) { *claim(1) = b; }
  void writeUint32(std::uint32_t v);
  // An integer, stored as the nearest float64.
  void writeInt(std::int64_t v);
  void writeDouble(double v);
  void writeBool(bool v);
  // UTF-8 text, preceded by its uint32 byte count unless writeByteCount is false.
  void writeString(std::string_view text, bool writeByteCount = true);
  void writeByteList(const Bytes& list);
  void writeIntList(const IntList& list);
  void writeDoubleList(const DoubleList& list);
  void writeBoolList(const BoolList& list);
  void writeStringList(const StringList& list);
  void writeList(const List& list);
  void writeMap(const Map& map);
  void writeNorvList(const NorvList& list);
  void writeBytes(const std::uint8_t* data, std::size_t n) {
    if (n != 0) std::memcpy(claim(n), data, n);
  }

 private:
  // Room for n more bytes at the end: the buffer grows by the n bytes and
  // the returned pointer is where they go.
  std::uint8_t* claim(std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
    std::uint8_t* p = buf_.get() + size_;
    size_ += n;
    return p;
  }
  void grow(std::size_t extra);
  void writeCount(std::size_t n);

  const AdapterTable& adapters_;
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates,
// nothing above U+10FFFF).
bool isValidUtf8(std::string_view s);

// A reference list's box name as the file stores it, one byte per character,
// into out. The name is UTF-8 in memory; false when it holds a character
// above U+00FF, which that byte cannot carry. The file holds at most
// kMaxBoxNameChars of these bytes.
bool boxNameBytes(std::string_view utf8, std::string& out);

}  // namespace norv
