// The node lock between real doors on one work directory: no node waits on
// a caller who is typing, the database is read again after the new-user
// password, another run's lock survives the exit path, a dead node's lock
// is taken over by one node only, a live lock is waited for whichever node
// it names, and every prompt has the inactivity limit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/lock_support.h"
#include "support/shared_files_support.h"
#include "support/test_support.h"
#include "support/trace_support.h"

namespace vel {
namespace {

using test::caller_fixture;
using test::crlf;
using test::door_process;
using test::held_lock;
using test::lock_state;
using test::temp_dir;

const std::string header = crlf({"USERINFO.DAT File", "00000", "00000", "00000"});
const std::string nup_prompt = "Enter New-User Password (NUP): ";
const std::string waiting = "Another Node Is Using This Software, Attempt:";

// The entry texts of the activity log, in order.
std::vector<std::string> log_entries(const temp_dir& dir) {
  std::vector<std::string> entries;
  for (const std::string& line : test::dos_lines(dir.read("VELMORAN.LOG"))) {
    // dd-mm-yyyy hh:mm:ss VELnnnnn text
    if (line.size() > 29 && line[2] == '-' && line[13] == ':') entries.push_back(line.substr(29));
  }
  return entries;
}

bool logged(const temp_dir& dir, const std::string& entry) {
  const std::vector<std::string> entries = log_entries(dir);
  return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// The records of USERINFO.DAT after its header, as "first last voice data".
std::vector<std::string> records(const temp_dir& dir) {
  const std::vector<std::string> lines = test::dos_lines(dir.read("USERINFO.DAT"));
  std::vector<std::string> out;
  for (std::size_t i = 4; i + 3 < lines.size(); i += 4)
    out.push_back(lines[i] + " " + lines[i + 1] + " " + lines[i + 2] + " " + lines[i + 3]);
  return out;
}

test::run_options check_mode(const temp_dir& dir) {
  test::run_options options;
  options.mode = "CHECK";
  options.args = {dir.file("DOOR.SYS")};
  return options;
}

std::vector<std::string> nup_settings(const std::string& explanation = "N") {
  return test::settings_with({{15, explanation}, {23, "Y"}, {24, "Open Sesame"}});
}

// John Smith on node 1 waits at the new-user password prompt while a second
// caller on node 2 is screened from start to end; then John gives the
// password and the database is read again before he is registered.
TEST(NodeLockE2E, NoNodeWaitsOnACallerAtTheNewUserPasswordAndTheDatabaseIsReadAgainAfterIt) {
  struct row {
    const char* what;
    caller_fixture second;
    std::vector<std::string> records_after;
    int first_status;
    std::vector<std::string> first_reasons;  // BADUSERS.INF reasons for John; empty: he passed
  };
  const row rows[] = {
      {"another caller with other numbers", test::caller_on_node(2, "Jane", "(03) 9555-1234", "(03) 9555-4321"),
       {"Jane Smith 95551234 95554321", "John Smith 98765432 91234567"}, 0, {}},
      {"another caller with the same numbers",
       test::caller_on_node(2, "Jane", "(03) 9876-5432", "(03) 9123-4567"),
       {"Jane Smith 98765432 91234567"},
       2,
       {"Phone Number(s) Are The Same As: Jane Smith", "Caught By Having Same Data Number."}},
      {"the same caller on another node", test::caller_on_node(2, "John", "(03) 9876-5432", "(03) 9123-4567"),
       {"John Smith 98765432 91234567"}, 0, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    temp_dir dir;
    test::write_check_node(dir, {}, nup_settings());
    door_process first(VEL_VELMORAN, dir, check_mode(dir));
    ASSERT_TRUE(first.wait_for(nup_prompt)) << first.output();
    EXPECT_EQ(test::node_lock_state(dir), lock_state::none);

    const test::node_caller second_node(r.second);
    {
      door_process second(VEL_VELMORAN, dir, second_node.options());
      ASSERT_TRUE(second.wait_for(nup_prompt)) << second.output();
      second.send("open sesame\r");
      EXPECT_EQ(second.wait_exit(), 0);
      EXPECT_EQ(second.output().find(waiting), std::string::npos) << "the second node waited";
    }

    first.send("OPEN SESAME\r");
    EXPECT_EQ(first.wait_exit(), r.first_status);
    EXPECT_EQ(first.output().find(waiting), std::string::npos);
    EXPECT_EQ(records(dir), r.records_after);
    EXPECT_EQ(test::dos_lines(dir.read("ALLUSERS.DAT")).size(), 4 * r.records_after.size());
    if (r.first_reasons.empty()) {
      EXPECT_FALSE(dir.exists("BADUSERS.ASC"));
    } else {
      EXPECT_EQ(dir.read("BADUSERS.ASC"), crlf({"John Smith"}));
      const std::vector<std::string> info = test::dos_lines(dir.read("BADUSERS.INF"));
      ASSERT_GE(info.size(), 7u);
      EXPECT_EQ(std::vector<std::string>(info.begin() + 6, info.end() - 1), r.first_reasons);
    }
    EXPECT_EQ(test::node_lock_state(dir), lock_state::none);
  }
}

// After the right password the lock is taken again under the usual rule:
// two-second waits while another node holds it, at most five.
TEST(NodeLockE2E, AfterThePasswordTheLockIsWaitedForAgain) {
  struct row {
    const char* what;
    bool other_node_finishes;  // after the second wait
  };
  for (const row r : {row{"the other node finishes", true}, row{"the other node never finishes", false}}) {
    SCOPED_TRACE(r.what);
    temp_dir dir;
    test::write_check_node(dir, {}, nup_settings());
    door_process door(VEL_VELMORAN, dir, check_mode(dir));
    ASSERT_TRUE(door.wait_for(nup_prompt));
    held_lock other_node(dir, "7\r\n");
    door.send("open sesame\r");
    if (r.other_node_finishes) {
      ASSERT_TRUE(door.wait_for(" 2/5")) << door.output();
      dir.remove("IN-USE.TMP");
      other_node.let_go();
      EXPECT_EQ(door.wait_exit(), 0);
      EXPECT_EQ(door.output().find(" 3/5"), std::string::npos);
      EXPECT_EQ(records(dir), std::vector<std::string>{"John Smith 98765432 91234567"});
      EXPECT_TRUE(logged(dir, "User Passed The Velmoran Checks."));
      EXPECT_EQ(test::node_lock_state(dir), lock_state::none);
    } else {
      EXPECT_EQ(door.wait_exit(), 3);
      EXPECT_NE(door.output().find(" 5/5"), std::string::npos);
      EXPECT_EQ(door.output().find(" 6/5"), std::string::npos);
      EXPECT_EQ(dir.read("USERINFO.DAT"), header);
      EXPECT_FALSE(dir.exists("ALLUSERS.DAT"));
      EXPECT_EQ(log_entries(dir).back(), "Node Lock Busy - Caller Returned Unscreened.");
      EXPECT_EQ(dir.read("IN-USE.TMP"), "7\r\n");
    }
  }
}

// A caller who fails the new-user password needs the lock again for his
// reports. Should another node keep it through all five waits, a caller
// the settings say to hang up on is still hung up; only one who would not
// be goes back unscreened.
TEST(NodeLockE2E, AWrongPasswordStillHangsUpWhenTheLockStaysBusy) {
  struct row {
    const char* hang_up_duplicates;
    int status;
    std::vector<std::string> last_entries;
  };
  const row rows[] = {
      {"Y", 2, {"Node Lock Busy - Failure Report Not Written.", "User Was Disconnected."}},
      {"N", 3, {"Node Lock Busy - Caller Returned Unscreened."}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.hang_up_duplicates);
    temp_dir dir;
    auto settings = nup_settings();
    settings[4] = r.hang_up_duplicates;
    settings[13] = "1";  // max_password_attempts
    test::write_check_node(dir, {}, settings);
    door_process door(VEL_VELMORAN, dir, check_mode(dir));
    ASSERT_TRUE(door.wait_for(nup_prompt));
    held_lock other_node(dir, "7\r\n");
    door.send("wrong\r");
    EXPECT_EQ(door.wait_exit(), r.status);
    EXPECT_NE(door.output().find(" 5/5"), std::string::npos);
    const std::vector<std::string> entries = log_entries(dir);
    const auto count = static_cast<std::ptrdiff_t>(r.last_entries.size());
    ASSERT_GE(static_cast<std::ptrdiff_t>(entries.size()), count);
    EXPECT_EQ(std::vector<std::string>(entries.end() - count, entries.end()), r.last_entries);
    for (const char* name : {"BADUSERS.ASC", "BADUSERS.INF", "BADUSER.MSG", "ALLUSERS.DAT"})
      EXPECT_FALSE(dir.exists(name)) << name;
    EXPECT_EQ(dir.read("IN-USE.TMP"), "7\r\n");
  }
}

// A failed caller's reports are written before he is asked anything; while
// he thinks about the question or types his message, another node screens
// a caller without waiting.
TEST(NodeLockE2E, NoNodeWaitsOnAFailedCallerAtTheMessage) {
  struct row {
    const char* what;
    std::vector<std::string> to_the_point;  // alternately text to wait for, keys to send
    std::string to_finish;
  };
  const row rows[] = {
      {"the question", {"Y/N"}, "n"},
      {"the editor", {"Y/N", "y", "Start Your Message Below."}, "Let me in\r\r"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    temp_dir dir;
    test::write_check_node(dir, {}, test::settings_with({{15, "Y"}}));
    dir.write("USERINFO.DAT", header + crlf({"Bob", "Brown", "98765432", "87777777"}));
    door_process failed(VEL_VELMORAN, dir, check_mode(dir));
    for (std::size_t i = 0; i < r.to_the_point.size(); ++i) {
      if (i % 2 == 0) ASSERT_TRUE(failed.wait_for(r.to_the_point[i])) << failed.output();
      else failed.send(r.to_the_point[i]);
    }
    EXPECT_EQ(dir.read("BADUSERS.ASC"), crlf({"John Smith"}));
    EXPECT_EQ(test::node_lock_state(dir), lock_state::none);

    const test::node_caller other(test::caller_on_node(2, "Jane", "(03) 9555-1234", "(03) 9555-4321"));
    {
      door_process second(VEL_VELMORAN, dir, other.options());
      EXPECT_EQ(second.wait_exit(), 0);
      EXPECT_EQ(second.output().find(waiting), std::string::npos) << "the second node waited";
    }
    EXPECT_EQ(records(dir), (std::vector<std::string>{"Bob Brown 98765432 87777777", "Jane Smith 95551234 95554321"}));

    failed.send(r.to_finish);
    EXPECT_EQ(failed.wait_exit(), 2);  // hung up
    EXPECT_EQ(test::node_lock_state(dir), lock_state::none);
  }
}

// A run that leaves through the exit path before the node lock (the
// auto-pass list, the bad-number list) takes no lock and removes none: a
// live run's lock stays, whichever node it names.
TEST(NodeLockE2E, TheExitPathLeavesALiveRunsLockAlone) {
  struct row {
    const char* what;
    std::string list;
    std::string lines;
    const char* lock;
    int status;
  };
  const row rows[] = {
      {"auto-pass list, another node's lock", "AUTOPASS.CTL", crlf({"John Smith"}), "1\r\n", 0},
      {"bad-number list, another node's lock", "NUMBERS.CTL", crlf({"(03) 9876-5432"}), "1\r\n", 2},
      {"auto-pass list, a lock naming this node", "AUTOPASS.CTL", crlf({"John Smith"}), "2\r\n", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    temp_dir dir;
    test::write_check_node(dir, test::caller_on_node(2, "John", "(03) 9876-5432", "(03) 9123-4567"));
    dir.write(r.list, r.lines);
    held_lock live_run(dir, r.lock);
    struct stat before {};
    ASSERT_EQ(::stat(dir.file("IN-USE.TMP").c_str(), &before), 0);
    door_process door(VEL_VELMORAN, dir, check_mode(dir));
    EXPECT_EQ(door.wait_exit(), r.status);
    struct stat after {};
    ASSERT_EQ(::stat(dir.file("IN-USE.TMP").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(dir.read("IN-USE.TMP"), r.lock);
    EXPECT_EQ(test::node_lock_state(dir), lock_state::held);
  }
}

// A lock file that no live process holds is stale: its node was killed (or
// a sysop's tool left it). The next node takes it over without a wait.
TEST(NodeLockE2E, ADeadNodesLockIsTakenOverAtOnce) {
  struct row {
    const char* what;
    bool killed_holder;
  };
  for (const row r : {row{"its holder was killed", true}, row{"nobody ever held it", false}}) {
    SCOPED_TRACE(r.what);
    temp_dir dir;
    test::write_check_node(dir);
    if (r.killed_holder) test::leave_lock_of_killed_node(dir, "7\r\n");
    else dir.write("IN-USE.TMP", "7\r\n");
    ASSERT_EQ(test::node_lock_state(dir), lock_state::stale);
    door_process door(VEL_VELMORAN, dir, check_mode(dir));
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(door.output().find(waiting), std::string::npos);
    const std::vector<std::string> entries = log_entries(dir);
    const auto checked = std::find(entries.begin(), entries.end(), "Checking IF Another Node Is Using Velmoran.");
    ASSERT_NE(checked, entries.end());
    ASSERT_NE(checked + 1, entries.end());
    EXPECT_EQ(*(checked + 1), "Processing Phone Numbers.");
    EXPECT_EQ(records(dir), std::vector<std::string>{"John Smith 98765432 91234567"});
    EXPECT_EQ(test::node_lock_state(dir), lock_state::none);
  }
}

// A lock that a live door holds is busy whichever node it names: this
// node's own number (a door of this node that hangs), or the one number a
// board gives every node (0, or a blank DOOR.SYS line 4). The caller sees
// the five waits and goes back unscreened; the lock stays as it was.
TEST(NodeLockE2E, ALiveLockIsWaitedForWhicheverNodeItNames) {
  struct row {
    const char* what;
    const char* node;  // DOOR.SYS line 4
    const char* lock;
  };
  const row rows[] = {
      {"this node's own number", "3", "3\r\n"},
      {"one number for every node", "0", "0\r\n"},
      {"a blank node number", "", "\r\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    temp_dir dir;
    caller_fixture caller;
    caller.node = r.node;
    test::write_check_node(dir, caller);
    dir.write("USERINFO.DAT", header);
    held_lock live_door(dir, r.lock);
    struct stat before {};
    ASSERT_EQ(::stat(dir.file("IN-USE.TMP").c_str(), &before), 0);
    door_process door(VEL_VELMORAN, dir, check_mode(dir));
    EXPECT_EQ(door.wait_exit(), 3);
    EXPECT_NE(door.output().find(waiting), std::string::npos);
    EXPECT_NE(door.output().find(" 5/5"), std::string::npos);
    EXPECT_EQ(log_entries(dir).back(), "Node Lock Busy - Caller Returned Unscreened.");
    EXPECT_EQ(dir.read("USERINFO.DAT"), header);
    struct stat after {};
    ASSERT_EQ(::stat(dir.file("IN-USE.TMP").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(dir.read("IN-USE.TMP"), r.lock);
    EXPECT_EQ(test::node_lock_state(dir), lock_state::held);
  }
}

// Two nodes come for one dead lock at once: only one of them takes it over,
// the other waits as for any busy lock. The first is held by the test at
// the moment it renames its new lock over the dead one (it holds the dead
// file's flock then); the second comes meanwhile. Both callers give the
// same numbers, and the test keeps USERINFO.DAT locked, so that a door that
// got past the lock waits to append its record: had both got past it, both
// would have found the database without the other's record, and stored
// one pair of numbers twice.
TEST(NodeLockE2E, OfTwoNodesTakingOverOneDeadLockOnlyOneGetsIt) {
  struct row {
    const char* what;
    const char* dead_lock;
    int first_node, second_node;
  };
  const row rows[] = {
      {"node 3's dead lock, taken over by node 5 as node 3's next caller comes", "3\r\n", 5, 3},
      {"one number for every node", "0\r\n", 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    temp_dir dir;
    test::write_check_node(dir, {}, test::settings_with({{15, "N"}}));  // a failed caller leaves no message
    dir.write("USERINFO.DAT", header);
    test::leave_lock_of_killed_node(dir, r.dead_lock);
    auto database_held = std::make_unique<test::held_flock>(dir.file("USERINFO.DAT"));

    const test::node_caller jane(test::caller_on_node(r.first_node, "Jane", "(03) 9876-5432", "(03) 9123-4567"));
    test::run_options first_options = jane.options();
    test::prepare_for_tracing(first_options);
    door_process first(VEL_VELMORAN, dir, first_options);
    auto first_held = std::make_unique<test::held_at_call>(first.pid(), test::renaming_to(dir.file("IN-USE.TMP")));
    ASSERT_TRUE(first_held->reached()) << first.local_output();

    const test::node_caller john(test::caller_on_node(r.second_node, "John", "(03) 9876-5432", "(03) 9123-4567"));
    door_process second(VEL_VELMORAN, dir, john.options());
    // The second door either waits for the lock, or (had it taken it too)
    // waits to append its record.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool waits_for_lock = false, waits_to_append = false;
    while (!waits_for_lock && !waits_to_append && std::chrono::steady_clock::now() < deadline) {
      waits_for_lock = second.output().find(" 1/5") != std::string::npos;
      waits_to_append = test::wait_for_lock_waiter(second.pid(), dir.file("USERINFO.DAT"), 0.05);
    }
    EXPECT_TRUE(waits_for_lock) << (waits_to_append ? "both nodes got past the lock" : "the second door did neither");

    first_held->release();
    EXPECT_TRUE(test::wait_for_lock_waiter(first.pid(), dir.file("USERINFO.DAT")));
    database_held.reset();
    EXPECT_EQ(first.wait_exit(), 0) << first.local_output();
    const std::optional<int> second_status = second.wait_exit();
    // Back from its waits, the second finds Jane's numbers: a duplicate
    // (or, had the waits run out, unscreened).
    EXPECT_TRUE(second_status == 2 || second_status == 3) << second_status.value_or(-1);
    EXPECT_EQ(records(dir), std::vector<std::string>{"Jane Smith 98765432 91234567"});
    EXPECT_EQ(test::node_lock_state(dir), lock_state::none);
  }
}

// A caller who stops answering is hung up by the inactivity limit wherever
// the door waits for him, and holds no lock while it waits. The clock runs
// a thousand times fast, so the limit comes within about a second.
TEST(NodeLockE2E, TheInactivityLimitEndsEveryPrompt) {
  struct row {
    const char* what;
    std::string mode;
    std::vector<std::string> settings;
    void (*setup)(const temp_dir&);
    std::vector<std::string> to_the_prompt;  // alternately text to wait for, keys to send
  };
  const row rows[] = {
      {"new-user password", "CHECK", nup_settings(), [](const temp_dir&) {}, {nup_prompt}},
      {"lamer password", "CHECK", test::default_settings_lines(),
       [](const temp_dir& d) { d.write("LAMERS.CTL", crlf({"John Smith"})); }, {"Enter Password: "}},
      {"message question", "CHECK", test::default_settings_lines(),
       [](const temp_dir& d) { d.write("USERINFO.DAT", header + crlf({"Bob", "Brown", "98765432", "1"})); },
       {"Y/N"}},
      {"message editor", "CHECK", test::default_settings_lines(),
       [](const temp_dir& d) { d.write("USERINFO.DAT", header + crlf({"Bob", "Brown", "98765432", "1"})); },
       {"Y/N", "Y", "Start Your Message Below."}},
      {"lamer manager's add password", "LAMER", test::default_settings_lines(), test::write_lamer_screens,
       {"TITLE SCREEN", " ", "MAIN MENU", "1", "ADD SCREEN"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    temp_dir dir;
    test::write_check_node(dir, {}, r.settings);
    r.setup(dir);
    test::run_options options = check_mode(dir);
    options.mode = r.mode;
    options.faketime = "@2024-03-05 09:07:03 x1000";
    door_process door(VEL_VELMORAN, dir, options);
    for (std::size_t i = 0; i < r.to_the_prompt.size(); ++i) {
      if (i % 2 == 0) ASSERT_TRUE(door.wait_for(r.to_the_prompt[i])) << door.output();
      else door.send(r.to_the_prompt[i]);
    }
    EXPECT_EQ(test::node_lock_state(dir), lock_state::none);
    EXPECT_EQ(door.wait_exit(), 2);
    EXPECT_NE(door.output().find("**** User inactivity timeout, Hanging Up..."), std::string::npos);
    EXPECT_TRUE(logged(dir, "Inactivity Timeout - Caller Disconnected."));
    EXPECT_EQ(test::node_lock_state(dir), lock_state::none);
  }
}

}  // namespace
}  // namespace vel
