// The processor time of a door waiting for a key: wait_key on a socket
// line from which nothing arrives for 10 seconds of the real clock. The
// share of one core it used is reported as cpu_percent (target: 0.5 or
// less); a door that spins shows close to 100.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "door/door.h"
#include "door/posix/signals.h"

namespace {

double thread_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void waiting_at_wait_key(benchmark::State& state) {
  vel::install_signal_handlers();
  for (auto _ : state) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
      state.SkipWithError("socketpair failed");
      return;
    }
    vel::door_state door;
    door.line = vel::open_caller_line("fd:" + std::to_string(fds[0]));
    door.mode = vel::comm_mode::fossil;
    door.emulation = vel::terminal_emulation::ansi;
    door.texts.minutes_suffix = " min. ";
    door.time_allowance = 3600;
    door.start_time = vel::units_now(door.clock) - 1;
    door.initialised = true;

    const double seconds = static_cast<double>(state.range(0));
    std::thread caller([&] {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      (void)!::write(fds[1], "k", 1);
    });
    const auto wall_start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_seconds();
    const std::string key = vel::wait_key(door);
    const double cpu = thread_cpu_seconds() - cpu_start;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    caller.join();
    if (key != "k") state.SkipWithError("the key did not arrive");
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["cpu_ms"] = cpu * 1000.0;
    std::printf("wait_key idle for %.2f s: %.3f%% of one core (%.1f ms of processor time)\n", wall,
                100.0 * cpu / wall, cpu * 1000.0);
    vel::close_caller_line(door.line);
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

BENCHMARK(waiting_at_wait_key)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
