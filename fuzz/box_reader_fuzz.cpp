// Feeds arbitrary bytes to the box file reader. Every input must either be
// replayed (up to its first invalid frame) or rejected with one of the
// reader's own errors; nothing may crash, hang or read out of bounds. The
// replay only checks frames and keeps their bytes; every record it keeps
// must then decode without an error, to what a full decode of the same
// frame gives; and every record read in place must take exactly the bytes
// the full read takes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>

#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/frame_helper.h"
#include "store/keystore.h"
#include "store/norv.h"

namespace {

// Reads every part of a value in place; a map or list that cannot be read
// in place must be one whose size cannot be told either.
void walkInPlace(const norv::ValueView& v) {
  (void)v.text();
  (void)v.integer();
  (void)v.number();
  (void)v.boolean();
  const bool sized = v.encodedSize().has_value();
  if (v.typeCode() == norv::typecode::kMap) {
    const bool read = v.forEachEntry([](const norv::ValueView& k, const norv::ValueView& e) {
      walkInPlace(k);
      walkInPlace(e);
      return true;
    });
    if (read != sized) __builtin_trap();
  } else if (v.typeCode() == norv::typecode::kList) {
    const bool read = v.forEachElement([](const norv::ValueView& e) {
      walkInPlace(e);
      return true;
    });
    if (read != sized) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const norv::AdapterTable adapters = norv::AdapterTable::withDefaults();
  norv::Keystore keystore(nullptr, &adapters);
  std::int64_t end = 0;
  try {
    end = norv::FrameHelper::framesFromBytes(data, size, keystore, adapters);
    if (end < -1 || end > static_cast<std::int64_t>(size)) __builtin_trap();
  } catch (const norv::NorvError&) {
    return 0;
  } catch (const std::range_error&) {
    return 0;
  } catch (const std::invalid_argument&) {
    return 0;
  } catch (const norv::Utf8DecodeError&) {
    return 0;
  }
  // The same frames decoded in full, one by one.
  std::map<norv::Key, norv::Value> expected;
  norv::BinaryReaderImpl reader(data, size, adapters);
  const std::size_t limit = end == -1 ? size : static_cast<std::size_t>(end);
  for (std::size_t pos = 0; pos < limit;) {
    auto frame = reader.readFrame(pos);  // must not throw: replay checked it
    if (!frame) __builtin_trap();
    if (frame->deleted) {
      expected.erase(frame->key);
    } else {
      expected[frame->key] = frame->value;
    }
    pos = reader.position();
  }
  if (expected.size() != keystore.length()) __builtin_trap();
  for (const auto& [key, value] : expected) {
    auto got = keystore.get(key);
    if (!got) __builtin_trap();
    // NaN never equals itself; compare what the writer would make of both.
    if (!(*got == value)) {
      norv::BinaryWriterImpl a(adapters), b(adapters);
      a.write(*got);
      b.write(value);
      if (a.toBytes() != b.toBytes()) __builtin_trap();
    }
  }
  // Read in place: the size of every value the view can tell is what the
  // full read takes.
  keystore.forEachStoredAfter(nullptr, [&](const norv::Key&, const norv::StoredValue& stored) {
    const norv::ValueView v = stored.view();
    walkInPlace(v);
    if (const auto n = v.encodedSize()) {
      norv::BinaryReaderImpl r(v.data(), v.size(), adapters);
      r.skipValue();
      if (r.position() != *n) __builtin_trap();
    }
    return true;
  });
  return 0;
}
