// CPU time for the benchmarks' figures: on a busy machine a wall-clock figure
// also counts the time the work waited for a core; these do not.
#pragma once

#include <time.h>

namespace bench {

// Milliseconds of CPU time on the given clock.
inline double cpuMs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// Of every thread of the process.
inline double processCpuMs() { return cpuMs(CLOCK_PROCESS_CPUTIME_ID); }

// Of the calling thread only.
inline double threadCpuMs() { return cpuMs(CLOCK_THREAD_CPUTIME_ID); }

}  // namespace bench
