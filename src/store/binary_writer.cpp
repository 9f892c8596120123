/*
 * Encodes typed values and whole frames into a growable byte buffer, in the layout
 * binary_reader.cpp decodes. write dispatches on a value's kind, writes its type code and hands
 * the value to a typed writer, or to an adapter for kinds without a built-in code. writeFrame
 * wraps a key and an optional value in a length field and a CRC-32. Every count must pass
 * writeCount's uint32 limit and text must pass isValidUtf8 before its bytes are written, and lists
 * and maps share a per-thread nesting count. Numbers go out little-endian whatever the host.
 */
#include "store/binary_writer.h"

#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "store/crc32.h"
#include "store/status.h"

namespace norv {

namespace {

// Deeper nesting than this is refused by the writer and the reader alike, so
// that neither can run out of stack on a list of lists of lists...
constexpr int kMaxNesting = 512;
// Per thread, so writers on different threads keep separate counts.
thread_local int tDepth = 0;

// One is held for each list or map being written. The constructor undoes its own increment before
// throwing, since no destructor runs after a constructor throws.
struct DepthGuard {
  DepthGuard() {
    if (++tDepth > kMaxNesting) {
      --tDepth;
      throw NorvError("Cannot write, values are nested more than 512 levels deep.");
    }
  }
  ~DepthGuard() { --tDepth; }
};

// Least significant byte first: 0x12345678 becomes 78 56 34 12.
void putLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace

// Accepts only well-formed UTF-8: lead bytes C2 to F4, the right number of continuation bytes, no
// overlong forms, no surrogates, and nothing above U+10FFFF.
bool isValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // Plain ASCII, the usual text, eight bytes at a step.
    while (i + 8 <= n) {
      std::uint64_t w;
      // memcpy reads the eight bytes without an aligned load; a word with any byte's top bit set
      // ends the fast path at that word.
      std::memcpy(&w, p + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    char32_t cp;
    // C0 and C1 are left out because every sequence they start is overlong, so two-byte forms need
    // no overlong check below.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Examples: E0 80 80 gives 0 and is overlong, ED A0 80 gives U+D800, a surrogate, and F4 90 80
    // 80 gives 0x110000, which is too large.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;  // overlong
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;                            // surrogate
    if (cp > 0x10FFFF) return false;
    i += len;
  }
  return true;
}

// Returns false, with out partly filled, for any character above U+00FF or for a lead byte at the
// very end. It does not check the second byte's top bits; writeNorvList calls it only after
// isValidUtf8 has passed.
bool boxNameBytes(std::string_view utf8, std::string& out) {
  // One byte per character: ASCII as it is, U+0080 to U+00FF from their
  // two-byte UTF-8 form (lead byte C2 or C3).
  out.clear();
  out.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  for (std::size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      out.push_back(static_cast<char>(p[i]));
      ++i;
    } else if ((p[i] == 0xC2 || p[i] == 0xC3) && i + 1 < n) {
      // C3 A9 gives (3 << 6) | 0x29 = 0xE9.
      out.push_back(static_cast<char>(((p[i] & 0x03) << 6) | (p[i + 1] & 0x3F)));
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

BinaryWriterImpl::BinaryWriterImpl(const AdapterTable& adapters)
    : adapters_(adapters), buf_(new std::uint8_t[kInitialBufferSize]), capacity_(kInitialBufferSize) {}

// Keeps the buffer for the next frame unless it grew beyond 1 MiB, so one large value does not
// hold that memory for as long as the writer lives.
void BinaryWriterImpl::reset() {
  size_ = 0;
  if (capacity_ > (1u << 20)) {
    buf_.reset(new std::uint8_t[kInitialBufferSize]);
    capacity_ = kInitialBufferSize;
  }
}

void BinaryWriterImpl::grow(std::size_t extra) {
  // The smallest power of two that is at least twice what is needed; the
  // bytes written so far move over.
  const std::size_t needed = size_ + extra;
  // Example: with 100 bytes written and 30 more wanted, needed is 130 and room is bit_ceil(260) =
  // 512. buf_ then points at a new block, so any pointer into the old one is no longer valid.
  const std::size_t room = std::bit_ceil(needed * 2);
  std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[room]);
  if (size_ != 0) std::memcpy(bigger.get(), buf_.get(), size_);
  buf_ = std::move(bigger);
  capacity_ = room;
}

void BinaryWriterImpl::writeUint32(std::uint32_t v) { putLe32(claim(4), v); }

// Every count of elements or text bytes is a uint32 on disk; a larger one is refused before any
// count byte is written.
void BinaryWriterImpl::writeCount(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) {
    throw NorvError("Cannot write, a list, map or text has more than 4294967295 elements.");
  }
  writeUint32(static_cast<std::uint32_t>(n));
}

// The IEEE bits go out least significant byte first; a big-endian host writes them one byte at a
// time.
void BinaryWriterImpl::writeDouble(double v) {
  static_assert(sizeof(double) == 8);
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  std::uint8_t* p = claim(8);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &bits, 8);
  } else {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
}

// Integers are stored as float64, so one beyond 2^53 in magnitude is rounded to the nearest
// double.
void BinaryWriterImpl::writeInt(std::int64_t v) { writeDouble(static_cast<double>(v)); }

void BinaryWriterImpl::writeBool(bool v) { writeByte(v ? 1 : 0); }

// With writeByteCount false, no count is written and the caller must supply the length some other
// way.
void BinaryWriterImpl::writeString(std::string_view text, bool writeByteCount) {
  if (!isValidUtf8(text)) throw NorvError("Cannot write, a text is not valid UTF-8.");
  if (writeByteCount) writeCount(text.size());
  writeBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void BinaryWriterImpl::writeByteList(const Bytes& list) {
  writeCount(list.size());
  writeBytes(list.data(), list.size());
}

void BinaryWriterImpl::writeIntList(const IntList& list) {
  writeCount(list.size());
  for (auto v : list) writeInt(v);
}

void BinaryWriterImpl::writeDoubleList(const DoubleList& list) {
  writeCount(list.size());
  for (auto v : list) writeDouble(v);
}

void BinaryWriterImpl::writeBoolList(const BoolList& list) {
  writeCount(list.size());
  // One claim covers the whole list, one byte per flag.
  std::uint8_t* p = claim(list.size());
  for (bool v : list) *p++ = v ? 1 : 0;
}

void BinaryWriterImpl::writeStringList(const StringList& list) {
  writeCount(list.size());
  for (const auto& s : list) writeString(s);
}

void BinaryWriterImpl::writeList(const List& list) {
  DepthGuard guard;
  writeCount(list.size());
  for (const auto& v : list) write(v);
}

void BinaryWriterImpl::writeMap(const Map& map) {
  DepthGuard guard;
  // Each key is followed by its value, the order readMap reads them in.
  writeCount(map.size());
  for (std::size_t i = 0; i < map.size(); ++i) {
    write(map.keyAt(i));
    write(map.valueAt(i));
  }
}

// Checked in this order: UTF-8, then one byte per character, then at most kMaxBoxNameChars of
// those bytes, so that the length fits its one byte. Then come the key count, the name's length,
// the name and the keys, as readNorvList reads them.
void BinaryWriterImpl::writeNorvList(const NorvList& list) {
  if (!isValidUtf8(list.boxName)) {
    throw NorvError("Cannot write, a reference list's box name is not valid UTF-8.");
  }
  std::string stored;
  if (!boxNameBytes(list.boxName, stored)) {
    throw NorvError("Cannot write, a reference list's box name has a character above U+00FF.");
  }
  if (stored.size() > kMaxBoxNameChars) {
    throw NorvError("Cannot write, a reference list's box name is longer than 255 characters.");
  }
  writeCount(list.keys.size());
  writeByte(static_cast<std::uint8_t>(stored.size()));
  writeBytes(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size());
  for (const auto& k : list.keys) writeKey(k);
}

// A string key is a type byte, a one-byte length and its UTF-8 bytes, so its size is capped at
// kMaxStringKeyBytes; an integer key is a type byte and a uint32, so only 0 to kMaxIntKey fits.
void BinaryWriterImpl::writeKey(const Key& key) {
  if (key.isString()) {
    const auto& s = key.asString();
    if (s.size() > kMaxStringKeyBytes) {
      throw NorvError("Cannot write, string key is longer than 255 UTF-8 bytes.");
    }
    if (!isValidUtf8(s)) throw NorvError("Cannot write, string key is not valid UTF-8.");
    writeByte(kKeyTypeString);
    writeByte(static_cast<std::uint8_t>(s.size()));
    writeBytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  } else {
    const auto v = key.asInt();
    if (v < 0 || v > kMaxIntKey) {
      throw NorvError("Cannot write, integer key " + std::to_string(v) + " is outside 0 to 4294967295.");
    }
    writeByte(kKeyTypeInt);
    writeUint32(static_cast<std::uint32_t>(v));
  }
}

void BinaryWriterImpl::write(const Value& value) {
  switch (value.kind()) {
    case Kind::Null: writeByte(typecode::kNull); return;
    case Kind::Int:
      writeByte(typecode::kInt);
      writeInt(value.as<std::int64_t>());
      return;
    case Kind::Double:
      writeByte(typecode::kDouble);
      writeDouble(value.as<double>());
      return;
    case Kind::Bool:
      writeByte(typecode::kBool);
      writeBool(value.as<bool>());
      return;
    case Kind::String:
      writeByte(typecode::kString);
      writeString(value.as<std::string>());
      return;
    case Kind::NorvList:
      writeByte(typecode::kNorvList);
      writeNorvList(value.as<NorvList>());
      return;
    case Kind::ByteList:
      writeByte(typecode::kByteList);
      writeByteList(value.as<Bytes>());
      return;
    case Kind::IntList:
      writeByte(typecode::kIntList);
      writeIntList(value.as<IntList>());
      return;
    case Kind::DoubleList:
      writeByte(typecode::kDoubleList);
      writeDoubleList(value.as<DoubleList>());
      return;
    case Kind::BoolList:
      writeByte(typecode::kBoolList);
      writeBoolList(value.as<BoolList>());
      return;
    case Kind::StringList:
      writeByte(typecode::kStringList);
      writeStringList(value.as<StringList>());
      return;
    case Kind::List:
      writeByte(typecode::kList);
      writeList(value.as<List>());
      return;
    case Kind::Map:
      writeByte(typecode::kMap);
      writeMap(value.as<Map>());
      return;
    // DateTime and BigInt have no built-in code and go to the adapters like any other such kind.
    case Kind::DateTime:
    case Kind::BigInt: break;
  }
  const TypeAdapter* adapter = adapters_.findAdapterForValue(value);
  if (!adapter) {
    throw NorvError(std::string("Cannot write, unknown type: ") + kindName(value.kind()) +
                    ". Did you forget to register an adapter?");
  }
  // The adapter's typeId takes the place of a type code; readOfCode looks it up again on the way
  // back.
  writeByte(adapter->typeId());
  adapter->write(*this, value);
}

std::uint32_t BinaryWriterImpl::writeFrame(Frame& frame) {
  // A deleted frame gets no value, which the reader takes as a deletion; frame.length receives the
  // encoded size.
  const std::uint32_t length = writeFrame(frame.key, frame.deleted ? nullptr : &frame.value);
  frame.length = length;
  return length;
}

// Layout: the length field, the key, the value if any, and a CRC-32 of everything before it.
// Example: an integer key with a null value takes 4 + 5 + 1 + 4 = 14 bytes.
std::uint32_t BinaryWriterImpl::writeFrame(const Key& key, const Value* value) {
  const std::size_t start = size_;
  // Claimed now and filled in at the end, once the size is known; start is kept as an offset
  // because later writes may move buf_ to a new block.
  claim(4);  // the length, filled in below
  writeKey(key);
  if (value) write(*value);
  // The length counts its own four bytes and the checksum still to come.
  const std::size_t length = size_ - start + kFrameCrcBytes;
  if (length > std::numeric_limits<std::uint32_t>::max()) {
    throw NorvError("Cannot write, a frame is larger than 4 GiB.");
  }
  putLe32(buf_.get() + start, static_cast<std::uint32_t>(length));
  // The CRC covers the length field too, as readFrame checks it.
  const std::uint32_t crc = Crc32::compute(buf_.get(), start, size_ - start);
  writeUint32(crc);
  return static_cast<std::uint32_t>(length);
}

}  // namespace norv
