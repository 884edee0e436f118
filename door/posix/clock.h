// The door's clocks: BIOS-style timer ticks (1193182 / 65536 a second)
// counted from CLOCK_MONOTONIC, and the local wall clock for dates and
// times of day. Logic takes a door_clock so tests can drive time.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

namespace vel {

using tick_count = std::int64_t;

inline constexpr double ticks_per_second = 1193182.0 / 65536.0;
inline constexpr int ticks_per_unit = 18;

// Ticks since an arbitrary start, from CLOCK_MONOTONIC: never goes back.
tick_count monotonic_ticks();
// Milliseconds until the tick after `now` begins (at least 1).
int milliseconds_to_next_tick();

struct door_clock {
  std::function<tick_count()> ticks = monotonic_ticks;
  // Local wall-clock time, for dates and times of day.
  std::function<std::tm()> wall = nullptr;
};

std::tm local_wall_time();
// The wall time of a clock (local_wall_time when the clock has none set).
std::tm wall_time(const door_clock& clock);
// Timer units (ticks / 18) of a clock.
inline std::int64_t units_now(const door_clock& clock) { return clock.ticks() / ticks_per_unit; }

}  // namespace vel
