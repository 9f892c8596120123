#include "store/frame_helper.h"

#include <cstring>
#include <exception>
#include <thread>

#include "store/binary_reader.h"

namespace norv {

namespace {

// What checking the frames from some offset on found first: the offset of the
// first frame that is not valid (or `size` when all are), and the error of a
// frame that passed its checksum but could not be read, when that came first.
struct CheckResult {
  std::size_t stop = 0;
  std::exception_ptr error;
};

CheckResult checkFrom(const std::uint8_t* data, std::size_t size, std::size_t from, const AdapterTable& adapters) {
  CheckResult r;
  BinaryReaderImpl reader(data, size, adapters);
  std::size_t pos = from;
  try {
    while (pos < size && reader.checkFrame(pos)) pos = reader.position();
  } catch (...) {
    r.error = std::current_exception();
  }
  r.stop = pos;
  return r;
}

}  // namespace

std::int64_t FrameHelper::replayImage(RawBytes image, std::size_t size, Keystore& keystore,
                                      const AdapterTable& adapters, std::size_t parallelFrom, std::size_t checkedUpTo,
                                      SavedIndex* index) {
  const std::uint8_t* data = image.get();
  keystore.adoptImage(std::move(image), size);
  // The frame lengths give an upper bound on the number of keys, so the
  // index is sized once instead of growing step by step. The same walk finds
  // the frame that starts the second half of a large file.
  struct Walk {
    std::size_t frames = 0;
    std::size_t half = 0;
    bool reachesChecked = false;
  };
  auto walk = [&](std::size_t from) {
    Walk w;
    w.reachesChecked = checkedUpTo == from;
    for (std::size_t p = from; size - p >= kFrameLengthBytes;) {
      const std::uint32_t length = le32(data + p);
      if (length < kMinFrameLength || length > size - p) break;
      if (w.half == 0 && p >= size / 2) w.half = p;
      ++w.frames;
      p += length;
      if (p == checkedUpTo) w.reachesChecked = true;
    }
    return w;
  };
  std::size_t start = 0;
  Walk w;
  if (index && index->entries && index->length > 0 && index->length <= checkedUpTo && checkedUpTo <= size &&
      keystore.length() == 0) {
    // Only the frames after the saved index are read.
    w = walk(index->length);
    if (w.reachesChecked) {
      keystore.adoptIndex(data, *index->entries, index->deletedEntries, w.frames);
      index->used = true;
      start = index->length;
    }
  }
  if (start == 0) {
    w = walk(0);
    if (keystore.length() == 0) keystore.reserve(w.frames);
  }
  const std::size_t half = w.half;
  if (!w.reachesChecked || checkedUpTo > size) checkedUpTo = 0;

  // A large file's second half is checked (checksums and structure) on a
  // thread of its own while this one checks and replays the first half; the
  // keystore still takes the frames in file order here. What the second half
  // found only counts if the first half was whole up to it.
  CheckResult second;
  std::jthread checker;
  if (checkedUpTo == 0 && size >= parallelFrom && half > 0) {
    checker = std::jthread([&] { second = checkFrom(data, size, half, adapters); });
  }
  const std::size_t firstEnd = checker.joinable() ? half : size;

  BinaryReaderImpl reader(data, size, adapters);
  std::size_t pos = start;
  while (pos < checkedUpTo) {
    keystore.replay(data + pos);
    pos += le32(data + pos);
  }
  while (pos < firstEnd) {
    // A frame cut short or failing its checksum ends the valid part. This is
    // also what a crash in the middle of an append leaves behind, so it is
    // not an error: the engine cuts the tail off and keeps what came before.
    if (!reader.checkFrame(pos)) {
      if (checker.joinable()) checker.join();
      keystore.finishReplay();
      return static_cast<std::int64_t>(pos);
    }
    keystore.replay(data + pos);
    pos = reader.position();
  }
  if (checker.joinable()) {
    checker.join();
    for (; pos < second.stop; pos += le32(data + pos)) keystore.replay(data + pos);
    if (second.error) std::rethrow_exception(second.error);
    if (pos < size) {
      keystore.finishReplay();
      return static_cast<std::int64_t>(pos);
    }
  }
  keystore.finishReplay();
  return -1;
}

std::int64_t FrameHelper::framesFromBytes(const std::uint8_t* data, std::size_t size, Keystore& keystore,
                                          const AdapterTable& adapters) {
  RawBytes copy = allocateRaw(size);
  if (size > 0) std::memcpy(copy.get(), data, size);
  return replayImage(std::move(copy), size, keystore, adapters);
}

std::int64_t FrameIoHelper::framesFromFile(FileSystem& fs, const std::string& path, Keystore& keystore,
                                           const AdapterTable& adapters) {
  std::size_t size = 0;
  RawBytes bytes = fs.readAllRaw(path, size);
  return FrameHelper::replayImage(std::move(bytes), size, keystore, adapters);
}

}  // namespace norv
