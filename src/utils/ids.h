// Record identifiers and bill line tags.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ids {

// A new identifier: a ULID in its 26-character text form, lower-case
// Crockford base 32. The first 10 characters are the clock's milliseconds
// (Clock::nowMicros() / 1000, 48 bits), the last 16 are 80 bits from the
// secure random source, so later identifiers sort after earlier ones.
QString newId();

// The ULID text of a given time and 10 random bytes (used by newId; exposed so
// the encoding can be checked against known values).
QString encodeUlid(std::uint64_t millis, const std::uint8_t random[10]);

// A tag telling the lines of one bill apart: "[#" + five lower-case hex
// digits + "]". Tags made one after the other in a process differ for 2^20
// consecutive calls.
QString newLineTag();

// Fills buf with bytes from the operating system's cryptographically secure
// random source (getrandom(2) on Linux, BCryptGenRandom on Windows). Throws
// std::runtime_error when the source fails.
void secureRandomBytes(void* buf, std::size_t len);

// Test seam: replaces the random source used by newId and newLineTag (an
// empty function restores the operating system's source).
using RandomSource = std::function<void(void*, std::size_t)>;
void setRandomSourceForTesting(RandomSource source);

}  // namespace ids
