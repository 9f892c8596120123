#include "store/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define NORV_CRC_FOLDS 1
#endif

namespace norv {

namespace {

#ifdef NORV_CRC_FOLDS
// Every frame of every box is checked by its CRC when it is read whole (an
// open without a checkpoint, a compaction, a backup and its check, a
// restore), and zlib's table-driven CRC does about 1 GB/s here: the largest
// part of a backup's time. Folding 64 bytes at a time with the carry-less
// multiply (PCLMULQDQ, on every x86-64 processor of the last decade) and a
// Barrett reduction at the end does several times that. The constants are
// x^k mod P(x) for the folding distances, bit-reflected, and the reflected
// polynomial and its quotient for the reduction.
//
#define NORV_FOLDING __attribute__((target("pclmul,sse4.1")))

NORV_FOLDING inline __m128i load(const std::uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x carried forward by the distance k stands for, added to next.
NORV_FOLDING inline __m128i foldInto(__m128i x, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// `reg` is the working register (the CRC value inverted); len >= 64 and a
// multiple of 16.
NORV_FOLDING std::uint32_t fold(std::uint32_t reg, const std::uint8_t* p, std::size_t len) {
  alignas(16) static const std::uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const std::uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const std::uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const std::uint64_t poly[] = {0x01db710641, 0x01f7011641};

  __m128i x1 = load(p), x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  p += 64;
  len -= 64;

  // Four lanes of 16 bytes, each folded 64 bytes forward.
  while (len >= 64) {
    x1 = foldInto(x1, k, load(p));
    x2 = foldInto(x2, k, load(p + 16));
    x3 = foldInto(x3, k, load(p + 32));
    x4 = foldInto(x4, k, load(p + 48));
    p += 64;
    len -= 64;
  }

  // The four lanes into one, then 16 bytes at a time.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = foldInto(x1, k, x2);
  x1 = foldInto(x1, k, x3);
  x1 = foldInto(x1, k, x4);
  while (len >= 16) {
    x1 = foldInto(x1, k, load(p));
    p += 16;
    len -= 16;
  }

  // 128 bits to 64, then 64 to 32.
  const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
  __m128i x2b = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2b);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2b = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, mask32);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x00), x2b);

  // Barrett reduction.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  x2b = _mm_and_si128(x1, mask32);
  x2b = _mm_clmulepi64_si128(x2b, k, 0x10);
  x2b = _mm_and_si128(x2b, mask32);
  x2b = _mm_clmulepi64_si128(x2b, k, 0x00);
  x1 = _mm_xor_si128(x1, x2b);
  return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool processorFolds() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (c & bit_PCLMUL) != 0 && (c & bit_SSE4_1) != 0;
}
#endif

}  // namespace

std::uint32_t Crc32::updatePortable(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
  uLong c = crc;
  // zlib takes a uInt length; feed very large ranges in pieces.
  while (n > 0) {
    const auto chunk = static_cast<uInt>(std::min<std::size_t>(n, std::numeric_limits<uInt>::max()));
    c = crc32(c, p, chunk);
    p += chunk;
    n -= chunk;
  }
  return static_cast<std::uint32_t>(c);
}

bool Crc32::folds() {
#ifdef NORV_CRC_FOLDS
  static const bool yes = processorFolds();
  return yes;
#else
  return false;
#endif
}

std::uint32_t Crc32::update(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
#ifdef NORV_CRC_FOLDS
  if (n >= 64 && folds()) {
    const std::size_t bulk = n & ~std::size_t{15};
    crc = ~fold(~crc, p, bulk);
    p += bulk;
    n -= bulk;
  }
#endif
  return updatePortable(crc, p, n);
}

std::uint32_t Crc32::compute(const std::uint8_t* bytes, std::size_t offset, std::size_t length) {
  return update(0, bytes + offset, length);
}

}  // namespace norv
