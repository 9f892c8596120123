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
  // Hands every valid frame, in file order, to keystore.insert(frame, false)
  // (and records its place in index, when given). Returns -1 when the bytes
  // are exactly a sequence of valid frames, else the offset of the first
  // frame that is not valid: everything from there on is a damaged tail.
  // A frame that passes its checks but cannot be decoded throws.
  static std::int64_t framesFromBytes(const std::uint8_t* data, std::size_t size,
                                      Keystore& keystore, const AdapterTable& adapters,
                                      FileIndex* index = nullptr);
  static std::int64_t framesFromBytes(const Bytes& bytes, Keystore& keystore,
                                      const AdapterTable& adapters, FileIndex* index = nullptr) {
    return framesFromBytes(bytes.data(), bytes.size(), keystore, adapters, index);
  }
};

class FrameIoHelper {
 public:
  // Reads the whole file in one read and replays it as framesFromBytes does.
  // The file's bytes are left in *contents when given.
  static std::int64_t framesFromFile(FileSystem& fs, const std::string& path, Keystore& keystore,
                                     const AdapterTable& adapters, FileIndex* index = nullptr,
                                     Bytes* contents = nullptr);
};

}  // namespace norv
