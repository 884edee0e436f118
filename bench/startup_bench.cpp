// Start-up cost: from exec of VELMORAN to the first byte on the caller's
// line, on the sample node, headless; and the peak resident memory of the
// run. The door is ended by closing the caller's side once the first byte
// arrived (and SIGTERM), and must then end as a call that is over (status
// 2): a run that ended otherwise fails the benchmark.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string sample_node() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/velmoran-bench-XXXXXX";
    std::string d = ::mkdtemp(pattern);
    std::filesystem::copy(std::string(VEL_SOURCE_DIR) + "/examples/node", d,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    return d;
  }();
  return dir;
}

void start_up(benchmark::State& state) {
  std::string dir = sample_node();
  long peak_kb = 0;
  for (auto _ : state) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) std::abort();
    auto started = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      ::dup2(sv[1], 3);
      int null_fd = ::open("/dev/null", O_RDWR);
      ::dup2(null_fd, 0);
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
      ::setenv("VELMORAN_LINE", "fd:3", 1);
      ::setenv("VELMORAN_CONSOLE", "none", 1);
      ::setenv("VELMODE_MODE", "CHECK", 1);
      ::setenv("RA", dir.c_str(), 1);
      std::string drop = dir + "/DOOR.SYS";
      ::execl(VEL_VELMORAN, VEL_VELMORAN, drop.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(sv[1]);
    pollfd pfd{sv[0], POLLIN, 0};
    char byte = 0;
    bool arrived = ::poll(&pfd, 1, 10000) == 1 && ::recv(sv[0], &byte, 1, MSG_PEEK) == 1;
    auto first_byte = std::chrono::steady_clock::now();
    if (!arrived) {
      // A door that ended or hung before sending anything is no start-up.
      ::close(sv[0]);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      state.SkipWithError("no byte arrived on the caller's line");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(first_byte - started).count());
    ::close(sv[0]);
    ::kill(pid, SIGTERM);
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    if (usage.ru_maxrss > peak_kb) peak_kb = usage.ru_maxrss;
    // A door that started as it should ends with "the call is over" when
    // its caller hangs up; a set-up error (status 1) also sends the caller
    // a text first, and is no start-up to time.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 2) {
      state.SkipWithError(WIFEXITED(status) ? "the door did not end with status 2 when the caller hung up"
                                            : "the door died by a signal");
      break;
    }
  }
  state.counters["peak_rss_kb"] = static_cast<double>(peak_kb);
}

}  // namespace

BENCHMARK(start_up)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);
