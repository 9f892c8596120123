#include "store/frame_helper.h"

#include "store/binary_reader.h"

namespace norv {

std::int64_t FrameHelper::framesFromBytes(const std::uint8_t* data, std::size_t size,
                                          Keystore& keystore, const AdapterTable& adapters,
                                          FileIndex* index) {
  // The frame lengths give an upper bound on the number of keys, so the
  // hash tables are sized once instead of growing step by step.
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
  if (index && index->size() == 0) index->reserve(frames);

  BinaryReaderImpl reader(data, size, adapters);
  std::size_t pos = 0;
  while (pos < size) {
    auto frame = reader.readFrame(pos);
    // A frame cut short or failing its checksum ends the valid part. This is
    // also what a crash in the middle of an append leaves behind, so it is
    // not an error: the engine cuts the tail off and keeps what came before.
    if (!frame) return static_cast<std::int64_t>(pos);
    if (index) index->apply(frame->key, frame->deleted, frame->offset, *frame->length);
    keystore.insert(std::move(*frame), false);
    pos = reader.position();
  }
  return -1;
}

std::int64_t FrameIoHelper::framesFromFile(FileSystem& fs, const std::string& path,
                                           Keystore& keystore, const AdapterTable& adapters,
                                           FileIndex* index, Bytes* contents) {
  Bytes bytes = fs.readAll(path);
  const auto r = FrameHelper::framesFromBytes(bytes, keystore, adapters, index);
  if (contents) *contents = std::move(bytes);
  return r;
}

}  // namespace norv
