// How BBS packages on Linux hand the door its caller: a telnet connection
// on a listening address (with Debian's telnet client as the caller), a
// DOOR32.SYS naming the inherited socket, Enter as CR LF at every password
// dialogue, a UTF-8 caller, and what the sysop sees while the door listens.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "support/dialogue_support.h"
#include "support/port_support.h"
#include "support/pty_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::count_of;
using test::crlf;
using test::door_process;
using test::free_port;
using test::run_options;
using test::temp_dir;

bool program_on_path(const char* name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(BbsIntegration, WholeCheckRunOverTelnet) {
  if (!program_on_path("telnet")) GTEST_SKIP() << "Debian's telnet client is not installed";
  temp_dir dir;
  test::write_check_node(dir);
  int port = free_port();
  run_options options;
  options.line = "local";
  options.mode = "CHECK";
  options.args = {dir.file("DOOR.SYS")};
  options.env["VELMORAN_LINE"] = "listen:127.0.0.1:" + std::to_string(port);
  door_process door(VEL_VELMORAN, dir, options);

  // The caller: telnet with its keyboard on a pipe and its screen in a file.
  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  std::string screen = dir.file(".telnet-screen");
  // The door takes one connection only: telnet's is the first.
  ASSERT_TRUE(test::wait_until_listening(port));
  pid_t telnet = ::fork();
  if (telnet == 0) {
    ::dup2(keys[0], 0);
    int out = ::open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::close(keys[1]);
    ::execlp("telnet", "telnet", "127.0.0.1", std::to_string(port).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(keys[0]);
  EXPECT_EQ(door.wait_exit(60), 0);
  ::close(keys[1]);
  ::kill(telnet, SIGTERM);
  ::waitpid(telnet, nullptr, 0);
  std::string seen = dir.read(".telnet-screen");
  EXPECT_NE(seen.find("Now Returning To Unknown BBS, Please Wait.."), std::string::npos) << seen;
  auto users = test::dos_lines(dir.read("USERINFO.DAT"));
  ASSERT_EQ(users.size(), 8u);
  EXPECT_EQ(users[4], "John");
  EXPECT_EQ(users[6], "98765432");
}

TEST(BbsIntegration, Door32SysChoosesTheInheritedSocket) {
  temp_dir dir;
  test::write_check_node(dir);
  dir.write("door32.sys", "2\n3\n38400\nTest BBS\n1\nJohn Smith\nJohnny\n30\n60\n1\n1\n");
  run_options options;
  options.mode = "CHECK";
  options.args = {dir.file("DOOR32.SYS")};
  options.env["UNSET:VELMORAN_LINE"] = "";
  door_process door(VEL_VELMORAN, dir, options);
  EXPECT_TRUE(door.wait_for("Now Returning To Unknown BBS, Please Wait..")) << door.output();
  EXPECT_EQ(door.wait_exit(30), 0);
}

TEST(BbsIntegration, EnterAsCrLfAtEveryPasswordDialogue) {
  // Each dialogue gets a wrong try and then the right one, every Enter as
  // CR LF: the LF of the first Enter must not become a key of the second.
  const std::string lamer_password = test::default_password();
  const std::vector<test::dialogue_case> cases = {
      {"lamer password", "CHECK", {}, [](const temp_dir& d) { d.write("LAMERS.CTL", crlf({"johnny"})); },
       {"Enter Password: ", "wrong\r\n" + lamer_password + "\r\n"}, 0,
       [](const temp_dir& d) { EXPECT_NE(d.read("VELMORAN.LOG").find("Processing Phone Numbers."), std::string::npos); }},
      {"new-user password", "CHECK", {{23, "Y"}, {24, "Open Sesame"}}, [](const temp_dir&) {},
       {"Enter New-User Password (NUP): ", "guess\r\nopen sesame\r\n"}, 0,
       [](const temp_dir& d) { EXPECT_NE(d.read("USERINFO.DAT").find("John\r\nSmith\r\n"), std::string::npos); }},
      {"lamer manager's add password", "LAMER", {{19, "ADDME"}}, test::write_lamer_screens,
       {"MAIN MENU", "1", "ADD SCREEN", "wrong\r\naddme\r\n", "Password Correct - Enter Name Below.", "Joe Lamer\r\nq"}, 0,
       [](const temp_dir& d) { EXPECT_EQ(test::dos_lines(d.read("LAMERS.CTL")), std::vector<std::string>{"JOE LAMER"}); }},
      {"lamer manager's remove password", "LAMER", {{20, "TAKEOUT"}},
       [](const temp_dir& d) {
         test::write_lamer_screens(d);
         d.write("LAMERS.CTL", crlf({"FRED BLOGGS", "A. LAMER"}));
       },
       {"MAIN MENU", "2", "REMOVE SCREEN", "wrong\r\ntakeout\r\n", "Password Correct - Enter Name Below.",
        "fred bloggs\r\nq"},
       0, [](const temp_dir& d) { EXPECT_EQ(test::dos_lines(d.read("LAMERS.CTL")), std::vector<std::string>{"A. LAMER"}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    const auto run = test::run_dialogue(VEL_VELMORAN, dir, c);
    door_process& door = *run;
    EXPECT_EQ(door.wait_exit(), c.status) << door.output();
    EXPECT_EQ(count_of(dir.read("VELMORAN.LOG"), "Incorrect Password: "), 1u) << dir.read("VELMORAN.LOG");
    c.check(dir);
  }
}

// Valid UTF-8 (RFC 3629): no stray, overlong or cut sequences.
bool valid_utf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                                          : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < smallest[length] || (code_point >= 0xD800 && code_point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

TEST(BbsIntegration, Utf8CallerSeesGlyphsAndTypesCodePage437) {
  temp_dir dir;
  test::write_check_node(dir, {}, test::settings_with({{15, "Y"}}));  // allow_explanation
  dir.write("USERINFO.DAT", crlf({"USERINFO.DAT File", "00000", "00000", "00000", "Bob", "Brown", "98765432", "87777777"}));
  dir.write("VELMORAN.ANS", crlf({"\x1b[2J\xC9\xCD\xCD\xBB CHECK SCREEN \xB0\xB1\xB2", "", "", "", "", " Phone tests:",
                                  " Lamer list:", " Duplicates:", " Result:"}));
  // Comm type 1 on descriptor 3, emulation 2: an AVATAR caller.
  dir.write("DOOR32.SYS", "1\n3\n38400\nTest BBS\n1\nJohn Smith\nJohnny\n30\n60\n2\n1\n");
  run_options options;
  options.mode = "CHECK";
  options.args = {dir.file("DOOR32.SYS")};
  options.env["VELMORAN_CHARSET"] = "utf-8";
  door_process door(VEL_VELMORAN, dir, options);
  ASSERT_TRUE(door.wait_for("Y/N")) << door.output();
  door.send("y");
  ASSERT_TRUE(door.wait_for("Start Your Message Below.")) << door.output();
  // é, a euro sign (no code page 437 glyph) and ü as UTF-8; an empty line ends.
  door.send("Caf\xC3\xA9 \xE2\x82\xAC\xC3\xBC" "ber\r\n\r\n");
  EXPECT_EQ(door.wait_exit(), 2);  // hung up
  const std::string& out = door.output();
  EXPECT_TRUE(valid_utf8(out)) << out;
  EXPECT_NE(out.find("╔══╗ CHECK SCREEN ░▒▓"), std::string::npos) << out;
  EXPECT_NE(out.find("Café über"), std::string::npos);  // the echo
  // Spoken to in ANSI: AVATAR's ^V codes carry binary bytes.
  EXPECT_EQ(out.find('\x16'), std::string::npos);
  EXPECT_NE(out.find("\x1b["), std::string::npos);
  // Files stay code page 437.
  const auto message = test::dos_lines(dir.read("BADUSER.MSG"));
  EXPECT_NE(std::find(message.begin(), message.end(), "Caf\x82 \x81" "ber"), message.end()) << dir.read("BADUSER.MSG");
}

TEST(BbsIntegration, ListeningDoorTellsTheSysopWhereItWaits) {
  temp_dir dir;
  test::write_check_node(dir);
  test::pty_pair console;
  const std::string address = "127.0.0.1:" + std::to_string(free_port());
  run_options options;
  options.line = "local";
  options.mode = "CHECK";
  options.args = {dir.file("DOOR.SYS")};
  options.env["VELMORAN_LINE"] = "listen:" + address;
  options.env["VELMORAN_CONSOLE"] = console.slave_path;
  door_process door(VEL_VELMORAN, dir, options);
  EXPECT_TRUE(console.wait_for("Waiting for a caller on " + address + "...")) << console.output;
  // The console's keyboard is raw: Ctrl-C there is a key, and gives up.
  console.send("\x03");
  EXPECT_EQ(door.wait_exit(), 1);
  EXPECT_NE(door.error_output().find("VELMORAN: caller line: the sysop stopped waiting for a call on " + address),
            std::string::npos)
      << door.error_output();
}

}  // namespace
}  // namespace vel
