// Shared files end to end, through the real programs: a line appended to a
// DOS file is a line of its own; no shared file is ever created in place
// (where another node could find it empty); lamer-list changes, appends and
// check runs on other nodes never race; planted links, FIFOs, devices and
// directories are refused, never followed nor waited on; callers' data is
// created for its owner alone and rewrites keep the mode; a full disk tears
// nothing; sixteen nodes change and read the list at once.
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/shared_files_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::caller_fixture;
using test::count_of;
using test::crlf;
using test::door_process;
using test::run_options;
using test::temp_dir;
using test::wait_for_count;

const std::string separator(76, '-');
const std::string password = test::default_password();

run_options run_in(const std::string& mode, const temp_dir& dir) {
  run_options options;
  options.mode = mode;
  options.args = {dir.file("DOOR.SYS")};
  return options;
}

// LAMER mode, driven through the menu.
struct lamer_session {
  door_process door;
  std::size_t menus = 1;
  lamer_session(const temp_dir& dir, const run_options& options) : door(VEL_VELMORAN, dir, options) {
    EXPECT_TRUE(door.wait_for("TITLE SCREEN"));
    door.send(" ");
    EXPECT_TRUE(door.wait_for("MAIN MENU"));
  }
  // Up to the name field of the add ("1") or remove ("2") function.
  void open_name_field(const std::string& key) {
    const std::size_t from = door.output().size();
    door.send(key);
    ASSERT_TRUE(door.wait_for_from(from, key == "1" ? "ADD SCREEN" : "REMOVE SCREEN"));
    door.send(password + "\r");
    ASSERT_TRUE(door.wait_for_from(from, "Password Correct - Enter Name Below."));
  }
  // Types the name; the menu shows again once the change is done.
  void send_name(const std::string& name) { door.send(name + "\r"); }
  bool back_at_menu() { return wait_for_count(door, "MAIN MENU", ++menus); }
  void change(const std::string& key, const std::string& name) {
    open_name_field(key);
    send_name(name);
    EXPECT_TRUE(back_at_menu()) << door.output();
  }
  int leave() {
    door.send("q");
    return door.wait_exit().value_or(-1);
  }
};

// A node ready for check runs and LAMER mode.
void write_node(const temp_dir& dir, const caller_fixture& caller = {}) {
  test::write_check_node(dir, caller);
  test::write_lamer_screens(dir);
}

caller_fixture failing_caller() {
  caller_fixture caller;
  caller.voice = "123";  // too short
  return caller;
}

// ---------------------------------------------------------------------------
// An appended line is always a line of its own.

