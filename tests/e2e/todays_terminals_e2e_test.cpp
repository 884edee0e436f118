// Callers at today's terminals: Backspace sends DEL, cursor and Delete keys
// send escape sequences, and a form feed is only a line feed. DEL at every
// password dialogue over a socket; then Debian's telnet in a real terminal
// (tmux, UTF-8) against a listening door: a password corrected with
// Backspace, a message edited with Backspace, the arrows and Delete, and
// the hang-up screen and the chat each on a screen of their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "support/console_support.h"
#include "support/dialogue_support.h"
#include "support/port_support.h"
#include "support/test_support.h"
#include "support/tmux_support.h"

namespace vel {
namespace {

using test::count_of;
using test::crlf;
using test::door_process;
using test::free_port;
using test::run_options;
using test::temp_dir;
using test::tmux_terminal;

TEST(TodaysTerminals, DelIsBackspaceAtEveryPasswordDialogue) {
  // Each password is typed with a wrong last letter, taken back with DEL
  // (and an arrow key pressed on the way): it is right first time.
  const std::string lamer_password = test::default_password();
  const std::vector<test::dialogue_case> cases = {
      {"lamer password", "CHECK", {}, [](const temp_dir& d) { d.write("LAMERS.CTL", crlf({"johnny"})); },
       {"Enter Password: ", lamer_password + "x\x7f\x1b[D\r"}, 0,
       [](const temp_dir& d) { EXPECT_NE(d.read("VELMORAN.LOG").find("Processing Phone Numbers."), std::string::npos); }},
      {"new-user password", "CHECK", {{23, "Y"}, {24, "Open Sesame"}}, [](const temp_dir&) {},
       {"Enter New-User Password (NUP): ", "open sesamx\x7f" "e\r"}, 0,
       [](const temp_dir& d) { EXPECT_NE(d.read("USERINFO.DAT").find("John\r\nSmith\r\n"), std::string::npos); }},
      {"lamer manager's add password", "LAMER", {{19, "ADDME"}}, test::write_lamer_screens,
       {"MAIN MENU", "1", "ADD SCREEN", "addmx\x7f" "e\r", "Password Correct - Enter Name Below.", "Joe Lamex\x7fr\rq"}, 0,
       [](const temp_dir& d) { EXPECT_EQ(test::dos_lines(d.read("LAMERS.CTL")), std::vector<std::string>{"JOE LAMER"}); }},
      {"lamer manager's remove password", "LAMER", {{20, "TAKEOUT"}},
       [](const temp_dir& d) {
         test::write_lamer_screens(d);
         d.write("LAMERS.CTL", crlf({"FRED BLOGGS", "A. LAMER"}));
       },
       {"MAIN MENU", "2", "REMOVE SCREEN", "takeoux\x7f\x1b[3~t\r", "Password Correct - Enter Name Below.",
        "fred bloggs\rq"}, 0,
       [](const temp_dir& d) { EXPECT_EQ(test::dos_lines(d.read("LAMERS.CTL")), std::vector<std::string>{"A. LAMER"}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    const auto run = test::run_dialogue(VEL_VELMORAN, dir, c);
    door_process& door = *run;
    EXPECT_EQ(door.wait_exit(), c.status) << door.output();
    const std::string log = dir.read("VELMORAN.LOG");
    EXPECT_EQ(count_of(log, "Incorrect Password: "), 0u) << log;
    EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
    // The mask's last cell was taken back; DEL never went back raw.
    EXPECT_NE(door.output().find("\b \b"), std::string::npos);
    EXPECT_EQ(door.output().find('\x7f'), std::string::npos);
    c.check(dir);
  }
}

// The command that calls the door on the port once it listens (the door
// takes one connection only: telnet's is the first).
std::string telnet_to(int port) {
  EXPECT_TRUE(test::wait_until_listening(port)) << "the door never listened";
  return "telnet 127.0.0.1 " + std::to_string(port);
}

run_options listening_check_run(const temp_dir& dir, int port) {
  run_options options;
  options.line = "local";
  options.mode = "CHECK";
  options.args = {dir.file("DOOR.SYS")};
  options.env["VELMORAN_LINE"] = "listen:127.0.0.1:" + std::to_string(port);
  options.env["VELMORAN_CHARSET"] = "utf-8";
  return options;
}

// A UTF-8 door listening for its caller, and the caller: Debian's telnet
// in tmux.
struct telnet_call {
  int port = free_port();
  door_process door;
  tmux_terminal caller;

  explicit telnet_call(const temp_dir& dir, std::map<std::string, std::string> env = {})
      : door(VEL_VELMORAN, dir, with_env(listening_check_run(dir, port), env)), caller(telnet_to(port)) {}

  static run_options with_env(run_options options, const std::map<std::string, std::string>& env) {
    for (const auto& [name, value] : env) options.env[name] = value;
    return options;
  }
};

// The caller fails as a duplicate of Bob Brown, may leave a message and is
// hung up on.
void write_duplicate_caller_node(const temp_dir& dir) {
  test::write_check_node(dir, {}, test::settings_with({{15, "Y"}}));  // allow_explanation
  dir.write("USERINFO.DAT", crlf({"USERINFO.DAT File", "00000", "00000", "00000", "Bob", "Brown", "98765432", "87777777"}));
}

TEST(TodaysTerminals, TelnetInTmuxCorrectsTheLamerPasswordWithBackspace) {
  if (!test::tmux_and_telnet_installed()) GTEST_SKIP() << "tmux and Debian's telnet are not installed";
  temp_dir dir;
  test::write_check_node(dir);
  dir.write("LAMERS.CTL", crlf({"johnny"}));
  telnet_call call(dir);
  ASSERT_TRUE(call.caller.wait_for("Enter Password:")) << call.caller.screen_text();
  call.caller.type(test::default_password() + "xy");
  call.caller.press({"BSpace", "BSpace", "Enter"});
  EXPECT_EQ(call.door.wait_exit(), 0) << call.caller.screen_text();
  const std::string log = dir.read("VELMORAN.LOG");
  EXPECT_EQ(count_of(log, "Incorrect Password: "), 0u) << log;
  EXPECT_NE(log.find("Processing Phone Numbers."), std::string::npos) << log;
}

TEST(TodaysTerminals, TelnetInTmuxEditsTheMessageAndSeesTheHangUpScreenAlone) {
  if (!test::tmux_and_telnet_installed()) GTEST_SKIP() << "tmux and Debian's telnet are not installed";
  temp_dir dir;
  write_duplicate_caller_node(dir);
  telnet_call call(dir);
  ASSERT_TRUE(call.caller.wait_for("Y/N")) << call.caller.screen_text();
  call.caller.type("y");
  ASSERT_TRUE(call.caller.wait_for("Start Your Message Below.")) << call.caller.screen_text();
  // A typo taken back with Backspace, then the cursor keys and Delete.
  call.caller.type("helx");
  call.caller.press({"BSpace"});
  call.caller.type("lo");
  call.caller.press({"Left", "DC", "Up", "Enter"});
  call.caller.type("bye!");
  call.caller.press({"BSpace", "Enter", "Enter"});
  EXPECT_EQ(call.door.wait_exit(), 2) << call.caller.screen_text();  // hung up
  ASSERT_TRUE(call.caller.wait_ended());
  const auto message = test::dos_lines(dir.read("BADUSER.MSG"));
  EXPECT_NE(std::find(message.begin(), message.end(), "hello"), message.end()) << dir.read("BADUSER.MSG");
  EXPECT_NE(std::find(message.begin(), message.end(), "bye"), message.end()) << dir.read("BADUSER.MSG");
  // The hang-up screen came on a cleared screen: its heading on the top
  // row, and nothing of the check screen left around it.
  const std::vector<std::string> screen = call.caller.screen();
  EXPECT_EQ(screen[0], "Press P to Pause") << call.caller.screen_text();
  EXPECT_EQ(screen[1], "");
  EXPECT_EQ(screen[2], "GOODBYE") << call.caller.screen_text();
  const std::string text = call.caller.screen_text();
  EXPECT_EQ(text.find("CHECK SCREEN"), std::string::npos) << text;
  EXPECT_EQ(text.find("Leave A Message"), std::string::npos) << text;
}

TEST(TodaysTerminals, TelnetInTmuxSeesTheChatOnAClearedScreen) {
  if (!test::tmux_and_telnet_installed()) GTEST_SKIP() << "tmux and Debian's telnet are not installed";
  temp_dir dir;
  write_duplicate_caller_node(dir);
  test::console_pty console;
  telnet_call call(dir, {{"VELMORAN_CONSOLE", console.device()}});
  ASSERT_TRUE(call.caller.wait_for("Y/N")) << call.caller.screen_text();
  console.type("\x1b" "c");  // Alt-C
  ASSERT_TRUE(call.caller.wait_for("I'm the SysOp, I've come to have a chat...")) << call.caller.screen_text();
  std::vector<std::string> screen = call.caller.screen();
  EXPECT_EQ(screen[0], "") << call.caller.screen_text();
  EXPECT_EQ(screen[2], "Sysop Chat Mode Entered...") << call.caller.screen_text();
  EXPECT_EQ(screen[4], "I'm the SysOp, I've come to have a chat...") << call.caller.screen_text();
  EXPECT_EQ(call.caller.screen_text().find("CHECK SCREEN"), std::string::npos) << call.caller.screen_text();
  // The sysop's copy shows it too.
  EXPECT_TRUE(console.wait_for("Sysop Chat Mode Entered...")) << console.received();
  // The caller types with a typo taken back and an arrow key.
  call.caller.type("hx");
  call.caller.press({"BSpace", "Left"});
  call.caller.type("i");
  ASSERT_TRUE(call.caller.wait_for("\nhi\n")) << call.caller.screen_text();
  console.type("\x1b");  // ESC ends the chat
  ASSERT_TRUE(call.caller.wait_for("Sysop Chat Mode Ended.")) << call.caller.screen_text();
  call.caller.type("n");
  EXPECT_EQ(call.door.wait_exit(), 2) << call.caller.screen_text();
}

}  // namespace
}  // namespace vel
