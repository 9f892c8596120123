#include "store/adler32.h"

#include <zlib.h>

#include <algorithm>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define NORV_ADLER_SSSE3 1
#endif

namespace norv {

namespace {

constexpr std::uint32_t kBase = 65521;
// The most 16-byte blocks whose sums fit the 32-bit lanes below before they
// are reduced (zlib's NMAX, 5552 bytes, rounded down to whole blocks).
constexpr std::size_t kBlocksPerChunk = 5552 / 16;

#ifdef NORV_ADLER_SSSE3
// For each chunk of n blocks of 16 bytes x_k, with a and b the two sums
// before it:
//   a' = a + sum_k S_k                 (S_k: the sum of block k's bytes)
//   b' = b + 16 n a + 16 sum_k (S_0 + ... + S_{k-1}) + sum_k W_k
// where W_k weighs block k's bytes 16, 15, ..., 1. The lanes gather the
// byte sums (psadbw), the running sums before each block, and the weighted
// sums (pmaddubsw, then pmaddwd to 32 bits).
__attribute__((target("ssse3"))) std::uint32_t sumBlocks(std::uint32_t adler, const std::uint8_t* p,
                                                         std::size_t blocks) {
  std::uint64_t a = adler & 0xFFFF, b = adler >> 16;
  const __m128i weights = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i zero = _mm_setzero_si128();
  while (blocks > 0) {
    const std::size_t n = std::min(blocks, kBlocksPerChunk);
    __m128i sums = zero, before = zero, weighted = zero;
    for (std::size_t k = 0; k < n; ++k) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      before = _mm_add_epi32(before, sums);
      sums = _mm_add_epi32(sums, _mm_sad_epu8(x, zero));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_maddubs_epi16(x, weights), ones));
    }
    alignas(16) std::uint32_t s[4], bf[4], w[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(s), sums);
    _mm_store_si128(reinterpret_cast<__m128i*>(bf), before);
    _mm_store_si128(reinterpret_cast<__m128i*>(w), weighted);
    const std::uint64_t byteSum = std::uint64_t{s[0]} + s[2];  // psadbw fills lanes 0 and 2
    const std::uint64_t beforeSum = std::uint64_t{bf[0]} + bf[2];
    const std::uint64_t weightedSum = std::uint64_t{w[0]} + w[1] + w[2] + w[3];
    b = (b + 16 * n * a + 16 * beforeSum + weightedSum) % kBase;
    a = (a + byteSum) % kBase;
    p += 16 * n;
    blocks -= n;
  }
  return static_cast<std::uint32_t>((b << 16) | a);
}

bool processorHasSsse3() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (ecx & bit_SSSE3) != 0;
}
#endif

}  // namespace

std::uint32_t Adler32::updatePortable(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
  uLong a = adler;
  // zlib takes a uInt length; feed very large ranges in pieces.
  while (n > 0) {
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
    a = adler32(a, p, chunk);
    p += chunk;
    n -= chunk;
  }
  return static_cast<std::uint32_t>(a);
}

bool Adler32::vectorised() {
#ifdef NORV_ADLER_SSSE3
  static const bool yes = processorHasSsse3();
  return yes;
#else
  return false;
#endif
}

std::uint32_t Adler32::update(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
#ifdef NORV_ADLER_SSSE3
  if (n >= 64 && vectorised()) {
    const std::size_t blocks = n / 16;
    adler = sumBlocks(adler, p, blocks);
    p += 16 * blocks;
    n -= 16 * blocks;
  }
#endif
  return updatePortable(adler, p, n);
}

}  // namespace norv