TEST(AppendedLines, StartALineOfTheirOwnAfterAFileDosToolsLeft) {
  struct ending {
    const char* what;
    std::string tail;  // after the last line's text
  };
  const ending endings[] = {
      {"no line end", ""},
      {"^Z", "\r\n\x1a"},
      {"^Z CR LF, as DOS tools end a file", "\r\n\x1a\r\n"},
      {"^Z then blanks, line ends and ^Z", "\r\n\x1a  \t\n\r\n\x1a\x1a"},
      {"^Z right after the text", "\x1a\r\n"},
  };
  for (const ending& e : endings) {
    SCOPED_TRACE(e.what);
    temp_dir dir;
    write_node(dir);
    const std::map<std::string, std::string> old = {
        {"USERINFO.DAT", crlf({"USERINFO.DAT File", "00000", "00000", "00000", "Mary", "Jones", "95550001"}) + "95550002"},
        {"ALLUSERS.DAT", crlf({"Mary Jones", "Mary", "RESERVED"}) + "RESERVED"},
        {"VELMORAN.LOG", crlf({"Velmoran Version 2.72/Professional Log File. Created: 09:00:00 01-03-2024"}) + separator},
        {"BADUSERS.ASC", "Bad Guy"},
        {"BADUSERS.INF", crlf({std::string(64, '-'), "Bad Users Name: Bad Guy"}) + std::string(64, '-')},
        {"BADUSER.MSG", crlf({"Bad Guy", "Bad", "09:00:00", "01-03-2024", "RESERVED", "RESERVED", "Hello"}) +
                            "\xFE" "EOM" "\xFE"},
        {"LAMERS.CTL", "FRED BLOGGS"},
    };
    for (const auto& [name, text] : old) dir.write(name, text + e.tail);

    // A new caller registers; a failing one is reported; a lamer is added.
    {
      door_process door(VEL_VELMORAN, dir, run_in("CHECK", dir));
      EXPECT_EQ(door.wait_exit(), 0) << door.output();
    }
    {
      test::write_check_node(dir, failing_caller());
      door_process door(VEL_VELMORAN, dir, run_in("CHECK", dir));
      ASSERT_TRUE(door.wait_for("Leave A Message To The Sysop"));
      door.close_caller();
      door.wait_exit();
    }
    {
      test::write_check_node(dir);
      lamer_session lamers(dir, run_in("LAMER", dir));
      lamers.change("1", "New Lamer");
      EXPECT_EQ(lamers.leave(), 0);
    }
    for (const auto& [name, text] : old) {
      SCOPED_TRACE(name);
      const std::string now = dir.read(name);
      // The old records byte for byte, a line end supplied, the new text
      // after it in whole lines; no ^Z is left where readers stop.
      ASSERT_TRUE(now.starts_with(text + "\r\n")) << now;
      EXPECT_GT(now.size(), text.size() + 2);
      EXPECT_TRUE(now.ends_with("\r\n"));
      EXPECT_EQ(now.find('\x1a'), std::string::npos);
    }
    const auto users = test::dos_lines(dir.read("USERINFO.DAT"));
    ASSERT_EQ(users.size(), 12u);
    EXPECT_EQ(users[7], "95550002") << "the old record is unchanged";
    EXPECT_EQ(users[8], "John");
    EXPECT_EQ(test::dos_lines(dir.read("LAMERS.CTL")), (std::vector<std::string>{"FRED BLOGGS", "NEW LAMER"}));

    // The next readers find the new lines: the caller is a returning user,
    // registered once; the added lamer is asked for the lamer password.
    {
      door_process door(VEL_VELMORAN, dir, run_in("CHECK", dir));
      EXPECT_EQ(door.wait_exit(), 0);
      EXPECT_EQ(test::dos_lines(dir.read("USERINFO.DAT")).size(), 12u) << "registered twice";
    }
    {
      caller_fixture lamer;
      lamer.first_name = "New";
      lamer.last_name = "Lamer";
      test::write_check_node(dir, lamer);
      door_process door(VEL_VELMORAN, dir, run_in("CHECK", dir));
      EXPECT_TRUE(door.wait_for("Enter Password: ")) << door.output();
      door.close_caller();
      door.wait_exit();
    }
  }
}

// A line a Linux tool added after a DOS file's ^Z: every reader stops at
// the mark, so a line appended after it would never be read (the same
// caller registered again, a lamer added and never listed). The door does
// not append to such a file: a set-up fault names the file and the mark's
// byte, and the file stays byte for byte.
TEST(AppendedLines, AFileWithTextAfterItsEndOfFileMarkIsNotAppendedTo) {
  enum class run { new_caller, failing_caller, lamer_added };
  struct row {
    const char* file;
    std::string text;  // before the mark
    run what;
  };
  const row rows[] = {
      {"USERINFO.DAT", crlf({"USERINFO.DAT File", "00000", "00000", "00000"}), run::new_caller},
      {"ALLUSERS.DAT", crlf({"Mary Jones", "Mary", "RESERVED", "RESERVED"}), run::new_caller},
      {"VELMORAN.LOG", crlf({"Velmoran Version 2.72/Professional Log File. Created: 09:00:00 01-03-2024"}),
       run::new_caller},
      {"BADUSERS.ASC", crlf({"Bad Guy"}), run::failing_caller},
      {"BADUSERS.INF", crlf({std::string(64, '-'), "Bad Users Name: Bad Guy"}), run::failing_caller},
      {"BADUSER.MSG", crlf({"Bad Guy", "Bad", "09:00:00", "01-03-2024"}), run::failing_caller},
      {"LAMERS.CTL", crlf({"FRED BLOGGS"}), run::lamer_added},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.file);
    temp_dir dir;
    write_node(dir, r.what == run::failing_caller ? failing_caller() : caller_fixture{});
    dir.write("VELMORAN.CFG", crlf(test::settings_with({{15, "N"}})));  // a failed caller is asked nothing
    const std::string old = r.text + "\x1a\r\nADDED BY A LINUX TOOL\n";
    dir.write(r.file, old);
    std::optional<int> status;
    std::string said;
    if (r.what == run::lamer_added) {
      lamer_session lamers(dir, run_in("LAMER", dir));
      lamers.open_name_field("1");
      lamers.send_name("New Lamer");
      lamers.door.send("q");  // leaves the menu, should the door go on to it
      status = lamers.door.wait_exit();
      said = lamers.door.error_output();
    } else {
      door_process door(VEL_VELMORAN, dir, run_in("CHECK", dir));
      status = door.wait_exit();
      said = door.error_output();
    }
    // A set-up error; a failed caller is hung up on all the same.
    EXPECT_EQ(status, r.what == run::failing_caller ? 2 : 1);
    EXPECT_TRUE(said.starts_with("VELMORAN: cannot append to " + dir.file(r.file) +
                                 ": text follows the end-of-file mark (^Z) at byte " + std::to_string(r.text.size()) +
                                 ", where every reader stops (remove the mark, or the text after it)"))
        << said;
    EXPECT_EQ(dir.read(r.file), old) << "left as it was";
    EXPECT_FALSE(dir.exists("IN-USE.TMP"));
  }
}

