// The door as BBS packages with a standard I/O method run it: VELMODE on a
// pty (its own session, the pty as controlling terminal and as standard
// input, output and error), VELMORAN_LINE=stdio. A failed caller's pty
// closes and the BBS gets status 2; Enter as CR LF is one key.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/pty_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::count_of;
using test::crlf;
using test::pty_pair;
using test::pty_program;
using test::temp_dir;

// VELMODE starts ./VELMORAN: the node directory gets the real one.
void install_door(const temp_dir& dir) { ASSERT_EQ(::symlink(VEL_VELMORAN, dir.file("VELMORAN").c_str()), 0); }

TEST(PtyBbs, FailedCallersPtyClosesAndTheBbsGetsStatus2) {
  if (test::libfaketime_path().empty()) GTEST_SKIP() << "libfaketime is not installed";
  temp_dir dir;
  test::write_check_node(dir);
  dir.remove("HANGUP.ANS");  // its 5-second wait comes before the hang-up
  dir.write("NUMBERS.CTL", crlf({"(03) 9876-5432"}));
  install_door(dir);
  pty_pair pty;
  {
    // The pty's settings as a BBS leaves them: canonical, with echo.
    int slave = ::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    ::tcgetattr(slave, &t);
    ASSERT_TRUE((t.c_lflag & ECHO) && (t.c_lflag & ICANON));
    ::close(slave);
  }
  // The clock stands still: a wait of the exit path that ran its length
  // would never end, so the door ends only when the hang-up cuts them short.
  pty_program bbs(VEL_VELMODE, {"CHECK", dir.file("DOOR.SYS")}, dir.path, {{"VELMORAN_LINE", "stdio"}},
                  "2024-03-05 09:07:03", pty);
  EXPECT_TRUE(pty.wait_closed(20)) << pty.output;
  EXPECT_EQ(bbs.wait_exit(), 2);
  EXPECT_NE(pty.output.find("Yes"), std::string::npos) << pty.output << "\nLOG:" << dir.read("VELMORAN.LOG");
  const std::string log = dir.read("VELMORAN.LOG");
  EXPECT_NE(log.find("User Was Disconnected."), std::string::npos) << log;
  // The BBS gets its terminal back as it was.
  int slave = ::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios after{};
  ::tcgetattr(slave, &after);
  EXPECT_TRUE((after.c_lflag & ECHO) && (after.c_lflag & ICANON) && (after.c_oflag & OPOST));
  ::close(slave);
}

TEST(PtyBbs, EnterAsCrLfIsOneKeyAtTheLamerPassword) {
  temp_dir dir;
  std::vector<std::string> settings = test::default_settings_lines();
  settings[12] = "*";  // password_mask_char
  test::write_check_node(dir, {}, settings);
  dir.write("LAMERS.CTL", crlf({"johnny"}));
  install_door(dir);
  pty_pair pty;
  pty_program bbs(VEL_VELMODE, {"CHECK", dir.file("DOOR.SYS")}, dir.path, {{"VELMORAN_LINE", "stdio"}},
                  "@2024-03-05 09:07:03 x20", pty);
  ASSERT_TRUE(pty.wait_for("Enter Password: ")) << pty.output;
  // A wrong try, then the right one: the LF of the first Enter is no key
  // of the second try.
  pty.send("wrong\r\n" + test::default_password() + "\r\n");
  EXPECT_TRUE(pty.wait_closed(30));
  EXPECT_EQ(bbs.wait_exit(), 0) << pty.output;
  const std::string log = dir.read("VELMORAN.LOG");
  EXPECT_EQ(count_of(log, "Incorrect Password: "), 1u) << log;
  EXPECT_NE(log.find("Processing Phone Numbers."), std::string::npos);
}

}  // namespace
}  // namespace vel
