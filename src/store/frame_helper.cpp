#include "store/frame_helper.h"

#include "store/binary_reader.h"

namespace norv {

std::int64_t FrameHelper::framesFromBytes(const std::uint8_t* data, std::size_t size,
                                          Keystore& keystore, const AdapterTable& adapters,
                                          FileIndex* index) {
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
