// CRC-32 of IEEE 802.3 (the CRC of zlib and PNG): reflected polynomial
// 0xEDB88320, register preset to 0xFFFFFFFF, final XOR 0xFFFFFFFF.
// Its value over the ASCII bytes "123456789" is 0xCBF43926.
#pragma once

#include <cstddef>
#include <cstdint>

namespace norv {

class Crc32 {
 public:
  // CRC of bytes[offset, offset + length).
  static std::uint32_t compute(const std::uint8_t* bytes, std::size_t offset, std::size_t length);
  // The CRC of what `crc` was the CRC of, followed by p[0, n) (crc 0 for
  // nothing before), as zlib's crc32() chains.
  static std::uint32_t update(std::uint32_t crc, const std::uint8_t* p, std::size_t n);
  // The same by zlib alone, without the processor's carry-less multiply.
  static std::uint32_t updatePortable(std::uint32_t crc, const std::uint8_t* p, std::size_t n);
  // Whether update() folds with the carry-less multiply on this processor.
  static bool folds();
};

}  // namespace norv
