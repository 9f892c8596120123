// Feeds arbitrary bytes to the box file reader. Every input must either be
// replayed (up to its first invalid frame) or rejected with one of the
// reader's own errors; nothing may crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "store/binary_reader.h"
#include "store/frame_helper.h"
#include "store/keystore.h"
#include "store/norv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const norv::AdapterTable adapters = norv::AdapterTable::withDefaults();
  norv::Keystore keystore;
  norv::FileIndex index;
  try {
    const std::int64_t end =
        norv::FrameHelper::framesFromBytes(data, size, keystore, adapters, &index);
    if (end < -1 || end > static_cast<std::int64_t>(size)) __builtin_trap();
    // Every live key has a place in the file, inside the valid part.
    if (index.size() != keystore.length()) __builtin_trap();
    for (auto* slot : index.sortedByOffset()) {
      const auto limit = end == -1 ? static_cast<std::int64_t>(size) : end;
      if (slot->offset < 0 || slot->offset + slot->length > limit) __builtin_trap();
    }
  } catch (const norv::NorvError&) {
  } catch (const std::range_error&) {
  } catch (const std::invalid_argument&) {
  } catch (const norv::Utf8DecodeError&) {
  }
  return 0;
}
