// The one reading of the monotonic clock. Header-only, so that VELMODE,
// which links nothing of the door, reads it the same way.
#pragma once

#include <time.h>

#include <cstdint>

namespace vel {

inline timespec monotonic_now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}

inline std::int64_t monotonic_milliseconds() {
  const timespec ts = monotonic_now();
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace vel
