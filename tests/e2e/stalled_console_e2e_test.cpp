// The real door with its console on a terminal that takes no output (a pty
// whose master is never read, as with Scroll Lock or a stalled ssh
// session): the caller's hang-up and the BBS's SIGTERM still end it in
// order, and the node lock is never left behind.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace vel {
namespace {

using test::crlf;
using test::door_process;
using test::run_options;
using test::temp_dir;

// A pty whose buffer the test fills before the door starts; nobody reads it.
struct stalled_terminal {
  int master = -1;
  std::string slave_path;

  stalled_terminal() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave_path = ::ptsname(master);
    int slave = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave < 0) return;
    const std::string block(1024, 'x');
    while (::write(slave, block.data(), block.size()) > 0) {
    }
    filled = errno == EAGAIN;
    ::close(slave);
  }
  ~stalled_terminal() {
    if (master >= 0) ::close(master);
  }
  stalled_terminal(const stalled_terminal&) = delete;
  stalled_terminal& operator=(const stalled_terminal&) = delete;

  // True while the terminal is in canonical (cooked) mode, as a shell has it.
  bool cooked() const {
    int watcher = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    struct termios t {};
    const bool got = watcher >= 0 && ::tcgetattr(watcher, &t) == 0;
    if (watcher >= 0) ::close(watcher);
    return got && (t.c_lflag & ICANON);
  }

  bool filled = false;
};

struct ending_case {
  const char* name;
  bool hang_up;  // else SIGTERM from the BBS
  const char* log_entry;
};

TEST(StalledConsole, TheCallersHangUpAndTheBbsSigtermStillEndTheDoor) {
  const ending_case cases[] = {
      {"the caller hangs up", true, "Carrier Lost - The Caller Hung Up."},
      {"the BBS sends SIGTERM", false, "Ended By A Signal From The BBS."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    test::write_check_node(dir);
    // A duplicate: the door takes the node lock for the database and
    // reports, draws all the while, and then asks its message question.
    dir.write("USERINFO.DAT", crlf({"USERINFO.DAT File", "00000", "00000", "00000", "Other", "Person", "98765432", "1"}));
    stalled_terminal terminal;
    ASSERT_TRUE(terminal.filled);
    run_options options;
    options.args = {dir.file("DOOR.SYS")};
    options.mode = "CHECK";
    options.env["VELMORAN_CONSOLE"] = terminal.slave_path;
    door_process door(VEL_VELMORAN, dir, options);
    ASSERT_TRUE(door.wait_for("Leave A Message To The Sysop")) << door.output();
    EXPECT_FALSE(terminal.cooked()) << "the door holds the console";
    if (c.hang_up) door.close_caller();
    else door.signal(SIGTERM);
    EXPECT_EQ(door.wait_exit(30), 2) << door.error_output();
    EXPECT_FALSE(dir.exists("IN-USE.TMP"));
    EXPECT_NE(dir.read("VELMORAN.LOG").find(c.log_entry), std::string::npos) << dir.read("VELMORAN.LOG");
    EXPECT_TRUE(terminal.cooked()) << "the terminal is given back";
  }
}

}  // namespace
}  // namespace vel
