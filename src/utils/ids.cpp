#include "utils/ids.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include "utils/clock.h"

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#else
#include <sys/random.h>
#endif

namespace ids {

namespace {

std::mutex g_sourceMutex;
RandomSource g_source;  // empty: the operating system's source

void randomBytes(void* buf, std::size_t len) {
  RandomSource source;
  {
    std::lock_guard lock(g_sourceMutex);
    source = g_source;
  }
  if (source) {
    source(buf, len);
  } else {
    secureRandomBytes(buf, len);
  }
}

constexpr char kAlphabet[] = "0123456789abcdefghjkmnpqrstvwxyz";

}  // namespace

void secureRandomBytes(void* buf, std::size_t len) {
#if defined(_WIN32)
  NTSTATUS st =
      BCryptGenRandom(nullptr, static_cast<PUCHAR>(buf), static_cast<ULONG>(len), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (st < 0) throw std::runtime_error("BCryptGenRandom failed");
#else
  auto* p = static_cast<unsigned char*>(buf);
  while (len > 0) {
    ssize_t n = getrandom(p, len, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("getrandom failed: ") + std::strerror(errno));
    }
    p += n;
    len -= static_cast<std::size_t>(n);
  }
#endif
}

void setRandomSourceForTesting(RandomSource source) {
  std::lock_guard lock(g_sourceMutex);
  g_source = std::move(source);
}

QString encodeUlid(std::uint64_t millis, const std::uint8_t random[10]) {
  char out[26];
  // 48-bit time in 10 characters: the first character carries the top 3 bits.
  millis &= (std::uint64_t{1} << 48) - 1;
  for (int i = 9; i >= 0; --i) {
    out[i] = kAlphabet[millis & 31];
    millis >>= 5;
  }
  // 80 random bits in 16 characters, most significant first.
  std::uint64_t hi = 0;  // first 5 bytes = 40 bits
  std::uint64_t lo = 0;  // last 5 bytes = 40 bits
  for (int i = 0; i < 5; ++i) hi = (hi << 8) | random[i];
  for (int i = 5; i < 10; ++i) lo = (lo << 8) | random[i];
  for (int i = 7; i >= 0; --i) {
    out[10 + i] = kAlphabet[hi & 31];
    hi >>= 5;
  }
  for (int i = 7; i >= 0; --i) {
    out[18 + i] = kAlphabet[lo & 31];
    lo >>= 5;
  }
  return QString::fromLatin1(out, 26);
}

QString newId() {
  std::uint8_t random[10];
  randomBytes(random, sizeof random);
  qint64 micros = Clock::nowMicros();
  std::uint64_t millis = static_cast<std::uint64_t>(timeconv::floorDiv(micros, 1000));
  return encodeUlid(millis, random);
}

QString newLineTag() {
  // The first tag starts at a random point; each later one steps by an odd
  // amount modulo 2^20, which visits every value before repeating, so tags
  // made in a row never collide within a bill.
  static std::atomic<std::uint32_t> next{[] {
    std::uint8_t b[3];
    randomBytes(b, sizeof b);
    return static_cast<std::uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16));
  }()};
  constexpr std::uint32_t kStep = 0x9E3B7;  // odd
  std::uint32_t v = next.fetch_add(kStep, std::memory_order_relaxed) & 0xFFFFF;
  return QStringLiteral("[#%1]").arg(v, 5, 16, QLatin1Char('0'));
}

}  // namespace ids
