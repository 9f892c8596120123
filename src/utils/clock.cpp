/*
 * Gives the process one clock that reads the system time unless a fixed time has been set. The
 * state is two atomics shared by all calls. setFixedMicros stores the time before it raises the
 * flag, and readers check the flag before they read the time.
 */
#include "utils/clock.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<bool> g_fixed{false};
std::atomic<qint64> g_fixedMicros{0};
}  // namespace

qint64 Clock::nowMicros() {
  if (g_fixed.load(std::memory_order_acquire)) return g_fixedMicros.load(std::memory_order_acquire);
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QDateTime Clock::now() { return timeconv::localFromMicros(nowMicros()); }

void Clock::setFixed(const QDateTime& at) { setFixedMicros(timeconv::microsFromDateTime(at)); }

void Clock::setFixedMicros(qint64 microsSinceEpoch) {
  g_fixedMicros.store(microsSinceEpoch, std::memory_order_release);
  // The flag is released after the time is stored, so a reader whose acquire load sees true also
  // sees the new time.
  g_fixed.store(true, std::memory_order_release);
}

void Clock::reset() { g_fixed.store(false, std::memory_order_release); }

bool Clock::isFixed() { return g_fixed.load(std::memory_order_acquire); }

namespace timeconv {

QDateTime localFromMicros(qint64 microsSinceEpoch) {
  // Floor division makes -1 microsecond become -1 millisecond (1969) instead of truncating to 0.
  return QDateTime::fromMSecsSinceEpoch(floorDiv(microsSinceEpoch, 1000));
}

// QDateTime holds only milliseconds, so the result is always a multiple of 1000.
qint64 microsFromDateTime(const QDateTime& dt) { return dt.toMSecsSinceEpoch() * 1000; }

}  // namespace timeconv
