// The guide's wrappers and recipes, run for real with the example files the
// package ships. Boards without a BBS package: a caller over ssh (sshd's
// ForceCommand running the example wrapper on the caller's pty) and a
// caller with Debian's telnet client through socat (the example wrapper
// with the connection itself as a telnet line). Each caller reaches the
// check screen, types new-user passwords that must not show on his screen,
// fails and is hung up on, and the door's exit status reaches the process
// that waits for it; the door's standard error never reaches his screen.
// A BBS that signals only the wrapper it started still ends the door and
// gets the status the wrapper turns 2 into.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/port_support.h"
#include "support/pty_support.h"
#include "support/service_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::pty_pair;
using test::pty_program;
using test::temp_dir;

using replacements = std::vector<std::pair<std::string, std::string>>;

// An example file of the source tree with the guide's paths and user
// replaced by the test's.
std::string example(const std::string& name, const replacements& changes) {
  std::ifstream in(std::string(VEL_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  EXPECT_FALSE(s.empty()) << name;
  for (const auto& [from, to] : changes)
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
  return s;
}

// The board's door directory, also the node's drop-file directory, with
// the example wrapper in it: the settings ask for a new-user password and
// offer no message, so three wrong tries end in the failure report and the
// hang-up.
void write_board(const temp_dir& dir, const std::string& wrapper, const replacements& changes = {}) {
  test::write_check_node(dir, {}, test::settings_with({{15, "N"}, {23, "Y"}, {24, "Open Sesame"}}));
  ASSERT_EQ(::symlink(VEL_VELMODE, dir.file("VELMODE").c_str()), 0);
  ASSERT_EQ(::symlink(VEL_VELMORAN, dir.file("VELMORAN").c_str()), 0);
  const std::string name = wrapper.substr(wrapper.find('/') + 1);
  replacements all = {{"/srv/bbs/velmoran", dir.path}, {"/srv/bbs/node1", dir.path}};
  all.insert(all.end(), changes.begin(), changes.end());
  dir.write(name, example(wrapper, all));
  ASSERT_EQ(::chmod(dir.file(name).c_str(), 0755), 0);
}

// The clock of the door's session: libfaketime as the other rigs run it,
// and the sanitizers' settings of this test run.
std::map<std::string, std::string> session_environment() {
  std::map<std::string, std::string> env = {{"LD_PRELOAD", test::libfaketime_path()},
                                            {"FAKETIME", "@2024-03-05 09:07:03 x20"},
                                            {"FAKETIME_NO_CACHE", "1"},
                                            {"DONT_FAKE_MONOTONIC", "0"}};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env[name] = value;
  return env;
}

const std::vector<std::string> wrong_tries = {"Sesame1", "Sesame2", "Sesame3"};

// The caller's part of a call: the check screen, three wrong new-user
// passwords, the hang-up screen; none of his tries may show in the clear.
void fail_at_the_new_user_password(pty_pair& caller) {
  ASSERT_TRUE(caller.wait_for("CHECK SCREEN")) << caller.output;
  ASSERT_TRUE(caller.wait_for("Enter New-User Password (NUP): ")) << caller.output;
  std::string keys;
  for (const std::string& t : wrong_tries) keys += t + "\r";
  caller.send(keys);
  EXPECT_TRUE(caller.wait_for("GOODBYE", 30)) << caller.output;
  for (const std::string& t : wrong_tries)
    EXPECT_EQ(caller.output.find(t), std::string::npos) << t << " shown to the caller:\n" << caller.output;
}

// The door's log, read as the test waits for an entry (the door runs as
// another process tree, not as the test's child).
bool log_gets(const temp_dir& dir, const std::string& entry, double seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (dir.exists("VELMORAN.LOG") && dir.read("VELMORAN.LOG").find(entry) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::poll(nullptr, 0, 20);
  }
}

TEST(WrapperRecipes, SshForceCommandRunsTheDoorOnTheCallersPty) {
  if (::geteuid() != 0) GTEST_SKIP() << "starting sshd for a login user of the test's own needs root";
  const std::string sshd = test::system_program("sshd");
  const std::string ssh = test::system_program("ssh");
  const std::string keygen = test::system_program("ssh-keygen");
  if (sshd.empty()) GTEST_SKIP() << "openssh-server is not installed (scripts/setup.sh installs it)";
  if (ssh.empty() || keygen.empty()) GTEST_SKIP() << "openssh-client is not installed (scripts/setup.sh installs it)";
  if (test::libfaketime_path().empty()) GTEST_SKIP() << "libfaketime is not installed";

  test::login_user user;
  temp_dir board;
  write_board(board, "ssh/velmoran-ssh");
  temp_dir keys;  // root's: sshd's host key and settings, the caller's key
  ASSERT_EQ(test::run_program({keygen, "-q", "-t", "ed25519", "-N", "", "-f", keys.file("host_key")}), 0);
  ASSERT_EQ(test::run_program({keygen, "-q", "-t", "ed25519", "-N", "", "-f", keys.file("caller_key")}), 0);
  board.write("authorized_keys", keys.read("caller_key.pub"));
  test::give_to_user(board.path, user.uid, user.gid);
  // sshd's privilege separation directory, made at boot on a running system.
  ::mkdir("/run/sshd", 0755);

  const int port = test::free_port();
  std::string settings = "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\nHostKey " +
                         keys.file("host_key") +
                         "\nPidFile none\nUsePAM no\nStrictModes no\nAuthorizedKeysFile " +
                         board.file("authorized_keys") +
                         "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nAllowUsers " + user.name + "\n";
  // One SetEnv line: sshd takes the first of each keyword.
  settings += "SetEnv";
  for (const auto& [name, value] : session_environment()) settings += " \"" + name + "=" + value + "\"";
  settings += "\n";
  settings += example("ssh/velmoran.conf", {{"Match User bbs", "Match User " + user.name},
                                            {"/srv/bbs/velmoran", board.path}});
  keys.write("sshd_config", settings);
  test::service server({sshd, "-D", "-e", "-f", keys.file("sshd_config")});
  ASSERT_TRUE(server.wait_for_log("Server listening on 127.0.0.1 port " + std::to_string(port)))
      << server.log();

  const std::vector<std::string> call = {"-F", "/dev/null", "-tt", "-i", keys.file("caller_key"), "-o",
                                         "IdentitiesOnly=yes", "-o", "BatchMode=yes", "-o",
                                         "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o",
                                         "LogLevel=ERROR", "-p", std::to_string(port), user.name + "@127.0.0.1"};
  {
    SCOPED_TRACE("a caller who fails: his ssh ends with the door's status");
    pty_pair caller;
    pty_program session(ssh, call, keys.path, {}, "", caller);
    fail_at_the_new_user_password(caller);
    EXPECT_EQ(session.wait_exit(30), 2) << caller.output << "\nsshd:\n" << server.log() << "\nerrors:\n"
                                        << (board.exists("errors.log") ? board.read("errors.log") : "");
    EXPECT_TRUE(log_gets(board, "Maximum Password Attempts Exceeded!")) << board.read("VELMORAN.LOG");
  }
  {
    SCOPED_TRACE("a caller who drops at the prompt: the door ends at sshd's hang-up");
    pty_pair caller;
    pty_program session(ssh, call, keys.path, {}, "", caller);
    ASSERT_TRUE(caller.wait_for("Enter New-User Password (NUP): ")) << caller.output;
    ::kill(session.pid(), SIGKILL);
    session.wait_exit(10);
    EXPECT_TRUE(log_gets(board, "Carrier Lost - The Caller Hung Up.")) << board.read("VELMORAN.LOG");
  }
  EXPECT_FALSE(board.exists("errors.log") && !board.read("errors.log").empty()) << board.read("errors.log");
  {
    SCOPED_TRACE("a door not set up: the caller is told so, the sysop's line goes to the wrapper's log");
    ASSERT_EQ(::rename(board.file("VELMORAN.CFG").c_str(), board.file("VELMORAN.OLD").c_str()), 0);
    pty_pair caller;
    pty_program session(ssh, call, keys.path, {}, "", caller);
    EXPECT_TRUE(caller.wait_for("This door is not set up yet - please tell the Sysop.")) << caller.output;
    EXPECT_EQ(session.wait_exit(30), 1) << caller.output;
    caller.wait_closed(10);
    EXPECT_EQ(caller.output.find("VELMORAN: "), std::string::npos) << caller.output;
    EXPECT_NE(board.read("errors.log").find("VELMORAN: " + board.file("VELMORAN.CFG") + " is missing"),
              std::string::npos)
        << board.read("errors.log");
  }
}

TEST(WrapperRecipes, TelnetThroughSocatGivesTheDoorTheConnectionItself) {
  const std::string socat = test::system_program("socat");
  const std::string telnet = test::system_program("telnet");
  if (socat.empty()) GTEST_SKIP() << "socat is not installed (scripts/setup.sh installs it)";
  if (telnet.empty()) GTEST_SKIP() << "Debian's telnet client is not installed (scripts/setup.sh installs it)";
  if (test::libfaketime_path().empty()) GTEST_SKIP() << "libfaketime is not installed";

  temp_dir board;
  write_board(board, "telnet/velmoran-telnet");
  const int port = test::free_port();
  // The guide's command, on a loopback port and with the log on standard
  // error.
  test::service daemon({socat, "-d", "-d", "-d",
                        "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                        "EXEC:" + board.file("velmoran-telnet") + ",nofork"},
                       session_environment());
  ASSERT_TRUE(daemon.wait_for_log("listening on")) << daemon.log();

  pty_pair caller;
  pty_program client(telnet, {"127.0.0.1", std::to_string(port)}, board.path, {}, "", caller);
  fail_at_the_new_user_password(caller);
  EXPECT_TRUE(caller.wait_for("Connection closed by foreign host.")) << caller.output;
  EXPECT_EQ(client.wait_exit(10), 0);
  EXPECT_TRUE(daemon.wait_for_log("exited with status 2")) << daemon.log();
  EXPECT_TRUE(log_gets(board, "Maximum Password Attempts Exceeded!")) << board.read("VELMORAN.LOG");
  EXPECT_FALSE(board.exists("errors.log") && !board.read("errors.log").empty()) << board.read("errors.log");
}

TEST(WrapperRecipes, StatusWrapperPassesTheBbsSignalsOnAndTurnsStatus2IntoItsOwn) {
  if (test::libfaketime_path().empty()) GTEST_SKIP() << "libfaketime is not installed";
  struct row {
    const char* what;
    bool bad_number;          // the caller's number is on NUMBERS.CTL: he fails at once
    bool signal_the_wrapper;  // the BBS sends SIGHUP to the wrapper alone at the prompt
    const char* logged;
  };
  const std::vector<row> rows = {
      {"a failed caller", true, false, "User Was Disconnected."},
      {"the BBS's SIGHUP to the wrapper alone", false, true, "Carrier Lost - The Caller Hung Up."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    temp_dir board;
    write_board(board, "bbs/velmoran-status", {{"hang_up_status=2 ", "hang_up_status=7 "}});
    board.remove("HANGUP.ANS");  // its wait comes before the hang-up
    if (r.bad_number) board.write("NUMBERS.CTL", test::crlf({"(03) 9876-5432"}));
    pty_pair caller;
    pty_program bbs(board.file("velmoran-status"), {board.path}, board.path, {}, "@2024-03-05 09:07:03 x20", caller);
    if (r.signal_the_wrapper) {
      ASSERT_TRUE(caller.wait_for("Enter New-User Password (NUP): ")) << caller.output;
      caller.send("Sesame1\r");  // the caller's keys reach the door
      ASSERT_TRUE(log_gets(board, "Incorrect Password: ")) << board.read("VELMORAN.LOG");
      ::kill(bbs.pid(), SIGHUP);
    }
    EXPECT_EQ(bbs.wait_exit(30), 7) << caller.output;
    // No door is left holding the pty.
    EXPECT_TRUE(caller.wait_closed(20)) << caller.output;
    EXPECT_TRUE(log_gets(board, r.logged)) << board.read("VELMORAN.LOG");
    EXPECT_EQ(board.read("errors.log"), "");
  }
}

}  // namespace
}  // namespace vel
