// VELMORAN run for real in a node directory, the caller on a socket and the
// clock sped up: every way start-up can stop, the mode hand-over, the
// configuration-error screen, and the lock released on a dropped call.
#include <gtest/gtest.h>

#include "support/lock_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::count_of;
using test::crlf;
using test::door_process;
using test::run_options;
using test::temp_dir;

// The whole text the caller gets, line ends included. It is awaited as one piece, so a changed or
// missing line makes the wait fail.
const char* const ra_lines =
    "Environment Variable 'RA' Not Set!\r\n"
    "\r\n"
    "To Set This Variable, Do The Following:\r\n"
    "\r\n"
    "Add SET RA=C:\\BBS\\NODE1 To Your BBS Batch File or Autoexec.Bat File.\r\n"
    "\r\n"
    "The RA Environment variable is only a path to your BBS's drop files,\r\n"
    "You do NOT have to be running RA to use this program, but you MUST\r\n"
    "set the RA environment variable before running Velmoran!\r\n";

// The sysop's line on stderr, with {dir} for the node directory.
std::string with_dir(std::string text, const std::string& dir) {
  // The search goes on behind the path just put in, so a path that held the mark itself could not
  // keep the loop going.
  for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at + dir.size()))
    text.replace(at, 5, dir);
  return text;
}

