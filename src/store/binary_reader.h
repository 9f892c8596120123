// Decodes frames and typed values from bytes held in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "store/adapters.h"
#include "store/frame.h"
#include "store/value.h"

namespace norv {

// Text that is not well-formed UTF-8 where the format requires it.
class Utf8DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BinaryReaderImpl {
 public:
  // The bytes must outlive the reader.
  BinaryReaderImpl(const std::uint8_t* data, std::size_t size, const AdapterTable& adapters);

  // The frame at frameOffset, or nothing when it is not a valid frame (too
  // short, bad length, bad checksum). Errors while decoding a frame that
  // passed its checks are thrown (NorvError, std::range_error,
  // Utf8DecodeError). On success the position is just after the frame.
  std::optional<Frame> readFrame(std::size_t frameOffset);

  std::size_t position() const { return pos_; }
  std::size_t availableBytes() const { return limit_ - pos_; }
  void skip(std::size_t n);

  Value read();
  Key readKey();
  // Checks one typed value as read() would, without building it: the same
  // errors for the same bytes.
  void skipValue();
  // Checks a key as readKey() would, without building it.
  void skipKey();

  // The value of a whole encoded frame that passed its checks before (a
  // deletion frame gives null).
  static Value valueOfFrame(const std::uint8_t* frame, const AdapterTable& adapters);
  // Checks the frame at frameOffset: false when it is not a valid frame
  // (as readFrame gives nothing); throws what readFrame throws for a frame
  // whose contents cannot be decoded. Decodes nothing.
  bool checkFrame(std::size_t frameOffset);
  std::uint8_t readByte() {
    need(1);
    return data_[pos_++];
  }
  std::uint32_t readUint32() {
    need(4);
    const std::uint32_t v = le32(data_ + pos_);
    pos_ += 4;
    return v;
  }
  // An integer stored as float64, truncated toward zero.
  std::int64_t readInt();
  double readDouble();
  bool readBool();
  // UTF-8 text; without byteCount a uint32 count is read first.
  std::string readString(std::optional<std::size_t> byteCount = std::nullopt);
  Bytes readByteList();
  IntList readIntList();
  DoubleList readDoubleList();
  BoolList readBoolList();
  StringList readStringList();
  List readList();
  Map readMap();
  NorvList readNorvList();

 private:
  void need(std::size_t n) const {
    if (n > limit_ - pos_) throwNotEnoughBytes();
  }
  [[noreturn]] static void throwNotEnoughBytes();
  void skipString();
  // The typed value whose code was just read.
  Value readOfCode(std::uint8_t code);
  // Reads one typed value onto the end of out.
  void readOnto(std::vector<Value>& out);

  const std::uint8_t* data_;
  // Text is checked for UTF-8 unless the frame was checked before (a record
  // decoded again from the bytes replay or the writer already checked).
  bool checkText_ = true;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::size_t limit_;
  const AdapterTable& adapters_;
};

}  // namespace norv
