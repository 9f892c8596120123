// Replays the frames of a box file into a keystore.
#pragma once

#include <cstdint>
#include <string>

#include "store/adapters.h"
#include "store/file_system.h"
#include "store/keystore.h"

namespace norv {

class FrameHelper {
 public:
  // Checks every frame of the image in file order and hands each valid one
  // to the keystore, which keeps the image: records stay as these bytes and
  // are decoded when read. Returns -1 when the bytes are exactly a sequence
  // of valid frames, else the offset of the first frame that is not valid:
  // everything from there on is a damaged tail. A frame that passes its
  // checks but cannot be decoded throws. An image of parallelFrom bytes or
  // more has its second half checked on a second thread.
  //
  // The first checkedUpTo bytes were checked before (a checkpoint says so):
  // their frames are replayed on their lengths alone, and only the frames
  // after them are checked. Should the lengths not lead exactly to
  // checkedUpTo, every frame is checked.
  //
  // A saved index of the records in the first index->length bytes (at most
  // checkedUpTo) stands in for replaying those frames: the keystore takes it
  // and the replay starts at its end. It is used only when the frame lengths
  // from there lead exactly to checkedUpTo; index->used tells.
  struct SavedIndex {
    std::size_t length = 0;
    const std::vector<Keystore::IndexEntry>* entries = nullptr;
    std::size_t deletedEntries = 0;
    bool used = false;
  };
  static constexpr std::size_t kParallelCheckBytes = std::size_t{16} << 20;
  static std::int64_t replayImage(RawBytes image, std::size_t size, Keystore& keystore, const AdapterTable& adapters,
                                  std::size_t parallelFrom = kParallelCheckBytes, std::size_t checkedUpTo = 0,
                                  SavedIndex* index = nullptr);
  // The same over bytes that the keystore copies.
  static std::int64_t framesFromBytes(const std::uint8_t* data, std::size_t size, Keystore& keystore,
                                      const AdapterTable& adapters);
  static std::int64_t framesFromBytes(const Bytes& bytes, Keystore& keystore, const AdapterTable& adapters) {
    return framesFromBytes(bytes.data(), bytes.size(), keystore, adapters);
  }
};

class FrameIoHelper {
 public:
  // Reads the whole file in one read and replays it as replayImage does.
  static std::int64_t framesFromFile(FileSystem& fs, const std::string& path, Keystore& keystore,
                                     const AdapterTable& adapters);
};

}  // namespace norv
