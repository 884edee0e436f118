// Set-up errors through the real VELMORAN, run as an ordinary user (root
// reads every file, so modes mean nothing to it): each stop shows the
// caller his usual text, tells the sysop in one line on stderr which file
// and why, writes the same into the log once it is open, and ends with
// exit status 1. A door that is not set up never hands a caller on a line
// the configuration dialogue; at the console it still runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/console_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::crlf;
using test::door_process;
using test::last_log_line;
using test::run_options;
using test::settings_with;
using test::temp_dir;

// The text with {dir} replaced by the node directory.
std::string in_dir(std::string text, const std::string& dir) {
  for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at + dir.size()))
    text.replace(at, 5, dir);
  return text;
}

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Gives a file (or directory) of the node back to root, with a mode.
void to_root(const temp_dir& dir, const std::string& name, mode_t mode) {
  ASSERT_EQ(::chown(dir.file(name).c_str(), 0, 0), 0) << name;
  ASSERT_EQ(::chmod(dir.file(name).c_str(), mode), 0) << name;
}

struct setup_case {
  const char* what;
  std::function<void(const temp_dir&)> prepare;  // after the node is given to nobody
  std::string caller_sees;  // "" when the caller's screen shows nothing of it
  std::string sysop;        // the line after "VELMORAN: ", {dir} for the node; "" for a run that works
  bool logged = false;      // the log was open: the same text is its last entry
  std::map<std::string, std::string> env = {};
  std::string mode = "CHECK";
  std::vector<std::string> args = {};  // the drop file, {dir} for the node
};

