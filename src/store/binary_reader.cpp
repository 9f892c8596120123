/*
 * Decodes the store's frames and typed values from a byte buffer held in memory. readFrame and
 * checkFrame check a frame's length and CRC-32, then narrow limit_ to the frame's body so that no
 * decoding runs into the checksum or the next frame. read dispatches on a one-byte type code to
 * the typed readers, and each skip method mirrors its read counterpart without building a value.
 * Every read goes through need, which refuses to pass limit_, so a damaged count fails with
 * std::range_error instead of reading beyond the buffer. List and map nesting is counted per
 * thread, and codes that are not built in go to a registered adapter.
 */
#include "store/binary_reader.h"

#include <string>

#include "store/binary_writer.h"
#include "store/crc32.h"
#include "store/status.h"

namespace norv {

namespace {

// The same limit the writer applies to lists and maps.
constexpr int kMaxNesting = 512;

// Counts one level of list or map nesting for as long as it lives. When the count passes
// kMaxNesting, the constructor undoes its own increment before throwing, because no destructor
// runs for an object whose constructor threw.
struct ReadDepthGuard {
  explicit ReadDepthGuard(int& depth) : depth_(depth) {
    if (++depth_ > kMaxNesting) {
      --depth_;
      throw std::range_error("Values are nested more than 512 levels deep.");
    }
  }
  ~ReadDepthGuard() { --depth_; }
  int& depth_;
};

// Per thread, so readers on different threads keep separate counts; it is back to its old value
// whenever a read returns or unwinds.
thread_local int tReadDepth = 0;

}  // namespace

// limit_ starts at the whole buffer; readFrame and checkFrame narrow it to one frame's body and
// widen it again afterwards.
BinaryReaderImpl::BinaryReaderImpl(const std::uint8_t* data, std::size_t size, const AdapterTable& adapters)
    : data_(data), size_(size), limit_(size), adapters_(adapters) {}

void BinaryReaderImpl::throwNotEnoughBytes() { throw std::range_error("Not enough bytes available."); }

// need throws before pos_ moves, so a short buffer leaves the position where it was.
void BinaryReaderImpl::skip(std::size_t n) {
  need(n);
  pos_ += n;
}

std::optional<Frame> BinaryReaderImpl::readFrame(std::size_t frameOffset) {
  // A decode that threw leaves limit_ at the previous frame's body; widening it first keeps that
  // from cutting short the checks of this frame.
  limit_ = size_;
  // Each check is written as a subtraction from the bytes left, so no sum can overflow; too few
  // bytes for the length field means there is no frame.
  if (frameOffset > size_ || size_ - frameOffset < kFrameLengthBytes) return std::nullopt;
  const std::uint32_t length = le32(data_ + frameOffset);
  if (length < kMinFrameLength) return std::nullopt;
  if (length > size_ - frameOffset) return std::nullopt;
  const std::uint32_t stored = le32(data_ + frameOffset + length - kFrameCrcBytes);
  // The CRC covers the length field and the body: everything before the stored checksum.
  if (Crc32::compute(data_, frameOffset, length - kFrameCrcBytes) != stored) return std::nullopt;

  pos_ = frameOffset + kFrameLengthBytes;
  // Ends the body at the checksum, so key and value decoding cannot read it. Example: a 14-byte
  // frame at offset 100 has its CRC at 110 to 113, limit_ 110, and the next frame starts at 114.
  limit_ = frameOffset + length - kFrameCrcBytes;
  Frame frame;
  frame.key = readKey();
  // A key with nothing after it is a deletion; writeFrame writes no value for one.
  if (pos_ == limit_) {
    frame.deleted = true;
  } else {
    frame.value = read();
  }
  // Whatever is left of the body is skipped.
  pos_ = frameOffset + length;
  limit_ = size_;
  frame.length = length;
  frame.offset = static_cast<std::int64_t>(frameOffset);
  return frame;
}

// Makes the same checks as readFrame, with skipKey and skipValue in place of building, so both
// accept and refuse the same frames.
bool BinaryReaderImpl::checkFrame(std::size_t frameOffset) {
  limit_ = size_;
  if (frameOffset > size_ || size_ - frameOffset < kFrameLengthBytes) return false;
  const std::uint32_t length = le32(data_ + frameOffset);
  if (length < kMinFrameLength) return false;
  if (length > size_ - frameOffset) return false;
  const std::uint32_t stored = le32(data_ + frameOffset + length - kFrameCrcBytes);
  if (Crc32::compute(data_, frameOffset, length - kFrameCrcBytes) != stored) return false;
  pos_ = frameOffset + kFrameLengthBytes;
  limit_ = frameOffset + length - kFrameCrcBytes;
  skipKey();
  if (pos_ != limit_) skipValue();
  pos_ = frameOffset + length;
  limit_ = size_;
  return true;
}

Value BinaryReaderImpl::valueOfFrame(const std::uint8_t* frame, const AdapterTable& adapters) {
  const std::uint32_t length = le32(frame);
  // The reader's size stops at the checksum, so its limit_ is the end of the body; text checks are
  // off because the frame was checked when it was first read or written.
  BinaryReaderImpl r(frame, length - kFrameCrcBytes, adapters);
  r.checkText_ = false;
  // The key was checked with the frame; only its length matters here.
  r.pos_ = frameValueOffset(frame);
  // Nothing after the key means a deletion frame, which gives null.
  if (r.pos_ >= r.limit_) return Value();
  return r.read();
}

// String keys are checked for UTF-8 here whatever checkText_ holds.
void BinaryReaderImpl::skipKey() {
  const std::uint8_t type = readByte();
  if (type == kKeyTypeInt) {
    skip(4);
  } else if (type == kKeyTypeString) {
    const std::size_t n = readByte();
    need(n);
    if (!isValidUtf8(std::string_view(reinterpret_cast<const char*>(data_ + pos_), n))) {
      throw Utf8DecodeError("Invalid UTF-8 text at byte offset " + std::to_string(pos_) + ".");
    }
    pos_ += n;
  } else {
    throw NorvError("Unsupported key type. Frame might be corrupted.");
  }
}

void BinaryReaderImpl::skipString() {
  const std::size_t n = readUint32();
  need(n);
  if (!isValidUtf8(std::string_view(reinterpret_cast<const char*>(data_ + pos_), n))) {
    throw Utf8DecodeError("Invalid UTF-8 text at byte offset " + std::to_string(pos_) + ".");
  }
  pos_ += n;
}

void BinaryReaderImpl::skipValue() {
  const std::uint8_t code = readByte();
  switch (code) {
    case typecode::kNull: return;
    case typecode::kInt: (void)readInt(); return;
    case typecode::kDouble: skip(8); return;
    case typecode::kBool: skip(1); return;
    case typecode::kString: skipString(); return;
    case typecode::kByteList: skip(readUint32()); return;
    // need refuses a count the remaining bytes cannot hold before the loop starts; each integer is
    // still read so that a value that is not finite fails, as in readIntList.
    case typecode::kIntList: {
      const std::size_t n = readUint32();
      need(n * 8);
      for (std::size_t i = 0; i < n; ++i) (void)readInt();
      return;
    }
    // Any eight bytes are a double, so the whole list is skipped in one step.
    case typecode::kDoubleList: {
      const std::size_t n = readUint32();
      skip(n * 8);
      return;
    }
    case typecode::kBoolList: skip(readUint32()); return;
    case typecode::kStringList: {
      const std::size_t n = readUint32();
      need(n * 4);
      for (std::size_t i = 0; i < n; ++i) skipString();
      return;
    }
    case typecode::kList: {
      ReadDepthGuard guard(tReadDepth);
      const std::size_t n = readUint32();
      need(n);
      for (std::size_t i = 0; i < n; ++i) skipValue();
      return;
    }
    // A map is n keys and n values, read alternately, as readMap reads them.
    case typecode::kMap: {
      ReadDepthGuard guard(tReadDepth);
      const std::size_t n = readUint32();
      need(n * 2);
      for (std::size_t i = 0; i < 2 * n; ++i) skipValue();
      return;
    }
    // A reference list is decoded and dropped, which checks it exactly as read would.
    case typecode::kNorvList: (void)readNorvList(); return;
    default: break;
  }
  // Any other code must be a registered adapter's type id; its value is read and discarded.
  const TypeAdapter* adapter = adapters_.findAdapterForTypeId(code);
  if (!adapter) {
    throw NorvError("Cannot read, unknown typeId: " + std::to_string(code) +
                    ". Did you forget to register an adapter?");
  }
  (void)adapter->read(*this);
}

double BinaryReaderImpl::readDouble() {
  need(8);
  const double d = float64At(data_ + pos_);
  pos_ += 8;
  return d;
}

// Integers are stored as float64; integerOfFloat64 gives nothing for a value that is not finite,
// and that is an error.
std::int64_t BinaryReaderImpl::readInt() {
  if (const auto i = integerOfFloat64(readDouble())) return *i;
  throw std::range_error("Integer value is not finite.");
}

bool BinaryReaderImpl::readBool() { return readByte() != 0; }

// Keys pass their one-byte length as byteCount, while values read a uint32 count. The UTF-8 check
// runs before pos_ moves, so the offset in the message is where the text starts.
std::string BinaryReaderImpl::readString(std::optional<std::size_t> byteCount) {
  const std::size_t n = byteCount ? *byteCount : readUint32();
  need(n);
  std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
  if (checkText_ && !isValidUtf8(s)) {
    throw Utf8DecodeError("Invalid UTF-8 text at byte offset " + std::to_string(pos_) + ".");
  }
  pos_ += n;
  return s;
}

// Integer keys are stored as uint32, so they come back in 0 to 4294967295, the range writeKey
// allows.
Key BinaryReaderImpl::readKey() {
  const std::uint8_t type = readByte();
  if (type == kKeyTypeInt) return Key(static_cast<std::int64_t>(readUint32()));
  if (type == kKeyTypeString) {
    const std::size_t n = readByte();
    return Key(readString(n));
  }
  throw NorvError("Unsupported key type. Frame might be corrupted.");
}

Bytes BinaryReaderImpl::readByteList() {
  const std::size_t n = readUint32();
  need(n);
  // The bytes are copied; the result does not point into the buffer.
  Bytes out(data_ + pos_, data_ + pos_ + n);
  pos_ += n;
  return out;
}

IntList BinaryReaderImpl::readIntList() {
  const std::size_t n = readUint32();
  // The whole list is checked against the remaining bytes before reserve, so a damaged count
  // cannot make it allocate far more than the frame could hold.
  need(n * 8);
  IntList out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(readInt());
  return out;
}

DoubleList BinaryReaderImpl::readDoubleList() {
  const std::size_t n = readUint32();
  need(n * 8);
  DoubleList out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(readDouble());
  return out;
}

BoolList BinaryReaderImpl::readBoolList() {
  const std::size_t n = readUint32();
  need(n);
  BoolList out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(readBool());
  return out;
}

StringList BinaryReaderImpl::readStringList() {
  const std::size_t n = readUint32();
  need(n * 4);  // every element takes at least its count
  StringList out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(readString());
  return out;
}

List BinaryReaderImpl::readList() {
  ReadDepthGuard guard(tReadDepth);
  const std::size_t n = readUint32();
  need(n);  // every element takes at least its type code
  List out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(read());
  return out;
}

Map BinaryReaderImpl::readMap() {
  ReadDepthGuard guard(tReadDepth);
  const std::size_t n = readUint32();
  need(n * 2);  // every entry takes at least two type codes
  Map out;
  // kv_ holds keys and values alternately, so 2n reads fill n entries.
  out.kv_.reserve(2 * n);
  for (std::size_t i = 0; i < 2 * n; ++i) readOnto(out.kv_);
  // A key that the frame repeats keeps its first place and its last value,
  // as reading the pairs into a map one by one gives.
  out.mergeRepeatedKeys();
  return out;
}

NorvList BinaryReaderImpl::readNorvList() {
  const std::size_t n = readUint32();
  // After the key count come the box name's one-byte length and its bytes, the order writeNorvList
  // writes them in.
  const std::size_t nameLength = readByte();
  need(nameLength);
  NorvList out;
  // The box name is one byte per character (U+0000 to U+00FF); in memory it
  // is UTF-8.
  out.boxName.reserve(nameLength);
  for (std::size_t i = 0; i < nameLength; ++i) {
    const std::uint8_t c = data_[pos_ + i];
    if (c < 0x80) {
      out.boxName.push_back(static_cast<char>(c));
    } else {
      // A byte from 0x80 up becomes two bytes; for 0xE9 these are 0xC0 | 3 and 0x80 | 0x29, giving
      // C3 A9.
      out.boxName.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.boxName.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  pos_ += nameLength;
  need(n * 2);  // every key takes at least two bytes
  out.keys.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.keys.push_back(readKey());
  return out;
}

// Used for map entries. Null, Int, Double, Bool and String are built directly at the end of the
// vector; every other code goes through readOfCode.
void BinaryReaderImpl::readOnto(std::vector<Value>& out) {
  // The kinds of a record's fields are made in place; others go through
  // readOfCode.
  const std::uint8_t code = readByte();
  switch (code) {
    case typecode::kNull: out.emplace_back(); return;
    case typecode::kInt: out.emplace_back(readInt()); return;
    case typecode::kDouble: out.emplace_back(readDouble()); return;
    case typecode::kBool: out.emplace_back(readBool()); return;
    case typecode::kString: {
      const std::size_t n = readUint32();
      need(n);
      const char* text = reinterpret_cast<const char*>(data_ + pos_);
      if (checkText_ && !isValidUtf8(std::string_view(text, n))) {
        throw Utf8DecodeError("Invalid UTF-8 text at byte offset " + std::to_string(pos_) + ".");
      }
      // The Value is built from a view of the buffer's text, and pos_ moves past the text only
      // after that.
      out.emplace_back(Value::FromText{}, std::string_view(text, n));
      pos_ += n;
      return;
    }
    default: out.push_back(readOfCode(code)); return;
  }
}

Value BinaryReaderImpl::read() { return readOfCode(readByte()); }

// Each built-in code has its own reader; any other code is looked up among the registered
// adapters, and a code with no adapter is an error that names it.
Value BinaryReaderImpl::readOfCode(std::uint8_t code) {
  switch (code) {
    case typecode::kNull: return Value();
    case typecode::kInt: return Value(readInt());
    case typecode::kDouble: return Value(readDouble());
    case typecode::kBool: return Value(readBool());
    case typecode::kString: return Value(readString());
    case typecode::kByteList: return Value(readByteList());
    case typecode::kIntList: return Value(readIntList());
    case typecode::kDoubleList: return Value(readDoubleList());
    case typecode::kBoolList: return Value(readBoolList());
    case typecode::kStringList: return Value(readStringList());
    case typecode::kList: return Value(readList());
    case typecode::kMap: return Value(readMap());
    case typecode::kNorvList: return Value(readNorvList());
    default: break;
  }
  const TypeAdapter* adapter = adapters_.findAdapterForTypeId(code);
  if (!adapter) {
    throw NorvError("Cannot read, unknown typeId: " + std::to_string(code) +
                    ". Did you forget to register an adapter?");
  }
  return adapter->read(*this);
}

}  // namespace norv
