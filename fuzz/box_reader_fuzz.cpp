// Feeds arbitrary bytes to the box file reader. Every input must either be
// replayed (up to its first invalid frame) or rejected with one of the
// reader's own errors; nothing may crash, hang or read out of bounds. The
// replay only checks frames and keeps their bytes; every record it keeps
// must then decode without an error, to what a full decode of the same
// frame gives.
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>

#include "store/binary_reader.h"
#include "store/binary_writer.h"
#include "store/frame_helper.h"
#include "store/keystore.h"
#include "store/norv.h"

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
  return 0;
}