// Each stop is looked at from two sides: the message the caller sees on the line, and the single
// line the sysop gets on stderr, which says more about the cause.
TEST(StartUp, EachStopShowsItsMessageAndEndsAsASetUpError) {
  struct row {
    const char* what;
    std::function<void(const temp_dir&)> prepare;
    std::map<std::string, std::string> env;
    std::string expected;  // "" : the path of the file named by `path_of`
    // When this is set, the expected text is built from the node's path at run time and `expected`
    // is not used.
    const char* path_of;
    // When this is null, a mode file that exists after the run must still have its contents.
    const char* gone;      // a file the run deletes
    std::string sysop;     // the one line on stderr after "VELMORAN: "
  };
  const std::string ra = "RA is not set: it must name the directory of the node's drop files (DORINFO1.DEF, DOOR.SYS)";
  const std::string no_mode = "{dir}/VELMODE.TMP is missing and VELMODE_MODE is not set: start the door through VELMODE";
  // Starts with the closing quote, so that a row adds the bad word in front: "invalid mode
  // \"BOGUS" and this make the full sentence.
  const std::string invalid = "\" from {dir}/VELMODE.TMP: it must be LAMER, CONFIG or CHECK";
  // The RA and drop-file rows write no mode file and still expect their own message, so those
  // stops come before the mode is judged. In the ^Z row the literal is split after \x1a because
  // the C of CHECK would otherwise be read as one more hex digit.
  const std::vector<row> rows = {
      {"RA unset", [](const temp_dir&) {}, {{"UNSET:RA", ""}}, ra_lines, nullptr, nullptr, ra},
      {"RA empty", [](const temp_dir&) {}, {{"RA", ""}}, ra_lines, nullptr, nullptr, ra},
      {"neither DORINFO1.DEF nor DOOR.SYS",
       [](const temp_dir& d) {
         // With both files gone the caller is told of DORINFO1.DEF alone, while the sysop's line
         // names both.
         d.remove("DORINFO1.DEF");
         d.remove("DOOR.SYS");
       },
       {}, "", "DORINFO1.DEF", nullptr, "Vital File Read Failure: {dir}/DORINFO1.DEF is missing, and {dir}/DOOR.SYS is missing"},
      {"DOOR.SYS missing", [](const temp_dir& d) { d.remove("DOOR.SYS"); }, {}, "", "DOOR.SYS", nullptr,
       "Vital File Read Failure: {dir}/DOOR.SYS is missing"},
      {"DORINFO1.DEF of 7 lines", [](const temp_dir& d) { d.write("DORINFO1.DEF", crlf(std::vector<std::string>(7, "x"))); },
       {}, "", "DORINFO1.DEF", nullptr, "Vital File Read Failure: {dir}/DORINFO1.DEF has only 7 of the 8 lines the door reads"},
      {"DOOR.SYS of 35 lines", [](const temp_dir& d) { d.write("DOOR.SYS", crlf(std::vector<std::string>(35, "x"))); },
       {}, "", "DOOR.SYS", nullptr, "Vital File Read Failure: {dir}/DOOR.SYS has only 35 of the 36 lines the door reads"},
      {"no mode file", [](const temp_dir&) {}, {}, "Use VELMODE To Run Velmoran.\r\n", nullptr, nullptr, no_mode},
      {"empty mode file", [](const temp_dir& d) { d.write("VELMODE.TMP", ""); }, {},
       "Use VELMODE To Run Velmoran.\r\n", nullptr, "VELMODE.TMP",
       "{dir}/VELMODE.TMP is empty and VELMODE_MODE is not set: start the door through VELMODE"},
      {"mode file starting with ^Z", [](const temp_dir& d) { d.write("VELMODE.TMP", "\x1a" "CHECK\r\n"); }, {},
       "Corrupt VELMODE.TMP File!\r\n", nullptr, nullptr, "{dir}/VELMODE.TMP holds no mode word"},
      {"unknown mode", [](const temp_dir& d) { d.write("VELMODE.TMP", "BOGUS\r\n"); }, {},
       "Invalid Command Line/Mode. Available: LAMER, CONFIG, CHECK\r\n", nullptr, nullptr, "invalid mode \"BOGUS" + invalid},
      {"mode with a blank before it", [](const temp_dir& d) { d.write("VELMODE.TMP", " CHECK\r\n"); }, {},
       "Invalid Command Line/Mode. Available: LAMER, CONFIG, CHECK\r\n", nullptr, nullptr, "invalid mode \" CHECK" + invalid},
      {"empty first line", [](const temp_dir& d) { d.write("VELMODE.TMP", "\r\nCHECK\r\n"); }, {},
       "Invalid Command Line/Mode. Available: LAMER, CONFIG, CHECK\r\n", nullptr, nullptr, "invalid mode \"" + invalid},
      {"VELMODE_MODE before the file", [](const temp_dir& d) { d.write("VELMODE.TMP", "CHECK\r\n"); },
       {{"VELMODE_MODE", "Checkup"}}, "Invalid Command Line/Mode. Available: LAMER, CONFIG, CHECK\r\n", nullptr, nullptr,
       "invalid mode \"CHECKUP\" from VELMODE_MODE: it must be LAMER, CONFIG or CHECK"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new node for each row, so that no file removed, cut short or deleted in one row reaches
    // the next.
    temp_dir dir;
    test::write_check_node(dir);
    r.prepare(dir);
    run_options options;
    options.env = r.env;
    door_process door(VEL_VELMORAN, dir, options);
    const std::string expected = r.path_of ? "Vital File Read Failure: " + dir.path + "/" + r.path_of + "\r\n" : r.expected;
    EXPECT_TRUE(door.wait_for(expected)) << door.output();
    EXPECT_EQ(door.wait_exit(), 1) << door.local_output();
    // Compared as a whole and not searched, so a second line on stderr would fail the row too.
    EXPECT_EQ(door.error_output(), "VELMORAN: " + with_dir(r.sysop, dir.path) + "\n");
    // None of these runs may get as far as screening the caller.
    EXPECT_EQ(door.output().find("CHECK SCREEN"), std::string::npos);
    // Only the empty mode file is deleted by the run; one with a wrong word in it is kept, so the
    // sysop can still see what it said.
    if (r.gone) {
      EXPECT_FALSE(dir.exists(r.gone));
    } else if (dir.exists("VELMODE.TMP")) {
      EXPECT_NE(dir.read("VELMODE.TMP"), "") << "the mode file is kept";
    }
  }
}

TEST(StartUp, ModeWordInAnyLetterCaseDispatches) {
  for (const char* mode : {"check", "cHeCk"}) {
    temp_dir dir;
    test::write_check_node(dir);
    // The word is written to the file directly, letter case and all, so the door's own reading of
    // it is what gets tested.
    dir.write("VELMODE.TMP", std::string(mode) + "\r\n");
    door_process door(VEL_VELMORAN, dir);
    EXPECT_TRUE(door.wait_for("CHECK SCREEN")) << mode << ": " << door.output();
  }
  // VELMODE_MODE alone is enough: two nodes may share one VELMODE.TMP.
  temp_dir dir;
  // This node has no VELMODE.TMP, so the mode can only come from the variable. The table above
  // covers the case of both, where the variable wins.
  test::write_check_node(dir);
  run_options options;
  options.env = {{"VELMODE_MODE", "check"}};
  door_process door(VEL_VELMORAN, dir, options);
  EXPECT_TRUE(door.wait_for("CHECK SCREEN")) << door.output();
}

TEST(StartUp, MissingSettingsAndConfigNamedStartTheConfigurationProgram) {
  // VELMODE CONFIG from the sysop's menu may have a caller on the line, and
  // needs no RA: the settings come first.
  temp_dir dir;
  test::write_check_node(dir);
  dir.remove("VELMORAN.CFG");
  run_options options;
  options.mode = "CONFIG";
  // If RA were looked at before the settings, the door would stop with the RA message; the search
  // for "Environment Variable" below shows that it did not.
  options.env = {{"UNSET:RA", ""}};
  door_process door(VEL_VELMORAN, dir, options);
  EXPECT_TRUE(door.wait_for("-=INTERNAL CONFIG PROGRAM=-")) << door.output();
  EXPECT_EQ(door.output().find("Environment Variable"), std::string::npos);
  // The configuration program would wait for keys, so hanging up is what ends it; 2 is the status
  // of a dropped call here as in the tests below.
  door.close_caller();
  EXPECT_EQ(door.wait_exit(), 2);
}

TEST(StartUp, ShortSettingsShowTheConfigurationErrorScreenToConfigMode) {
  temp_dir dir;
  test::write_check_node(dir);
  auto lines = test::default_settings_lines();
  // Leaves 26 of the 27 lines, the smallest cut that makes the file too short.
  lines.pop_back();
  dir.write("VELMORAN.CFG", crlf(lines));
  run_options options;
  options.mode = "CONFIG";
  door_process door(VEL_VELMORAN, dir, options);
  // The test stops here if the question never comes, since the keys sent below would have no
  // prompt to answer.
  ASSERT_TRUE(door.wait_for("Would you like to reconfigure Velmoran (Y/N): \r\n")) << door.output();
  const std::string& seen = door.output();
  EXPECT_NE(seen.find("\r\nThere has been an error reading the Configuration file VELMORAN.CFG\r\n"), std::string::npos);
  EXPECT_NE(seen.find("This is Velmoran Version 2.72/Pro\r\n"), std::string::npos);
  EXPECT_NE(seen.find("Then Run VEL272.EXE\r\n"), std::string::npos);
  door.send("x");  // ignored: the prompt waits on
  door.send("n");
  // Declined: the door still cannot run, and says why.
  EXPECT_EQ(door.wait_exit(), 1);
  EXPECT_EQ(door.error_output(), "VELMORAN: " + dir.file("VELMORAN.CFG") + " has only 26 of the 27 lines it must have\n");
  EXPECT_EQ(dir.read("VELMORAN.CFG"), crlf(lines)) << "nothing is repaired";

  // The first door has ended with its answer, so the "y" and the hang-up each need a new node with
  // the same short file.
  temp_dir again;
  test::write_check_node(again);
  again.write("VELMORAN.CFG", crlf(lines));
  door_process answer(VEL_VELMORAN, again, options);
  ASSERT_TRUE(answer.wait_for("(Y/N): \r\n"));
  answer.send("y");
  EXPECT_TRUE(answer.wait_for("-=INTERNAL CONFIG PROGRAM=-")) << answer.output();

  // A caller who hangs up at the question does not leave the door behind.
  temp_dir dropped;
  test::write_check_node(dropped);
  dropped.write("VELMORAN.CFG", crlf(lines));
  door_process hung_up(VEL_VELMORAN, dropped, options);
  ASSERT_TRUE(hung_up.wait_for("(Y/N): \r\n"));
  hung_up.close_caller();
  EXPECT_EQ(hung_up.wait_exit(), 2);
}

TEST(StartUp, UnknownOrShortDropFileOnTheCommandLine) {
  temp_dir dir;
  test::write_check_node(dir);
  run_options options;
  options.mode = "CHECK";
  // The drop file is named on the command line but does not exist, while the node's own drop files
  // are in order. The fault is therefore the argument's alone.
  options.args = {dir.file("NOSUCH.TXT")};
  {
    // The block ends this run before the next one starts in the same directory.
    door_process door(VEL_VELMORAN, dir, options);
    EXPECT_EQ(door.wait_exit(), 1);
    EXPECT_EQ(door.error_output(),
              "VELMORAN: cannot read the drop file " + dir.file("NOSUCH.TXT") + ": No such file or directory\n");
  }
  dir.write("SHORT.SYS", "");
  // Two lines where the door reads 36. The file is both the argument and the node's own DOOR.SYS,
  // as no other copy is made.
  dir.write("DOOR.SYS", crlf({"COM1:", "2400"}));
  options.args = {dir.file("DOOR.SYS")};
  {
    door_process door(VEL_VELMORAN, dir, options);
    EXPECT_EQ(door.wait_exit(), 1) << door.local_output();
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with these words.
    EXPECT_EQ(door.error_output().rfind("VELMORAN: ERROR: ", 0), 0u) << door.error_output();
    EXPECT_NE(door.error_output().find("DOOR.SYS"), std::string::npos) << door.error_output();
  }
}

// Boards that write one drop file per door (DOOR.SYS alone in RA): the
// caller's names come from its line 10, said once in the log however often
// the run starts again; beside a DORINFO1.DEF nothing changes.
TEST(OneDropFile, DoorSysAloneGivesTheNamesFromItsLineTen) {
  temp_dir dir;
  test::caller_fixture caller;
  // The name is split at its first blank, so "MARY ANN JONES" must give MARY and ANN JONES. A last
  // name of two words shows that the later blank is left alone.
  caller.first_name = "MARY";
  caller.last_name = "ANN JONES";
  test::write_check_node(dir, caller);
  dir.remove("DORINFO1.DEF");
  run_options options;
  options.mode = "CHECK";
  options.args = {dir.file("DOOR.SYS")};
  door_process door(VEL_VELMORAN, dir, options);
  EXPECT_EQ(door.wait_exit(), 0) << door.local_output();
  EXPECT_EQ(door.error_output(), "");
  const std::string log = dir.read("VELMORAN.LOG");
  const std::string note = "No DORINFO1.DEF In RA: First And Last Name Taken From DOOR.SYS Line 10.";
  // The text in front of the note ties it to its log line, and the line end behind it shows that
  // nothing follows the note.
  EXPECT_NE(log.find(" VEL00001 " + note + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Processing User (Full Name): MARY ANN JONES\r\n"), std::string::npos) << log;
  const std::vector<std::string> database = test::dos_lines(dir.read("USERINFO.DAT"));
  // Four heading lines and one record of four make 8. The test stops on another count, because the
  // indexes below would then read the wrong line or none.
  ASSERT_EQ(database.size(), 8u);
  EXPECT_EQ(database[4], "MARY");
  EXPECT_EQ(database[5], "ANN JONES");

  // Another node holds the lock: the run starts again five times and the
  // note stays one line.
  temp_dir busy;
  test::write_check_node(busy, caller);
  busy.remove("DORINFO1.DEF");
  // Held for the rest of the test, so the second door can never get the lock; it gives up in the
  // end with status 3.
  test::held_lock other_node(busy, "7\r\n");
  door_process waiting(VEL_VELMORAN, busy, options);
  EXPECT_EQ(waiting.wait_exit(), 3) << waiting.local_output();
  const std::string busy_log = busy.read("VELMORAN.LOG");
  // Proves that the run really did start again; without this, a single note in the log would prove
  // nothing.
  EXPECT_GE(count_of(busy_log, "Velmoran Executed."), 5u) << busy_log;
  EXPECT_EQ(count_of(busy_log, note), 1u) << busy_log;

  // With DORINFO1.DEF there, its names count and nothing is noted.
  temp_dir both;
  test::write_check_node(both);
  std::vector<std::string> door_sys = test::dos_lines(both.read("DOOR.SYS"));
  door_sys[9] = "SOMEBODY ELSE";
  both.write("DOOR.SYS", crlf(door_sys));
  door_process as_before(VEL_VELMORAN, both, options);
  EXPECT_EQ(as_before.wait_exit(), 0) << as_before.local_output();
  EXPECT_NE(both.read("VELMORAN.LOG").find("Processing User (Full Name): John Smith\r\n"), std::string::npos);
  EXPECT_EQ(both.read("VELMORAN.LOG").find("DOOR.SYS Line 10"), std::string::npos);
}

// A board that writes only DOOR32.SYS gives the door no phone numbers: the
// sysop is told to choose DOOR.SYS.
TEST(OneDropFile, Door32SysAloneIsASetUpErrorThatSaysToChooseDoorSys) {
  temp_dir dir;
  test::write_check_node(dir);
  dir.remove("DORINFO1.DEF");
  dir.remove("DOOR.SYS");
  // The name is in lower case on disk, and the message below has to repeat it that way.
  dir.write("door32.sys", crlf({"2", "-1", "38400", "Some BBS", "1", "JOHN SMITH", "Johnny", "30", "60", "1", "1"}));
  run_options options;
  options.mode = "CHECK";
  options.args = {dir.file("door32.sys")};
  door_process door(VEL_VELMORAN, dir, options);
  // The caller is told only of DORINFO1.DEF, the first file missed. The advice on which drop file
  // to choose goes to the sysop on stderr.
  EXPECT_TRUE(door.wait_for("Vital File Read Failure: " + dir.file("DORINFO1.DEF") + "\r\n")) << door.output();
  EXPECT_EQ(door.wait_exit(), 1);
  EXPECT_EQ(door.error_output(),
            "VELMORAN: Vital File Read Failure: " + dir.file("DORINFO1.DEF") + " is missing, and " + dir.file("DOOR.SYS") +
                " is missing; " + dir.file("door32.sys") +
                " holds no phone numbers: choose DOOR.SYS as this door's drop file in the BBS (DORINFO1.DEF as well, or "
                "the names come from DOOR.SYS line 10)\n");
}

TEST(WaysOut, DroppedCallAtTheNewUserPasswordLeavesNoLock) {
  // The new-user password prompt comes after the node lock was taken, and
  // let go again before the prompt; the caller hangs up there.
  temp_dir dir;
  test::caller_fixture caller;
  caller.node = "4";
  auto lines = test::default_settings_lines();
  lines[22] = "Y";
  lines[23] = "LETMEIN";
  test::write_check_node(dir, caller, lines);
  run_options options;
  options.mode = "CHECK";
  door_process door(VEL_VELMORAN, dir, options);
  // The test must be at the prompt before it looks for the lock file; earlier, its absence could
  // mean that the lock had not been taken yet.
  ASSERT_TRUE(door.wait_for("Enter New-User Password (NUP): ")) << door.output();
  EXPECT_FALSE(dir.exists("IN-USE.TMP"));
  door.close_caller();
  // Status 2 shows that the door noticed the dropped call and ended by itself. The lock file is
  // then looked for once more, in case the way out had made it again.
  EXPECT_EQ(door.wait_exit(), 2);
  EXPECT_FALSE(dir.exists("IN-USE.TMP"));
}

}  // namespace
}  // namespace vel
