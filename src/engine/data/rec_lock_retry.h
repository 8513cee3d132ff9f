// The clock and the pause of the engine's lock retries: a refused lock (a region's, or the whole
// set of a call hold) is tried again after REC_LOCK_RETRY_NS until a deadline on the monotonic
// clock passes.
#pragma once

#include <cstdint>
#include <ctime>

constexpr long REC_LOCK_RETRY_NS = 1000000;  // pause between two attempts (1 ms)

// Milliseconds on the monotonic clock.
inline int64_t rec_monotonic_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits one retry pause.
inline void rec_lock_retry_pause() {
  timespec pause = {0, REC_LOCK_RETRY_NS};
  nanosleep(&pause, nullptr);
}