const std::vector<setup_case>& setup_cases() {
  static const std::vector<setup_case> cases = {
      {"every file the door only reads is the sysop's and read-only",
       [](const temp_dir& d) {
         for (const char* name : {"VELMORAN.CFG", "COLOURS.CFG", "AREACODE.DAT", "DORINFO1.DEF", "DOOR.SYS",
                                  "VELMORAN.ANS", "HANGUP.ANS"})
           to_root(d, name, 0444);
         to_root(d, "VELMORAN.CFG", 0644);
       },
       "Now Returning To Unknown BBS, Please Wait..", "", false, {}, "CHECK", {"{dir}/DOOR.SYS"}},
      {"VELMORAN.CFG unreadable", [](const temp_dir& d) { ::chmod(d.file("VELMORAN.CFG").c_str(), 0); }, "",
       "cannot read {dir}/VELMORAN.CFG: Permission denied"},
      {"VELMORAN.CFG the sysop's own, mode 0600", [](const temp_dir& d) { to_root(d, "VELMORAN.CFG", 0600); }, "",
       "cannot read {dir}/VELMORAN.CFG: Permission denied"},
      {"a directory in place of VELMORAN.CFG",
       [](const temp_dir& d) {
         d.remove("VELMORAN.CFG");
         ::mkdir(d.file("VELMORAN.CFG").c_str(), 0755);
       },
       "", "cannot read {dir}/VELMORAN.CFG: Is a directory"},
      {"a directory in place of VELMORAN.ANS",
       [](const temp_dir& d) {
         d.remove("VELMORAN.ANS");
         ::mkdir(d.file("VELMORAN.ANS").c_str(), 0755);
       },
       "", "cannot read {dir}/VELMORAN.ANS: Is a directory"},
      {"a directory in place of a lamer screen, the log open",
       [](const temp_dir& d) { ::mkdir(d.file("TITLE.ANS").c_str(), 0755); }, "",
       "cannot read {dir}/TITLE.ANS: Is a directory", true, {}, "LAMER"},
      {"a missing RA directory", [](const temp_dir&) {}, "Vital File Read Failure: {dir}/gone/DORINFO1.DEF",
       "Vital File Read Failure: {dir}/gone/DORINFO1.DEF cannot be read: the RA directory {dir}/gone: No such file or "
       "directory",
       false, {{"RA", "{dir}/gone"}}},
      // The node directory's own, stale DORINFO1.DEF must not screen anybody.
      {"RA of blanks only, a stale DORINFO1.DEF in the node directory", [](const temp_dir&) {},
       "Vital File Read Failure: /DORINFO1.DEF",
       "Vital File Read Failure: /DORINFO1.DEF: RA holds only blanks, so it names no drop-file directory", false,
       {{"RA", "   "}}},
      {"a missing VELMORAN.ANS", [](const temp_dir& d) { d.remove("VELMORAN.ANS"); },
       "Please Place VELMORAN.ANS/ASC in the same directory as VELMORAN", "the check screen {dir}/VELMORAN.ANS is missing"},
      {"a missing lamer screen, the log open", [](const temp_dir&) {}, "TITLE.ANS File Not Found! - Report To Sysop.",
       "screen file {dir}/TITLE.ANS is missing", true, {}, "LAMER"},
      {"an unwritable log directory",
       [](const temp_dir& d) {
         d.write("VELMORAN.CFG", crlf(settings_with({{16, "logs/VEL.LOG"}})));
         ::mkdir(d.file("logs").c_str(), 0755);
         to_root(d, "logs", 0755);
       },
       "CHECK SCREEN", "cannot create {dir}/logs/VEL.LOG: Permission denied"},
      {"a log the door may not write",
       [](const temp_dir& d) {
         d.write("VELMORAN.LOG", crlf({"Velmoran Version 2.72/Professional Log File."}));
         to_root(d, "VELMORAN.LOG", 0644);
       },
       "CHECK SCREEN", "cannot open {dir}/VELMORAN.LOG: Permission denied"},
      // The caller is never told he passed when his record cannot be kept.
      {"a user database the door may not write, the log open",
       [](const temp_dir& d) {
         d.write("USERINFO.DAT", crlf({"USERINFO.DAT File", "00000", "00000", "00000"}));
         to_root(d, "USERINFO.DAT", 0644);
       },
       "Velmoran Version 2.72/Pro - Caller Screening Door", "cannot open {dir}/USERINFO.DAT: Permission denied", true},
      {"a run-time error in the trap: exit_delay 0, the log open",
       [](const temp_dir& d) { d.write("VELMORAN.CFG", crlf(settings_with({{21, "0"}}))); }, "Now Returning To ",
       "a wait of 0 seconds: exit_delay (line 21 of VELMORAN.CFG) must be 1 or more", true},
      // The drop file is named as the sysop wrote it, with the system's reason.
      {"a missing drop file", [](const temp_dir&) {}, "",
       "cannot read the drop file {dir}/NOSUCH.TXT: No such file or directory", false, {}, "CHECK",
       {"{dir}/NOSUCH.TXT"}},
      {"a drop file of no known kind", [](const temp_dir& d) { d.write("CALLER.TXT", crlf({"JOHN SMITH"})); }, "",
       "the drop file {dir}/CALLER.TXT is of no kind the door knows by its name (DORINFOx.DEF, DOOR.SYS, INFO.BBS, "
       "CALLINFO.BBS, SF*.DAT, CHAIN.TXT, PCBOARD.SYS, DOOR32.SYS)",
       false, {}, "CHECK", {"{dir}/CALLER.TXT"}},
      {"an RA directory the door may not search, the drop file in it",
       [](const temp_dir& d) {
         ::mkdir(d.file("node1").c_str(), 0755);
         d.write("node1/DOOR.SYS", d.read("DOOR.SYS"));
         d.write("node1/DORINFO1.DEF", d.read("DORINFO1.DEF"));
         to_root(d, "node1", 0700);
       },
       "", "cannot read the drop file {dir}/node1/DOOR.SYS: Permission denied", false, {{"RA", "{dir}/node1"}},
       "CHECK", {"{dir}/node1/DOOR.SYS"}},
      {"a PCBOARD.SYS one character short",
       [](const temp_dir& d) { d.write("PCBOARD.SYS", std::string(126, 'Y')); }, "",
       "ERROR: {DIR}/PCBOARD.SYS: input past end of file (its kind reads 127 characters)", false, {}, "CHECK",
       {"{dir}/PCBOARD.SYS"}},
  };
  return cases;
}