// What a process killed while it created or replaced a shared file left
// beside it ("<name>.tmp-XXXXXX", with its mode and nobody's lock) goes
// with the next append to that file; a temporary another process is
// writing (its lock held) stays.
TEST(AppendedLines, TheNextAppendRemovesAKilledWritersLeftover) {
  temp_dir dir;
  write_node(dir);
  const std::map<std::string, std::string> files = {
      {"USERINFO.DAT", crlf({"USERINFO.DAT File", "00000", "00000", "00000"})},
      {"ALLUSERS.DAT", crlf({"Mary Jones", "Mary", "RESERVED", "RESERVED"})},
      {"VELMORAN.LOG", crlf({"Velmoran Version 2.72/Professional Log File. Created: 09:00:00 01-03-2024"})},
  };
  for (const auto& [name, text] : files) {
    dir.write(name, text);
    dir.write(name + ".tmp-Kil1ed", "left by a killed writer");
    ::chmod(dir.file(name + ".tmp-Kil1ed").c_str(), 0600);
  }
  dir.write("USERINFO.DAT.tmp-Live99", "being written");
  test::held_flock live(dir.file("USERINFO.DAT.tmp-Live99"));
  door_process door(VEL_VELMORAN, dir, run_in("CHECK", dir));
  EXPECT_EQ(door.wait_exit(), 0) << door.local_output();
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    EXPECT_GT(dir.read(name).size(), text.size()) << "appended to";
    EXPECT_FALSE(dir.exists(name + ".tmp-Kil1ed"));
  }
  EXPECT_TRUE(dir.exists("USERINFO.DAT.tmp-Live99"));
}

// ---------------------------------------------------------------------------
// No shared file is ever seen empty while it is being created.

// Names that arrived in the directory by being created in place and by
// being moved there whole, from the events queued meanwhile.
struct arrivals {
  std::set<std::string> created, moved_in;
};

