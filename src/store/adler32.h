// Adler-32 (RFC 1950), the second checksum a backup's manifest gives for
// each file beside its CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norv {

class Adler32 {
 public:
  // The Adler-32 of what `adler` was the checksum of, followed by p[0, n)
  // (1 for nothing before), as zlib's adler32() chains.
  static std::uint32_t update(std::uint32_t adler, const std::uint8_t* p, std::size_t n);
  // The same by zlib alone.
  static std::uint32_t updatePortable(std::uint32_t adler, const std::uint8_t* p, std::size_t n);
  // Whether update() sums 16 bytes at a time with SSSE3 on this processor.
  static bool vectorised();
};

}  // namespace norv