class SetUpErrors : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SetUpErrors, OneLineForTheSysopTheCallersTextAndStatusOne) {
  const setup_case& c = setup_cases()[GetParam()];
  SCOPED_TRACE(c.what);
  temp_dir dir;
  test::write_check_node(dir);
  test::give_to_nobody(dir);
  c.prepare(dir);
  run_options options;
  options.unprivileged = true;
  options.mode = c.mode;
  for (const auto& [name, value] : c.env) options.env[name] = in_dir(value, dir.path);
  for (const auto& arg : c.args) options.args.push_back(in_dir(arg, dir.path));
  door_process door(VEL_VELMORAN, dir, options);
  if (!c.caller_sees.empty()) {
    EXPECT_TRUE(door.wait_for(in_dir(c.caller_sees, dir.path))) << door.output() << door.local_output();
  }
  const auto status = door.wait_exit();
  std::string expected = c.sysop;
  for (std::size_t at = expected.find("{DIR}"); at != std::string::npos; at = expected.find("{DIR}"))
    expected.replace(at, 5, upper(dir.path));
  expected = in_dir(expected, dir.path);
  if (c.sysop.empty()) {
    EXPECT_EQ(status, 0) << door.local_output();
    EXPECT_EQ(door.error_output(), "");
    return;
  }
  EXPECT_EQ(status, 1) << door.local_output();
  EXPECT_EQ(door.error_output(), "VELMORAN: " + expected + "\n");
  if (c.logged) {
    const std::string last = last_log_line(dir);
    const std::string entry = "Set-Up Error: " + expected;
    ASSERT_GE(last.size(), entry.size()) << last;
    EXPECT_EQ(last.substr(last.size() - entry.size()), entry);
  }
  // A set-up error never passes the caller, unless the passing was all done
  // (the closing wait of exit_delay is what failed).
  if (c.caller_sees.rfind("Now Returning", 0) != 0) {
    EXPECT_EQ(door.output().find("Now Returning To Unknown BBS"), std::string::npos);
  }
  EXPECT_FALSE(dir.exists("IN-USE.TMP"));
}

