// The door's clocks on Linux.
#include "door/posix/clock.h"

#include <time.h>

#include <cmath>

#include "door/posix/monotonic.h"

namespace vel {

namespace {

double monotonic_seconds() {
  const timespec ts = monotonic_now();
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

tick_count monotonic_ticks() { return static_cast<tick_count>(monotonic_seconds() * ticks_per_second); }

int milliseconds_to_next_tick() {
  double now = monotonic_seconds() * ticks_per_second;
  // At an exact tick boundary floor plus one still gives the following tick, so the wait is a full
  // tick, not zero.
  double next = std::floor(now) + 1;
  // Rounded up so that a sleeper does not wake before the tick: at 100.25 ticks, 0.75 of a tick
  // remains, about 41.2 ms, giving 42.
  int ms = static_cast<int>(std::ceil((next - now) / ticks_per_second * 1000));
  return ms < 1 ? 1 : ms;
}

std::tm local_wall_time() {
  std::time_t now = std::time(nullptr);
  std::tm out{};
  ::localtime_r(&now, &out);
  return out;
}

std::tm wall_time(const door_clock& clock) { return clock.wall ? clock.wall() : local_wall_time(); }

}  // namespace vel
