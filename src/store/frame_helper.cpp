#include "store/frame_helper.h"

#include <cstring>

#include "store/binary_reader.h"

namespace norv {

std::int64_t FrameHelper::replayImage(RawBytes image, std::size_t size, Keystore& keystore,
                                      const AdapterTable& adapters) {
  const std::uint8_t* data = image.get();
  keystore.adoptImage(std::move(image), size);
  // The frame lengths give an upper bound on the number of keys, so the
  // index is sized once instead of growing step by step.
  std::size_t frames = 0;
  for (std::size_t p = 0; size - p >= kFrameLengthBytes;) {
    std::uint32_t length = 0;
    for (std::size_t b = 0; b < kFrameLengthBytes; ++b) {
      length |= static_cast<std::uint32_t>(data[p + b]) << (8 * b);
    }
    if (length < kMinFrameLength || length > size - p) break;
    ++frames;
    p += length;
  }
  if (keystore.length() == 0) keystore.reserve(frames);

  BinaryReaderImpl reader(data, size, adapters);
  std::size_t pos = 0;
  while (pos < size) {
    // A frame cut short or failing its checksum ends the valid part. This is
    // also what a crash in the middle of an append leaves behind, so it is
    // not an error: the engine cuts the tail off and keeps what came before.
    if (!reader.checkFrame(pos)) {
      keystore.finishReplay();
      return static_cast<std::int64_t>(pos);
    }
    keystore.replay(data + pos);
    pos = reader.position();
  }
  keystore.finishReplay();
  return -1;
}

std::int64_t FrameHelper::framesFromBytes(const std::uint8_t* data, std::size_t size,
                                          Keystore& keystore, const AdapterTable& adapters) {
  RawBytes copy = allocateRaw(size);
  if (size > 0) std::memcpy(copy.get(), data, size);
  return replayImage(std::move(copy), size, keystore, adapters);
}

std::int64_t FrameIoHelper::framesFromFile(FileSystem& fs, const std::string& path,
                                           Keystore& keystore, const AdapterTable& adapters) {
  std::size_t size = 0;
  RawBytes bytes = fs.readAllRaw(path, size);
  return FrameHelper::replayImage(std::move(bytes), size, keystore, adapters);
}

}  // namespace norv
