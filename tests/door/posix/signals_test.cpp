// The signal flags and the self-pipe that wakes poll(). Each case runs in a
// child process: a raised flag stays raised for the life of a process.
#include "door/posix/signals.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace vel {
namespace {

bool wake_fd_readable() {
  pollfd p{signal_wake_fd(), POLLIN, 0};
  return signal_wake_fd() >= 0 && ::poll(&p, 1, 0) == 1;
}

struct signal_case {
  int signal;
  bool hangup;
  bool terminate;
};

TEST(Signals, SetTheirFlagAndWakeThePoll) {
  const signal_case cases[] = {{SIGHUP, true, false}, {SIGTERM, false, true}, {SIGINT, false, true}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          install_signal_handlers();
          drain_signal_wake();  // the pipe may be shared with an earlier child
          bool quiet = !hangup_signalled() && !terminate_signalled() && !wake_fd_readable();
          std::raise(c.signal);
          bool flagged = hangup_signalled() == c.hangup && terminate_signalled() == c.terminate && wake_fd_readable();
          drain_signal_wake();
          bool drained = !wake_fd_readable();
          std::_Exit((quiet ? 0 : 1) + (flagged ? 0 : 2) + (drained ? 0 : 4));
        },
        ::testing::ExitedWithCode(0), "")
        << "signal " << c.signal;
  }
}

TEST(Signals, SigpipeIsIgnored) {
  EXPECT_EXIT(
      {
        install_signal_handlers();
        std::raise(SIGPIPE);
        std::_Exit(hangup_signalled() || terminate_signalled() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vel