std::string case_name(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name;
  for (char ch : std::string(setup_cases()[info.param].what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return std::to_string(info.param) + "_" + name;
}

INSTANTIATE_TEST_SUITE_P(Table, SetUpErrors, ::testing::Range<std::size_t>(0, setup_cases().size()), case_name);

// The entry texts at the end of the activity log, the last `count` of them.
std::vector<std::string> last_entries(const temp_dir& dir, std::size_t count) {
  std::vector<std::string> entries;
  for (const std::string& line : test::dos_lines(dir.read("VELMORAN.LOG")))
    if (line.size() > 29 && line[2] == '-' && line[13] == ':') entries.push_back(line.substr(29));
  if (entries.size() > count) entries.erase(entries.begin(), entries.end() - static_cast<std::ptrdiff_t>(count));
  return entries;
}

// A set-up fault found once the run has decided how the caller leaves does
// not change that: a failed caller the settings say to hang up on is hung
// up and the status is 2; one they do not is a set-up error as ever
// (status 1); a caller already registered stays registered. The fault is
// told on stderr and in the log either way, and "User Was Disconnected."
// is logged only once the door has hung up.
TEST(FaultsAfterTheVerdict, LeaveTheCallerAsDecidedAndAreToldAllTheSame) {
  struct row {
    const char* what;
    std::vector<std::pair<int, std::string>> settings;
    bool fails;  // a caller with a short voice number; else a new user
    std::function<void(const temp_dir&)> prepare;  // after the node is given to nobody
    std::string sysop;                           // the line after "VELMORAN: ", {dir} for the node
    int status;
    std::vector<std::string> last_entries;  // the log's last entries, {sysop} for "Set-Up Error: " and the line
  };
  const auto unwritable = [](const char* name) {
    return [name](const temp_dir& d) {
      d.write(name, crlf({"an earlier line"}));
      to_root(d, name, 0644);
    };
  };
  const row rows[] = {
      {"HANGUP.ANS unreadable", {}, true, [](const temp_dir& d) { to_root(d, "HANGUP.ANS", 0600); },
       "cannot read {dir}/HANGUP.ANS: Permission denied", 2,
       {"Message Written By Velmoran.", "{sysop}", "User Was Disconnected."}},
      {"BADUSERS.ASC unwritable", {}, true, unwritable("BADUSERS.ASC"),
       "cannot open {dir}/BADUSERS.ASC: Permission denied", 2,
       {"User Failed The Checks.", "{sysop}", "User Was Disconnected."}},
      {"BADUSER.MSG unwritable", {}, true, unwritable("BADUSER.MSG"),
       "cannot open {dir}/BADUSER.MSG: Permission denied", 2,
       {"User Failed The Checks.", "{sysop}", "User Was Disconnected."}},
      {"exit_delay 0 once the caller is hung up", {{21, "0"}}, true, [](const temp_dir&) {},
       "a wait of 0 seconds: exit_delay (line 21 of VELMORAN.CFG) must be 1 or more", 2,
       {"Message Written By Velmoran.", "User Was Disconnected.", "{sysop}"}},
      {"BADUSERS.ASC unwritable, hang_up_duplicates N", {{5, "N"}}, true, unwritable("BADUSERS.ASC"),
       "cannot open {dir}/BADUSERS.ASC: Permission denied", 1, {"User Failed The Checks.", "{sysop}"}},
      {"ALLUSERS.DAT unwritable once the record is stored", {}, false, unwritable("ALLUSERS.DAT"),
       "cannot open {dir}/ALLUSERS.DAT: Permission denied (the caller is registered in USERINFO.DAT all the same)", 1,
       {"New User - Adding User To The Database.", "{sysop}"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    temp_dir dir;
    test::caller_fixture caller;
    if (r.fails) caller.voice = "123";
    auto settings = test::settings_with({{15, "N"}});  // no message question
    for (const auto& [line, value] : r.settings) settings[static_cast<std::size_t>(line - 1)] = value;
    test::write_check_node(dir, caller, settings);
    test::give_to_nobody(dir);
    r.prepare(dir);
    run_options options;
    options.unprivileged = true;
    options.mode = "CHECK";
    options.args = {dir.file("DOOR.SYS")};
    door_process door(VEL_VELMORAN, dir, options);
    const auto status = door.wait_exit();
    const std::string sysop = in_dir(r.sysop, dir.path);
    EXPECT_EQ(status, r.status) << door.local_output();
    EXPECT_EQ(door.error_output(), "VELMORAN: " + sysop + "\n");
    std::vector<std::string> expected;
    for (const std::string& entry : r.last_entries)
      expected.push_back(entry == "{sysop}" ? "Set-Up Error: " + sysop : entry);
    EXPECT_EQ(last_entries(dir, expected.size()), expected) << dir.read("VELMORAN.LOG");
    const std::vector<std::string> all = last_entries(dir, std::string::npos);
    EXPECT_EQ(std::count(all.begin(), all.end(), "User Was Disconnected."), r.status == 2 ? 1 : 0);
    EXPECT_FALSE(dir.exists("IN-USE.TMP"));
    if (!r.fails) {
      // Registered: the next call is his return.
      EXPECT_EQ(test::dos_lines(dir.read("USERINFO.DAT")),
                (std::vector<std::string>{"USERINFO.DAT File", "00000", "00000", "00000", "John", "Smith", "98765432",
                                          "91234567"}));
      door_process again(VEL_VELMORAN, dir, options);
      EXPECT_EQ(again.wait_exit(), 0) << again.local_output();
      EXPECT_EQ(last_entries(dir, 1), std::vector<std::string>{"Velmoran Exited.."});
      EXPECT_EQ(test::dos_lines(dir.read("USERINFO.DAT")).size(), 8u);
    }
  }
}

// Every file of the node directory with its bytes, but for the program's
// captured output and the log.
std::map<std::string, std::string> node_files(const temp_dir& dir) {
  std::map<std::string, std::string> files;
  for (const char* name : {"VELMORAN.CFG", "COLOURS.CFG", "AREACODE.DAT", "DORINFO1.DEF", "DOOR.SYS", "VELMORAN.ANS",
                           "HANGUP.ANS", "LAMERS.CTL", "NUMBERS.CTL", "USERINFO.DAT", "ALLUSERS.DAT", "IN-USE.TMP"})
    if (dir.exists(name)) files[name] = dir.read(name);
  return files;
}

TEST(NotSetUp, ACallerOnALineIsToldSoAndNothingIsWritten) {
  struct row {
    const char* what;
    std::function<void(const temp_dir&)> prepare;
    std::string problem;  // the sysop's line before the common ending, {dir} for the node
    bool logged;          // the check run had opened the log
  };
  const auto short_settings = [] {
    auto lines = test::default_settings_lines();
    lines.pop_back();
    return crlf(lines);
  }();
  const auto short_colours = [] {
    auto lines = test::default_colour_file_lines();
    lines.pop_back();
    return crlf(lines);
  }();
  const row rows[] = {
      {"VELMORAN.CFG missing", [](const temp_dir& d) { d.remove("VELMORAN.CFG"); }, "{dir}/VELMORAN.CFG is missing", false},
      {"VELMORAN.CFG empty", [](const temp_dir& d) { d.write("VELMORAN.CFG", ""); }, "{dir}/VELMORAN.CFG is empty", false},
      {"VELMORAN.CFG short: the configuration-error screen",
       [&](const temp_dir& d) { d.write("VELMORAN.CFG", short_settings); },
       "{dir}/VELMORAN.CFG has only 26 of the 27 lines it must have", false},
      {"COLOURS.CFG short", [&](const temp_dir& d) { d.write("COLOURS.CFG", short_colours); },
       "{dir}/COLOURS.CFG has only 41 of the 42 lines it must have", false},
      {"AREACODE.DAT missing", [](const temp_dir& d) { d.remove("AREACODE.DAT"); }, "{dir}/AREACODE.DAT is missing", true},
      {"AREACODE.DAT empty", [](const temp_dir& d) { d.write("AREACODE.DAT", ""); }, "{dir}/AREACODE.DAT is empty", true},
  };
  for (const row& r : rows) {
    for (const char* line : {"fd", "telnet"}) {
      SCOPED_TRACE(std::string(r.what) + " over " + line);
      temp_dir dir;
      test::write_check_node(dir);
      r.prepare(dir);
      const auto before = node_files(dir);
      run_options options;
      options.mode = "CHECK";
      options.line = line;
      options.args = {dir.file("DOOR.SYS")};
      door_process door(VEL_VELMORAN, dir, options);
      EXPECT_TRUE(door.wait_for("This door is not set up yet - please tell the Sysop.\r\n")) << door.output();
      EXPECT_EQ(door.wait_exit(), 1);
      const std::string seen = door.output();
      for (const char* question : {"INTERNAL CONFIG", "(ENTER=", "Would you like to reconfigure", "(Y/N)"})
        EXPECT_EQ(seen.find(question), std::string::npos) << question;
      EXPECT_EQ(node_files(dir), before) << "nothing written";
      const std::string expected =
          in_dir(r.problem, dir.path) + ": the door is not set up (run VELMODE CONFIG on the console)";
      EXPECT_EQ(door.error_output(), "VELMORAN: " + expected + "\n");
      if (r.logged) {
        EXPECT_NE(last_log_line(dir).find("Set-Up Error: " + expected), std::string::npos);
      }
    }
  }
}

TEST(NotSetUp, AtTheConsoleTheDialogueStillRuns) {
  struct row {
    const char* what;
    std::function<void(const temp_dir&)> prepare;
    std::vector<std::string> first;  // console texts, each answered with its key
    std::vector<std::string> settings_after;
  };
  const std::vector<std::string> fresh = [] {
    std::vector<std::string> lines = test::default_settings_lines();
    for (std::size_t line : {11u, 18u, 19u})
      for (char& c : lines[line])
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return lines;
  }();
  const row rows[] = {
      {"VELMORAN.CFG missing", [](const temp_dir& d) { d.remove("VELMORAN.CFG"); }, {}, fresh},
      {"VELMORAN.CFG short",
       [](const temp_dir& d) {
         auto lines = test::default_settings_lines();
         lines[5] = "Q";  // line 6 is carried on from the short file
         lines.resize(20);
         d.write("VELMORAN.CFG", crlf(lines));
       },
       {"Would you like to reconfigure Velmoran (Y/N):", "y"},
       [&] {
         auto lines = fresh;
         lines[5] = "Q";
         return lines;
       }()},
      // The check run's own area-code step; the settings on Enter stay.
      {"AREACODE.DAT missing", [](const temp_dir& d) { d.remove("AREACODE.DAT"); }, {}, test::default_settings_lines()},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    temp_dir dir;
    test::write_check_node(dir);
    r.prepare(dir);
    test::console_pty console;
    run_options options;
    options.mode = "CHECK";
    options.line = "local";
    options.env["VELMORAN_CONSOLE"] = console.device();
    door_process door(VEL_VELMORAN, dir, options);
    for (std::size_t i = 0; i + 1 < r.first.size(); i += 2) {
      ASSERT_TRUE(console.wait_for(r.first[i])) << console.received();
      console.type(r.first[i + 1]);
    }
    ASSERT_TRUE(console.wait_for("-=INTERNAL CONFIG PROGRAM=-")) << console.received();
    ASSERT_TRUE(console.wait_for("Minimum Phone Number Length (")) << console.received();
    console.type(std::string(21, '\r'));
    // Shown before the dialogue's two-second wait, so always drawn: what
    // follows it can be cleared again before the console draws.
    EXPECT_TRUE(console.wait_for("Thankyou For Trying Velmoran!")) << console.received();
    EXPECT_EQ(door.wait_exit(), 0) << door.local_output();
    EXPECT_EQ(dir.read("VELMORAN.CFG"), crlf(r.settings_after));
    EXPECT_EQ(dir.read("AREACODE.DAT"), crlf({"03", "003", "059", "613", "612", "6159", "0359", "61359", "59"}));
  }
}

TEST(NotSetUp, UnrecognisedDropFileReachesTheConsoleToo) {
  temp_dir dir;
  test::write_check_node(dir);
  test::console_pty console;
  run_options options;
  options.mode = "CHECK";
  options.args = {dir.file("nosuch.txt")};
  options.env["VELMORAN_CONSOLE"] = console.device();
  door_process door(VEL_VELMORAN, dir, options);
  EXPECT_EQ(door.wait_exit(), 1);
  const std::string line = "ERROR: " + upper(dir.path) + "/NOSUCH.TXT not found or BBS type not recognized";
  EXPECT_EQ(door.error_output(),
            "VELMORAN: cannot read the drop file " + dir.file("nosuch.txt") + ": No such file or directory\n");
  EXPECT_TRUE(console.wait_for(line));
  // The screen cleared, then an empty line and the line of its own (the
  // terminal may add a CR of its own to each LF).
  std::string seen;
  for (char c : console.received())
    if (c != '\r') seen += c;
  EXPECT_EQ(seen, "\x1b[0m\x1b[2J\x1b[H\n" + line + "\n");
  EXPECT_EQ(door.output(), "") << "the caller's line was never opened";
}

TEST(NotSetUp, VelmodePassesTheStatusAndTheLineOn) {
  temp_dir dir;
  test::write_check_node(dir);
  dir.remove("VELMORAN.CFG");
  ASSERT_EQ(::symlink(VEL_VELMORAN, dir.file("VELMORAN").c_str()), 0);
  run_options options;
  options.args = {"CHECK", dir.file("DOOR.SYS")};
  door_process velmode(VEL_VELMODE, dir, options);
  EXPECT_TRUE(velmode.wait_for("This door is not set up yet - please tell the Sysop.\r\n")) << velmode.output();
  EXPECT_EQ(velmode.wait_exit(), 1);
  EXPECT_EQ(velmode.error_output(), "VELMORAN: " + dir.file("VELMORAN.CFG") +
                                        " is missing: the door is not set up (run VELMODE CONFIG on the console)\n");
  EXPECT_FALSE(dir.exists("VELMORAN.CFG"));
}

}  // namespace
}  // namespace vel