arrivals read_arrivals(int watch) {
  arrivals found;
  alignas(inotify_event) char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    if (n <= 0) return found;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0) {
        const std::string name = event->name;
        if (event->mask & IN_CREATE) found.created.insert(name);
        if (event->mask & IN_MOVED_TO) found.moved_in.insert(name);
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

TEST(CreatedFiles, ArriveWholeNeverEmptyInPlace) {
  temp_dir dir;
  write_node(dir);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.path.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  {
    door_process door(VEL_VELMORAN, dir, run_in("CHECK", dir));  // the log, the database, ALLUSERS.DAT
    EXPECT_EQ(door.wait_exit(), 0);
  }
  {
    test::write_check_node(dir, failing_caller());
    door_process door(VEL_VELMORAN, dir, run_in("CHECK", dir));  // the reports
    ASSERT_TRUE(door.wait_for("Leave A Message To The Sysop"));
    door.close_caller();
    door.wait_exit();
  }
  {
    lamer_session lamers(dir, run_in("LAMER", dir));  // the lamer list
    lamers.change("1", "Fred");
    EXPECT_EQ(lamers.leave(), 0);
  }
  const arrivals seen = read_arrivals(watch);
  ::close(watch);
  for (const char* name : {"VELMORAN.LOG", "USERINFO.DAT", "ALLUSERS.DAT", "BADUSERS.ASC", "BADUSERS.INF",
                           "BADUSER.MSG", "LAMERS.CTL"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(seen.created.count(name), 0u) << "created in place, where another node could find it empty";
    EXPECT_EQ(seen.moved_in.count(name), 1u);
    EXPECT_FALSE(dir.read(name).empty());
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << "left behind: " << entry.path();
}

// ---------------------------------------------------------------------------
// Lamer-list changes and appends never race. Another node's change is held
// by the test, which keeps LAMERS.CTL locked as a removal does; the door
// under test is held where it waits for that lock.

// What another node's removal does while it holds the list: the new list
// renamed over the old one.
void rewrite_as_another_node(const temp_dir& dir, const std::string& text) {
  dir.write("OTHER.NEW", text);
  ASSERT_EQ(::rename(dir.file("OTHER.NEW").c_str(), dir.file("LAMERS.CTL").c_str()), 0);
}

TEST(LamerListRaces, ANameAddedDuringAnotherNodesRemovalIsKept) {
  temp_dir dir;
  write_node(dir);
  dir.write("LAMERS.CTL", crlf({"FRED", "JOE"}));
  lamer_session adder(dir, run_in("LAMER", dir));
  adder.open_name_field("1");
  auto removal = std::make_unique<test::held_flock>(dir.file("LAMERS.CTL"));
  adder.send_name("New Name");
  ASSERT_TRUE(test::wait_for_lock_waiter(adder.door.pid(), dir.file("LAMERS.CTL")));
  rewrite_as_another_node(dir, crlf({"JOE"}));
  removal.reset();
  ASSERT_TRUE(adder.back_at_menu());
  EXPECT_EQ(adder.leave(), 0);
  EXPECT_EQ(dir.read("LAMERS.CTL"), crlf({"JOE", "NEW NAME"}));
  EXPECT_NE(dir.read("VELMORAN.LOG").find("User Added New Name To The Lamer Listing"), std::string::npos);
}

TEST(LamerListRaces, TwoRemovalsAtOnceBothTakeEffect) {
  temp_dir dir;
  write_node(dir);
  dir.write("LAMERS.CTL", crlf({"FRED", "JOE", "MARY"}));
  lamer_session first(dir, run_in("LAMER", dir));
  lamer_session second(dir, run_in("LAMER", dir));
  first.open_name_field("2");
  second.open_name_field("2");
  {
    test::held_flock other_change(dir.file("LAMERS.CTL"));
    first.send_name("fred");
    second.send_name("mary");
    ASSERT_TRUE(test::wait_for_lock_waiter(first.door.pid(), dir.file("LAMERS.CTL")));
    ASSERT_TRUE(test::wait_for_lock_waiter(second.door.pid(), dir.file("LAMERS.CTL")));
  }
  ASSERT_TRUE(first.back_at_menu()) << first.door.local_output();
  ASSERT_TRUE(second.back_at_menu()) << second.door.local_output();
  EXPECT_EQ(first.leave(), 0);
  EXPECT_EQ(second.leave(), 0);
  EXPECT_EQ(dir.read("LAMERS.CTL"), crlf({"JOE"}));
  EXPECT_FALSE(dir.exists("LAMERS.NEW"));
}

TEST(LamerListRaces, ACheckRunDuringARemovalSeesTheWholeNewList) {
  temp_dir dir;
  write_node(dir);
  dir.write("LAMERS.CTL", crlf({"SOMEONE ELSE", "JOHN SMITH"}));
  auto removal = std::make_unique<test::held_flock>(dir.file("LAMERS.CTL"));
  door_process check(VEL_VELMORAN, dir, run_in("CHECK", dir));
  ASSERT_TRUE(test::wait_for_lock_waiter(check.pid(), dir.file("LAMERS.CTL")));
  rewrite_as_another_node(dir, crlf({"JOHN SMITH"}));
  removal.reset();
  // The listed caller is asked for the lamer password: the list was never
  // found empty nor deleted as empty.
  EXPECT_TRUE(check.wait_for("Enter Password: ")) << check.output();
  check.close_caller();
  check.wait_exit();
  EXPECT_EQ(dir.read("LAMERS.CTL"), crlf({"JOHN SMITH"}));
}

TEST(LamerListRaces, TheBbsEndsADoorThatWaitsForALockOthersKeep) {
  const std::pair<int, const char*> signals[] = {{SIGTERM, "Ended By A Signal From The BBS."},
                                                 {SIGHUP, "Carrier Lost - The Caller Hung Up."}};
  for (const auto& [signal, entry] : signals) {
    SCOPED_TRACE(signal);
    temp_dir dir;
    write_node(dir);
    dir.write("LAMERS.CTL", crlf({"FRED"}));
    lamer_session adder(dir, run_in("LAMER", dir));
    adder.open_name_field("1");
    test::held_flock kept_locked(dir.file("LAMERS.CTL"));
    adder.send_name("Joe");
    ASSERT_TRUE(test::wait_for_lock_waiter(adder.door.pid(), dir.file("LAMERS.CTL")));
    adder.door.signal(signal);
    EXPECT_EQ(adder.door.wait_exit(10), 2) << "not deaf to the signal: the call is over";
    EXPECT_EQ(adder.door.error_output(), "") << "no set-up error";
    EXPECT_NE(dir.read("VELMORAN.LOG").find(entry), std::string::npos) << dir.read("VELMORAN.LOG");
    EXPECT_EQ(dir.read("LAMERS.CTL"), crlf({"FRED"}));
  }
}

// ---------------------------------------------------------------------------
// Planted files are never followed, nor waited on.

struct planted_case {
  const char* what;
  std::function<void(const temp_dir&)> plant;
  std::string mode = "CHECK";
  std::string refusal;       // on stderr
  std::string remove_name = "";  // LAMER mode: the name to remove ("" for none)
  bool drop_file_on_command_line = true;
};

TEST(PlantedFiles, AreRefusedAsASetUpErrorNeverFollowedNorWaitedOn) {
  auto fifo = [](const char* name) { return [name](const temp_dir& d) { d.remove(name); test::make_fifo(d.file(name)); }; };
  auto link_to = [](const char* name, const char* target) {
    return [name, target](const temp_dir& d) { test::make_symlink(target[0] == '/' ? target : d.file(target), d.file(name)); };
  };
  const planted_case cases[] = {
      {"LAMERS.NEW linked to the user database", link_to("LAMERS.NEW", "USERINFO.DAT"), "LAMER",
       "LAMERS.NEW: something that is not a regular file is in the way", "Fred"},
      {"LAMERS.NEW a FIFO", fifo("LAMERS.NEW"), "LAMER", "LAMERS.NEW: something that is not a regular file is in the way", "Fred"},
      {"LAMERS.CTL linked elsewhere", link_to("LAMERS.CTL", "ELSEWHERE.TXT"), "LAMER", "LAMERS.CTL: a symbolic link",
       "Fred"},
      {"USERINFO.DAT linked elsewhere", link_to("USERINFO.DAT", "ELSEWHERE.TXT"), "CHECK",
       "USERINFO.DAT: a symbolic link"},
      {"VELMORAN.LOG linked elsewhere", link_to("VELMORAN.LOG", "ELSEWHERE.TXT"), "CHECK",
       "VELMORAN.LOG: a symbolic link"},
      {"the drop file a FIFO", fifo("DOOR.SYS"), "CHECK", "DOOR.SYS: not a regular file"},
      {"the drop file on /dev/zero", link_to("DOOR.SYS", "/dev/zero"), "CHECK", "DOOR.SYS: not a regular file"},
      {"DORINFO1.DEF a FIFO", fifo("DORINFO1.DEF"), "CHECK", "DORINFO1.DEF: not a regular file", "", false},
      {"VELMORAN.CFG a FIFO", fifo("VELMORAN.CFG"), "CHECK", "VELMORAN.CFG: not a regular file"},
      {"VELMORAN.ANS a FIFO", fifo("VELMORAN.ANS"), "CHECK", "VELMORAN.ANS: not a regular file"},
      {"VELMORAN.ANS on /dev/zero", link_to("VELMORAN.ANS", "/dev/zero"), "CHECK", "VELMORAN.ANS: not a regular file"},
      {"NUMBERS.CTL a FIFO", fifo("NUMBERS.CTL"), "CHECK", "NUMBERS.CTL: not a regular file"},
      {"LAMERS.CTL a FIFO", fifo("LAMERS.CTL"), "CHECK", "LAMERS.CTL: not a regular file"},
      {"USERINFO.DAT a FIFO", fifo("USERINFO.DAT"), "CHECK", "USERINFO.DAT: not a regular file"},
      {"USERINFO.DAT a directory", [](const temp_dir& d) { d.remove("USERINFO.DAT"); ::mkdir(d.file("USERINFO.DAT").c_str(), 0755); },
       "CHECK", "USERINFO.DAT: Is a directory"},
      {"VELMORAN.LOG a FIFO", fifo("VELMORAN.LOG"), "CHECK", "VELMORAN.LOG: not a regular file"},
  };
  const std::string users = crlf({"USERINFO.DAT File", "00000", "00000", "00000"});
  for (const planted_case& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    write_node(dir);
    dir.write("USERINFO.DAT", users);
    dir.write("LAMERS.CTL", crlf({"FRED"}));
    // Another file of the user's, that reads as a database too.
    dir.write("ELSEWHERE.TXT", users);
    c.plant(dir);
    run_options options = run_in(c.mode, dir);
    if (!c.drop_file_on_command_line) options.args = {};
    if (!c.drop_file_on_command_line) options.line = "local";
    door_process door(VEL_VELMORAN, dir, options);
    if (!c.remove_name.empty()) {
      ASSERT_TRUE(door.wait_for("TITLE SCREEN"));
      door.send(" ");
      ASSERT_TRUE(door.wait_for("MAIN MENU"));
      door.send("2");
      ASSERT_TRUE(door.wait_for("REMOVE SCREEN"));
      door.send(password + "\r");
      ASSERT_TRUE(door.wait_for("Password Correct - Enter Name Below."));
      door.send(c.remove_name + "\r");
    }
    EXPECT_EQ(door.wait_exit(20), 1) << "a set-up error, never a hang: " << door.local_output();
    EXPECT_NE(door.error_output().find(c.refusal), std::string::npos) << door.error_output();
    EXPECT_EQ(dir.read("ELSEWHERE.TXT"), users);
    struct stat list {};
    if (::lstat(dir.file("USERINFO.DAT").c_str(), &list) == 0 && S_ISREG(list.st_mode)) {
      EXPECT_EQ(dir.read("USERINFO.DAT"), users);
    }
    EXPECT_FALSE(dir.exists("IN-USE.TMP"));
  }
}

// ---------------------------------------------------------------------------
// File modes: what the door creates, and what a rewrite keeps. Run as
// nobody, under the usual umask, so that modes mean what they say.

TEST(FileModes, CallersDataIsForItsOwnerAloneAndRewritesKeepTheMode) {
  temp_dir dir;
  write_node(dir);
  test::give_to_nobody(dir);
  const mode_t old_umask = ::umask(022);
  auto as_nobody = [&](const std::string& mode) {
    run_options options = run_in(mode, dir);
    options.unprivileged = true;
    return options;
  };
  {
    door_process door(VEL_VELMORAN, dir, as_nobody("CHECK"));
    EXPECT_EQ(door.wait_exit(), 0) << door.local_output();
  }
  {
    test::write_check_node(dir, failing_caller());
    test::give_to_nobody(dir);
    door_process door(VEL_VELMORAN, dir, as_nobody("CHECK"));
    ASSERT_TRUE(door.wait_for("Leave A Message To The Sysop"));
    door.close_caller();
    door.wait_exit();
  }
  {
    test::write_check_node(dir);
    test::give_to_nobody(dir);
    lamer_session lamers(dir, as_nobody("LAMER"));
    lamers.change("1", "Fred");
    lamers.change("1", "Joe");
    ::chmod(dir.file("LAMERS.CTL").c_str(), 0640);  // the sysop's choice
    lamers.change("2", "Joe");
    EXPECT_EQ(lamers.leave(), 0);
  }
  ::umask(old_umask);
  for (const char* name : {"USERINFO.DAT", "ALLUSERS.DAT", "BADUSERS.ASC", "BADUSERS.INF", "BADUSER.MSG"})
    EXPECT_EQ(test::file_mode(dir.file(name)), 0600u) << name;
  EXPECT_EQ(test::file_mode(dir.file("VELMORAN.LOG")), 0644u);
  EXPECT_EQ(test::file_mode(dir.file("LAMERS.CTL")), 0640u) << "the removal's rewrite keeps the mode";
  EXPECT_EQ(dir.read("LAMERS.CTL"), crlf({"FRED"}));
}

// ---------------------------------------------------------------------------
// Every write is whole, or not there.

TEST(FullDisk, EveryFileTheDoorAppendsToStaysWhole) {
  struct row {
    const char* file;
    std::string existing;  // the largest file of the node: the size limit is set by it
    bool failing_caller;
  };
  std::string big_log = crlf({"Velmoran Version 2.72/Professional Log File. Created: 09:00:00 01-03-2024"});
  while (big_log.size() < 20000) big_log += crlf({"01-03-2024 09:00:00 VEL00001 an earlier entry"});
  std::string big_report;
  while (big_report.size() < 20000) big_report += crlf({"Earlier Bad Caller"});
  std::string big_users = crlf({"USERINFO.DAT File", "00000", "00000", "00000"});
  for (int i = 0; big_users.size() < 20000; ++i)
    big_users += crlf({"Someone" + std::to_string(i), "Else", "7" + std::to_string(1000000 + i), "1"});
  const row rows[] = {
      {"VELMORAN.LOG", big_log, false},     // the opening separators cannot fit
      {"BADUSERS.ASC", big_report, true},
      {"BADUSERS.INF", big_report, true},
      {"BADUSER.MSG", big_report, true},
      // The last record without its line end: the end cannot be supplied either.
      {"USERINFO.DAT", big_users.substr(0, big_users.size() - 2), false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.file);
    temp_dir dir;
    write_node(dir, r.failing_caller ? failing_caller() : caller_fixture{});
    dir.write(r.file, r.existing);
    run_options options = run_in("CHECK", dir);
    options.file_size_limit = static_cast<long>(r.existing.size()) + 10;
    door_process door(VEL_VELMORAN, dir, options);
    // A set-up error; a failed caller is hung up on all the same.
    EXPECT_EQ(door.wait_exit(30), r.failing_caller ? 2 : 1) << door.local_output();
    EXPECT_NE(door.error_output().find(std::string("cannot append to ")), std::string::npos) << door.error_output();
    EXPECT_NE(door.error_output().find(r.file), std::string::npos) << door.error_output();
    EXPECT_EQ(dir.read(r.file), r.existing) << "left as it was";
    for (const char* name : {"VELMORAN.LOG", "BADUSERS.ASC", "BADUSERS.INF", "BADUSER.MSG", "ALLUSERS.DAT"}) {
      const std::string text = dir.read(name);
      if (!text.empty() && name != std::string(r.file)) {
        EXPECT_TRUE(text.ends_with("\r\n")) << name;
      }
    }
    EXPECT_FALSE(dir.exists("IN-USE.TMP"));
  }
}

// ---------------------------------------------------------------------------
// VELMODE.TMP is replaced, never written through; a killed launcher's
// leftovers are cleaned.

TEST(ModeFile, IsReplacedNeverWrittenThroughAndLeftoversGo) {
  temp_dir dir;
  dir.write("ELSEWHERE.TXT", "not the launcher's\r\n");
  test::make_symlink(dir.file("ELSEWHERE.TXT"), dir.file("VELMODE.TMP"));
  dir.write("VELMODE.TMP.tmp-AbC123", "left by a killed launcher");
  dir.write("VELMODE.TMP.999999999.new", "left by an older launcher");
  run_options options;
  options.args = {"CHECK", "DOOR.SYS"};
  options.line = "local";
  door_process launcher(VEL_VELMODE, dir, options);  // no ./VELMORAN here: the start fails after the file
  launcher.wait_exit();
  EXPECT_EQ(dir.read("ELSEWHERE.TXT"), "not the launcher's\r\n");
  struct stat info {};
  ASSERT_EQ(::lstat(dir.file("VELMODE.TMP").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(dir.read("VELMODE.TMP"), "CHECK\r\n");
  EXPECT_FALSE(dir.exists("VELMODE.TMP.tmp-AbC123"));
  EXPECT_FALSE(dir.exists("VELMODE.TMP.999999999.new"));
}

// ---------------------------------------------------------------------------
// Sixteen nodes: half change the lamer list, half screen callers, at once.

TEST(Load, SixteenNodesChangeTheLamerListAndScreenSideBySide) {
  constexpr int lamer_nodes = 8, check_nodes = 8, callers = 6;
  temp_dir dir;
  write_node(dir);
  dir.write("LAMERS.CTL", crlf({"A. Lamer"}));
  std::atomic<int> failures{0}, passed{0};
  std::vector<std::thread> threads;
  for (int node = 1; node <= lamer_nodes + check_nodes; ++node) {
    threads.emplace_back([&, node] {
      temp_dir drop;
      caller_fixture caller;
      caller.node = std::to_string(node);
      run_options options;
      options.args = {drop.file("DOOR.SYS")};
      options.env["RA"] = drop.path;
      if (node <= lamer_nodes) {
        drop.write("DORINFO1.DEF", test::dorinfo_text(caller));
        drop.write("DOOR.SYS", test::door_sys_text(caller));
        options.env["VELMODE_MODE"] = "LAMER";
        lamer_session lamers(dir, options);
        const std::string stem = "L" + std::to_string(node) + "N";
        for (int k = 0; k < 4; ++k) lamers.change("1", stem + std::to_string(k));
        lamers.change("2", stem + "0");
        lamers.change("2", stem + "2");
        if (lamers.leave() != 0) ++failures;
        return;
      }
      options.env["VELMODE_MODE"] = "CHECK";
      for (int i = 0; i < callers; ++i) {
        caller.first_name = "N" + std::to_string(node) + "C" + std::to_string(i);
        const std::string two = (node < 10 ? "0" : "") + std::to_string(node);
        caller.voice = "9" + two + std::to_string(1234 + i);
        caller.data = "8" + two + std::to_string(5678 + i);
        drop.write("DORINFO1.DEF", test::dorinfo_text(caller));
        drop.write("DOOR.SYS", test::door_sys_text(caller));
        door_process door(VEL_VELMORAN, dir, options);
        // Screened, or (after five waits for the node lock) unscreened.
        const auto status = door.wait_exit(120);
        if (status == 0) ++passed;
        else if (status != 3) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);

  const std::string list = dir.read("LAMERS.CTL");
  EXPECT_TRUE(list.ends_with("\r\n"));
  std::multiset<std::string> names;
  for (const auto& line : test::dos_lines(list)) names.insert(line);
  std::multiset<std::string> expected{"A. Lamer"};
  for (int node = 1; node <= lamer_nodes; ++node)
    for (int k : {1, 3}) expected.insert("L" + std::to_string(node) + "N" + std::to_string(k));
  EXPECT_EQ(names, expected) << "an add or a removal was lost, or a line torn";

  const std::string log = dir.read("VELMORAN.LOG");
  EXPECT_TRUE(log.ends_with("\r\n"));
  for (const auto& line : test::dos_lines(log)) {
    const bool whole = line == separator || line.starts_with("Velmoran Version 2.72/Professional Log File. Created: ") ||
                       (line.starts_with("05-03-2024 ") && line.size() > 29 && line.substr(20, 3) == "VEL");
    EXPECT_TRUE(whole) << "torn log line: " << line;
  }
  EXPECT_EQ(count_of(log, " To The Lamer Listing\r\n"), 4u * lamer_nodes);
  EXPECT_EQ(count_of(log, " From The Lamer List\r\n"), 2u * lamer_nodes);
  EXPECT_EQ(count_of(log, "User Passed The Velmoran Checks.\r\n"), static_cast<std::size_t>(passed.load()));
  EXPECT_GT(passed.load(), 0);
  EXPECT_FALSE(dir.exists("LAMERS.NEW"));
  EXPECT_FALSE(dir.exists("IN-USE.TMP"));
}

}  // namespace
}  // namespace vel
