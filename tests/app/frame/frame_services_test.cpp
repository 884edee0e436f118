// The frame's services in-process on the door rig: the file presence test,
// the timed wait, screen files, the exit path's three ways out and the
// release of this node's lock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "app/frame/activity_log.h"
#include "app/frame/frame_services.h"
#include "app/frame/node_lock.h"
#include "frame_fixture.h"

namespace vel {
namespace {

using test::crlf;

// Runs the frame's services against real files in a fresh current directory and, where a caller is
// needed, a program on the door rig. Time is the rig's tick count, which its idle waits move on,
// so waits are measured in ticks, and ticks_for turns seconds into that unit. A way out shows
// itself as the door_ended exception; what it left behind is then read from the caller's bytes,
// the sysop texts, the outcome, the log and the lock file. The directory has to be entered before
// anything opens a file by its bare name.
constexpr double ticks_for(double seconds) { return seconds * ticks_per_second; }

TEST(FilePresent, Cases) {
  struct row {
    const char* what;
    const char* name;
    const char* existing;  // the file's bytes beforehand, nullptr for none
    bool present;
    // False for the zero-byte row: file_present is expected to delete an empty file as well as
    // report it as not there.
    bool exists_after;
  };
  const row rows[] = {
      {"missing", "NOFILE.DAT", nullptr, false, false},
      {"zero bytes", "EMPTY.DAT", "", false, false},
      {"one line", "ONE.DAT", "line\r\n", true, true},
      {"only a ^Z", "EOF.DAT", "\x1a", true, true},  // not empty: kept, as on DOS
  };
  for (const row& r : rows) {
    test::in_node_dir node;
    if (r.existing) node.dir.write(r.name, r.existing);
    EXPECT_EQ(file_present(r.name), r.present) << r.what;
    EXPECT_EQ(node.dir.exists(r.name), r.exists_after) << r.what;
    // The guard also keeps the missing row's null existing out of the comparison.
    if (r.exists_after) {
      EXPECT_EQ(node.dir.read(r.name), r.existing) << r.what;
    }
  }
  test::in_node_dir node;
  EXPECT_FALSE(file_present(""));
  node.dir.write("lamers.ctl", "A LAMER\r\n");
  EXPECT_TRUE(file_present("LAMERS.CTL")) << "found whatever its letter case";
  // dos_name gives the spelling found on disk; with no match the name comes back as it was passed.
  EXPECT_EQ(dos_name("LAMERS.CTL"), "lamers.ctl");
  EXPECT_EQ(dos_name("OTHER.CTL"), "OTHER.CTL");
}

TEST(FilePresent, WhatIsNoFileIsARunTimeErrorNamingIt) {
  test::in_node_dir node;
  ::mkdir(node.dir.file("SUBDIR").c_str(), 0755);
  ASSERT_EQ(::mkfifo(node.dir.file("PIPE.DAT").c_str(), 0644), 0);
  struct row {
    const char* name;
    const char* reason;
  };
  // The reason follows the file's path in the message, so the whole text can be compared.
  const row rows[] = {{"SUBDIR", ": Is a directory"}, {"PIPE.DAT", ": not a regular file"}};
  for (const row& r : rows) {
    try {
      file_present(r.name);  // a FIFO is never opened: this cannot block
      // Reached only when file_present returned instead of throwing.
      ADD_FAILURE() << r.name;
    } catch (const run_time_error& error) {
      EXPECT_EQ(std::string(error.what()), "cannot read " + node.dir.file(r.name) + r.reason);
    }
  }
  // Only a file is looked for: a missing directory on the way is no error,
  // and nothing is created.
  EXPECT_FALSE(file_present("NODIR/FILE.DAT"));
  // examine_file tells absent from empty, where file_present answers false to both.
  EXPECT_EQ(examine_file("NODIR/FILE.DAT"), file_presence::absent);
  EXPECT_FALSE(node.dir.exists("NODIR"));
  node.dir.write("EMPTY.DAT", "");
  // Unlike file_present, this must leave the empty file in place; the next line checks that.
  EXPECT_EQ(examine_file("EMPTY.DAT"), file_presence::empty);
  EXPECT_TRUE(node.dir.exists("EMPTY.DAT")) << "examining changes nothing";
  EXPECT_EQ(absence_text("EMPTY.DAT", file_presence::empty), node.dir.file("EMPTY.DAT") + " is empty");
  EXPECT_EQ(absence_text("NONE.DAT", file_presence::absent), node.dir.file("NONE.DAT") + " is missing");
  node.dir.write("VELMORAN.LOG", "x\r\n");
  EXPECT_TRUE(file_present("VELMORAN.LOG  ")) << "trailing blanks name the same file";
}

// Runs f as the user nobody in a child process and returns its result (the
// exit status); 99 when it threw. Root reads every file, so modes only
// mean something to another user.
int as_nobody(const std::function<int()>& f) {
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first: once the user id is given up, the process may no longer change its
    // group. Exit status 98 marks a failed switch, apart from the results of f.
    if (::setgid(test::nobody_gid()) != 0 || ::setuid(test::nobody_uid()) != 0) ::_exit(98);
    // Stays 99 if f throws. The result travels as an exit status because a test failure recorded
    // in the child would never reach the parent.
    int result = 99;
    try {
      result = f();
    } catch (...) {
    }
    ::_exit(result);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // -1 stands for a child ended by a signal, which has no exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FilePresent, ReadingIsAllItNeeds) {
  if (!test::running_as_root()) GTEST_SKIP() << "needs root to run the test as another user";
  test::in_node_dir node;
  node.dir.write("VELMORAN.CFG", "x\r\n");     // the sysop's, read-only to the door
  node.dir.write("SECRET.DAT", "x\r\n");       // not even readable
  ::mkdir(node.dir.file("READONLY").c_str(), 0755);
  node.dir.write("READONLY/EMPTY.DAT", "");     // empty, in a directory the door cannot change
  test::give_to_nobody(node.dir);
  // Back to root after the whole directory was handed over, so that only the mode bits decide what
  // nobody may do: 0644 lets it read, 0600 does not, and 0755 on the directory lets it look inside
  // but not delete.
  for (const char* name : {"VELMORAN.CFG", "SECRET.DAT", "READONLY"}) ASSERT_EQ(::chown(node.dir.file(name).c_str(), 0, 0), 0);
  ::chmod(node.dir.file("VELMORAN.CFG").c_str(), 0644);
  ::chmod(node.dir.file("SECRET.DAT").c_str(), 0600);

  EXPECT_EQ(as_nobody([] { return file_present("VELMORAN.CFG") ? 1 : 0; }), 1);
  // The empty file cannot be deleted here, yet the answer is still a plain false; an exception
  // would give 99.
  EXPECT_EQ(as_nobody([] { return file_present("READONLY/EMPTY.DAT") ? 1 : 0; }), 0);
  EXPECT_TRUE(node.dir.exists("READONLY/EMPTY.DAT"));
  // 7 is the exact message, 8 another message, 0 no error and 99 a different exception, so a
  // failure tells which it was.
  EXPECT_EQ(as_nobody([&node] {
              try {
                file_present("SECRET.DAT");
              } catch (const run_time_error& error) {
                return std::string(error.what()) == "cannot read " + node.dir.file("SECRET.DAT") + ": Permission denied"
                           ? 7
                           : 8;
              }
              return 0;
            }),
            7);
}

TEST(TimedWait, LastsItsSecondsWithSupervision) {
  test::program_rig r;
  const tick_count start = r.rig.ticks;
  timed_wait(r.p, 2);
  const double waited = static_cast<double>(r.rig.ticks - start);
  EXPECT_GE(waited, ticks_for(2));
  // The wait may overshoot by less than 36 ticks, as the clock moves in steps of one idle wait.
  EXPECT_LT(waited, ticks_for(2) + 2 * 18);

  // Zero and negative lengths are refused before the first idle wait, hence the unchanged count.
  for (long long bad : {0LL, -1LL}) {
    const int waits = r.rig.idle_waits;
    EXPECT_THROW(timed_wait(r.p, bad), run_time_error);
    EXPECT_EQ(r.rig.idle_waits, waits);
  }

  // The caller hangs up during a wait: call supervision ends the door.
  const int hang_up_at = r.rig.idle_waits + 3;
  // Hangs up once the count stands three above its present value, well inside the ten seconds
  // asked for.
  r.rig.on_wait = [hang_up_at](test::door_rig& rig) {
    if (rig.idle_waits == hang_up_at) rig.hang_up_caller();
  };
  const tick_count second_start = r.rig.ticks;
  EXPECT_TRUE(r.ends_door([&] { timed_wait(r.p, 10); }));
  // Less than half the requested time shows that the hang-up cut the wait short.
  EXPECT_LT(static_cast<double>(r.rig.ticks - second_start), ticks_for(5));
}

TEST(ListScreenFile, LinesAsStoredOrTheMissingMessage) {
  test::in_node_dir node;
  // One line ends in CR LF, one in a bare LF and the last in nothing; all three must reach the
  // caller with CR LF, the escape sequence untouched.
  node.dir.write("MAIN.ANS", "\x1b[1;33mMenu\r\nsecond\nlast");
  test::program_rig r;
  list_screen_file(r.p, "MAIN.ANS");
  EXPECT_EQ(r.rig.received(), "\x1b[1;33mMenu\r\nsecond\r\nlast\r\n");

  const tick_count start = r.rig.ticks;
  EXPECT_TRUE(r.ends_door([&] { list_screen_file(r.p, "HELP.ANS"); }));
  const std::string seen = r.rig.received();
  EXPECT_NE(seen.find("\x1b[2J\x1b[HHELP.ANS File Not Found! - Report To Sysop.\r\n"), std::string::npos) << seen;
  // The message stays up for at least two seconds before the door ends.
  EXPECT_GE(static_cast<double>(r.rig.ticks - start), ticks_for(2));
  EXPECT_FALSE(node.dir.exists("HELP.ANS"));
  // The caller saw the bare file name; the sysop's text carries the full path.
  EXPECT_EQ(r.p.sysop_texts, std::vector<std::string>{"screen file " + node.dir.file("HELP.ANS") + " is missing"});
  EXPECT_EQ(r.rig.door.outcome, exit_status::setup_error);
}

TEST(ShowCheckScreen, MissingScreenEndsWithoutWaiting) {
  test::in_node_dir node;
  test::program_rig r;
  EXPECT_TRUE(r.ends_door([&] { show_check_screen(r.p); }));
  EXPECT_NE(r.rig.received().find("Please Place VELMORAN.ANS/ASC in the same directory as VELMORAN\r\n"),
            std::string::npos);
  // Unlike list_screen_file, this way out must not pause after its message.
  EXPECT_EQ(r.rig.idle_waits, 0);
  EXPECT_EQ(r.p.sysop_texts, std::vector<std::string>{"the check screen " + node.dir.file("VELMORAN.ANS") + " is missing"});
}

struct exit_case {
  const char* what;
  bool disconnect;
  const char* hang_up_duplicates;
  bool hangup_screen;
  const char* exit_delay;
  std::vector<std::string> shown;      // in this order
  std::vector<std::string> not_shown;
  std::vector<std::string> log_entries;
  // Lower bound included, upper bound excluded. The first case adds up to 5 + 2 + 2 + 2 = 11
  // seconds at least and must stay under 16; the delay of "2.6" has to last 3, not 2.
  double least_seconds, most_seconds;  // the whole exit path
};

TEST(ExitPath, ThreeWaysOut) {
  const exit_case cases[] = {
      {"failed, hung up, with HANGUP.ANS", true, "Y", true, "2",
       {"\x1b[9;62H", "Yes\r\n", "GOODBYE"}, {"No!", "Now Returning"}, {"User Was Disconnected."}, 5 + 2 + 2 + 2, 16},
      {"failed, hung up, no HANGUP.ANS", true, "Y", false, "2",
       {"\x1b[9;62H", "Yes\r\n"}, {"GOODBYE", "No!"}, {"User Was Disconnected."}, 2 + 2 + 2, 10},
      {"failed, not hung up", true, "N", true, "2",
       {}, {"Yes", "No!", "Now Returning", "GOODBYE"}, {}, 2, 3.1},
      {"passed", false, "Y", true, "2",
       {"\x1b[9;62H", "No!\r\n", "\x1b[11;2H", "Now Returning To Unknown BBS, Please Wait..\r\n"}, {"Yes", "GOODBYE"},
       {"Velmoran Exited.."}, 2, 3.1},
      {"exit_delay 2.6 waits 3 s", false, "Y", true, "2.6", {"No!"}, {}, {"Velmoran Exited.."}, 3, 4.1},
  };
  for (const exit_case& c : cases) {
    // Each case runs twice: the local run checks the times and the screen, the line run the bytes
    // sent to the caller.
    for (bool local : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (local ? " (local)" : " (line)"));
      test::in_node_dir node;
      node.dir.write("IN-USE.TMP", "7\r\n");  // another node's: left alone
      if (c.hangup_screen) node.dir.write("HANGUP.ANS", "GOODBYE");
      test::door_rig rig(1, local);
      program p(rig.door);
      set_settings_from_lines(p.cfg, test::default_settings_lines());
      set_colours_from_lines(p.cfg, test::default_colour_file_lines());
      p.cfg.hang_up_duplicates = c.hang_up_duplicates;
      p.cfg.exit_delay = c.exit_delay;
      p.values.today_text = "05-03-2024";
      p.values.node_stem = "VEL00001";
      // Opened before exit_path so that its entries have a log to go to, and after node_stem is
      // set, since the entries are looked up with that stem in front.
      open_activity_log(p);
      // What the local screen showed at row 9, column 62 during the waits
      // (HANGUP.ANS and the final clear wipe it later).
      std::string row9 = "   ";
      rig.on_wait = [&](test::door_rig& on) {
        // Row 9, offset 61 is column 62, the spot that "\x1b[9;62H" addresses; three cells hold
        // "Yes" or "No!".
        const std::string cells = test::row_text(on.door.screen, 9).substr(61, 3);
        // Blank samples are skipped, so the last answer seen survives a later clear.
        if (cells != "   ") row9 = cells;
      };
      const tick_count start = rig.ticks;
      bool ended = false;
      try {
        exit_path(p, leaving{.sent_away = c.disconnect});
      } catch (const door_ended&) {
        ended = true;
      }
      EXPECT_TRUE(ended);
      EXPECT_EQ(node.dir.read("IN-USE.TMP"), "7\r\n");
      const std::string log = node.dir.read("VELMORAN.LOG");
      for (const auto& entry : c.log_entries) EXPECT_NE(log.find("VEL00001 " + entry), std::string::npos) << log;
      // A caller sent away without a hang-up leaves neither entry in the log.
      if (c.log_entries.empty()) {
        EXPECT_EQ(log.find("Disconnected"), std::string::npos);
        EXPECT_EQ(log.find("Exited"), std::string::npos);
      }
      if (local) {
        // No line, so no hang-up cuts a wait short: the whole path is timed.
        const double waited = static_cast<double>(rig.ticks - start);
        EXPECT_GE(waited, ticks_for(c.least_seconds));
        EXPECT_LT(waited, ticks_for(c.most_seconds));
        // (HANGUP.ANS begins with a form feed before any wait.)
        if (!c.shown.empty() && c.shown[0] == "\x1b[9;62H" && !(c.disconnect && c.hangup_screen)) {
          EXPECT_EQ(row9, c.disconnect ? "Yes" : "No!");
        }
        if (c.shown.empty()) {
          EXPECT_EQ(row9, "   ");
        }
        continue;
      }
      const std::string seen = rig.received();
      std::size_t at = 0;
      for (const auto& text : c.shown) {
        // Each search starts behind the previous hit, which is what enforces the order of shown.
        const std::size_t found = seen.find(text, at);
        EXPECT_NE(found, std::string::npos) << "\"" << text << "\" in " << seen;
        if (found != std::string::npos) at = found + text.size();
      }
      for (const auto& text : c.not_shown) EXPECT_EQ(seen.find(text), std::string::npos) << text << " in " << seen;
    }
  }
}

TEST(ExitPath, LamerPassEndsAtOnceAndBadDelayIsARunTimeError) {
  {
    test::in_node_dir node;
    test::program_rig r;
    // A real lock is taken first, so that its absence afterwards proves exit_path let it go.
    ASSERT_EQ(take_node_lock(std::string(node_lock_name), "1", r.p.run.node_lock, nullptr), node_lock_result::taken);
    EXPECT_TRUE(r.ends_door([&] { exit_path(r.p, leaving{.sent_away = true, .lamer_pass = true}); }));
    EXPECT_FALSE(node.dir.exists("IN-USE.TMP"));
    EXPECT_EQ(r.rig.idle_waits, 0);
    EXPECT_EQ(r.rig.received().find("Yes"), std::string::npos);
  }
  for (const char* delay : {"0", "-3", "soon"}) {
    test::in_node_dir node;
    test::program_rig r;
    r.p.cfg.exit_delay = delay;
    // Without the hang-up steps, the delay is what is left to raise the error.
    r.p.cfg.hang_up_duplicates = "N";
    // Zero, negative and non-numeric delays leave as run_time_error, not as door_ended.
    EXPECT_THROW(exit_path(r.p, leaving{.sent_away = true}), run_time_error) << delay;
    EXPECT_EQ(r.rig.received().find("\x1b[2J"), std::string::npos) << "the final clear is skipped";
  }
}

TEST(SetupFailure, OneLineOnStderrAndTheSameInTheLog) {
  test::in_node_dir node;
  test::program_rig r;
  open_activity_log(r.p);
  EXPECT_TRUE(r.ends_door([&] { setup_failure(r.p, "cannot read \x1b[2Jname\r\nVEL.LOG: Permission denied"); }));
  EXPECT_EQ(r.p.sysop_texts, std::vector<std::string>{"cannot read ?[2Jname??VEL.LOG: Permission denied"});
  EXPECT_EQ(r.rig.door.outcome, exit_status::setup_error);
  const std::string log = node.dir.read("VELMORAN.LOG");
  const std::string entry = "VEL00001 Set-Up Error: cannot read ?[2Jname??VEL.LOG: Permission denied\r\n";
  // Must hold before the subtraction below, which would wrap around on a shorter log.
  ASSERT_GE(log.size(), entry.size());
  EXPECT_EQ(log.substr(log.size() - entry.size()), entry);
}

TEST(ReleaseOwnNodeLock, OnlyTheLockThisRunHolds) {
  struct row {
    const char* what;
    bool taken;
    const char* lock_after_taking;  // written over it once taken; nullptr: left as taken
    bool removed;
  };
  const row rows[] = {
      {"taken, still ours", true, nullptr, true},
      {"taken over by another node since", true, "2\r\n", false},
      {"never taken, though it names this node", false, "1\r\n", false},
  };
  for (const row& r : rows) {
    test::in_node_dir node;
    test::program_rig rig;
    if (r.taken) {
      ASSERT_EQ(take_node_lock(std::string(node_lock_name), "1", rig.p.run.node_lock, nullptr),
                node_lock_result::taken);
    }
    if (r.lock_after_taking) {
      // Removing first makes the name point to a new file; writing into the old one would leave
      // the file this run holds in place.
      node.dir.remove("IN-USE.TMP");
      node.dir.write("IN-USE.TMP", r.lock_after_taking);
    }
    release_own_node_lock(rig.p);
    // The hold is dropped in every row, even where the file must stay.
    EXPECT_FALSE(rig.p.run.node_lock.held()) << r.what;
    // The third row shows that a matching node number is not enough: without a hold the file is
    // left alone.
    EXPECT_EQ(node.dir.exists("IN-USE.TMP"), !r.removed) << r.what;
  }
}

}  // namespace
}  // namespace vel
