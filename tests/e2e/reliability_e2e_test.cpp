// Reliability end to end: the caller hanging up at every prompt and wait,
// the BBS's SIGHUP and SIGTERM, SIGKILL at every write of a run, a full
// disk, and many nodes screening callers at once on one directory.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "support/lock_support.h"
#include "support/test_support.h"
#include "support/trace_support.h"

namespace vel {
namespace {

using test::caller_fixture;
using test::crlf;
using test::door_process;
using test::run_options;
using test::settings_with;
using test::temp_dir;

// Every text file the door writes holds whole lines only.
void expect_whole_lines(const temp_dir& dir) {
  for (const char* name : {"VELMORAN.LOG", "USERINFO.DAT", "ALLUSERS.DAT", "BADUSERS.ASC", "BADUSERS.INF", "BADUSER.MSG",
                           "LAMERS.CTL", "VELMORAN.CFG", "IN-USE.TMP"}) {
    std::string text = dir.read(name);
    if (text.empty()) continue;
    EXPECT_TRUE(text.ends_with("\r\n")) << name << " ends inside a line";
  }
  std::string users = dir.read("USERINFO.DAT");
  if (!users.empty()) {
    EXPECT_EQ(test::dos_lines(users).size() % 4, 0u) << "USERINFO.DAT holds a partial record";
  }
}

struct prompt_case {
  const char* name;
  std::string mode;
  std::function<void(const temp_dir&)> setup;
  std::vector<std::string> steps;  // alternately: text to wait for, keys to send
  bool other_node_lock = false;
};

TEST(CallerHangsUp, AtEveryPromptAndWaitTheDoorEndsCleanly) {
  const caller_fixture caller;
  auto duplicate = [](const temp_dir& dir) {
    dir.write("USERINFO.DAT", crlf({"USERINFO.DAT File", "00000", "00000", "00000", "Other", "Person", "98765432", "1"}));
  };
  const prompt_case cases[] = {
      {"lamer password", "CHECK", [](const temp_dir& d) { d.write("LAMERS.CTL", crlf({"John Smith"})); }, {"Enter Password: "}},
      {"new-user password", "CHECK",
       [](const temp_dir& d) { d.write("VELMORAN.CFG", crlf(settings_with({{23, "Y"}, {24, "SECRET"}}))); },
       {"Enter New-User Password (NUP): "}},
      {"message question", "CHECK", duplicate, {"Leave A Message To The Sysop"}},
      {"message editor", "CHECK", duplicate, {"Leave A Message To The Sysop", "Y", "Start Your Message Below."}},
      {"node lock wait", "CHECK", [](const temp_dir&) {}, {"Another Node Is Using This Software, Attempt:"}, true},
      {"closing wait", "CHECK", [](const temp_dir&) {}, {"Now Returning To "}},
      {"lamer title", "LAMER", test::write_lamer_screens, {"TITLE SCREEN"}},
      {"lamer menu", "LAMER", test::write_lamer_screens, {"TITLE SCREEN", " ", "Velmoran 2.72/Professional"}},
      {"lamer add password", "LAMER", test::write_lamer_screens, {"TITLE SCREEN", " ", "MENU", "1", "ADD SCREEN"}},
      {"configuration question", "CONFIG", [](const temp_dir&) {}, {"Minimum Phone Number Length (ENTER=6): "}},
      {"configuration-error screen", "CONFIG", [](const temp_dir& d) { d.write("VELMORAN.CFG", crlf({"6", "5"})); },
       {"Would you like to reconfigure Velmoran (Y/N): "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    test::write_check_node(dir, caller);
    c.setup(dir);
    std::optional<test::held_lock> other_node;
    if (c.other_node_lock) other_node.emplace(dir, "7\r\n");
    run_options options;
    options.args = {dir.file("DOOR.SYS")};
    options.mode = c.mode;
    door_process door(VEL_VELMORAN, dir, options);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      if (i % 2 == 0) ASSERT_TRUE(door.wait_for(c.steps[i])) << "never saw: " << c.steps[i] << "\n" << door.output();
      else door.send(c.steps[i]);
    }
    door.close_caller();
    EXPECT_EQ(door.wait_exit(30), 2) << "the call is over";
    if (c.other_node_lock) EXPECT_EQ(dir.read("IN-USE.TMP"), "7\r\n");
    else EXPECT_FALSE(dir.exists("IN-USE.TMP"));
    expect_whole_lines(dir);
  }
}

TEST(BbsSignals, HangUpThenTerminateEndTheDoorPromptly) {
  for (int first : {SIGHUP, SIGTERM, SIGINT}) {
    temp_dir dir;
    test::write_check_node(dir);
    dir.write("LAMERS.CTL", crlf({"John Smith"}));
    run_options options;
    options.args = {dir.file("DOOR.SYS")};
    options.mode = "CHECK";
    door_process door(VEL_VELMORAN, dir, options);
    ASSERT_TRUE(door.wait_for("Enter Password: "));
    door.signal(first);
    if (first == SIGHUP) door.signal(SIGTERM);
    EXPECT_EQ(door.wait_exit(10), 2) << "signal " << first;
    EXPECT_FALSE(dir.exists("IN-USE.TMP"));
    expect_whole_lines(dir);
  }
}

// A listed lamer typing the password, then screened as a new user: after
// the key come the lock, the log's entries, his records and the lock's
// release. The door is killed at the start and at the end of each of those
// writes in turn; every file still holds whole lines, and the next caller
// takes over the lock the killed door left.
TEST(KilledMidWrite, AtEveryWriteOfACheckRunTheFilesStayWhole) {
  temp_dir dir;
  const std::string password = test::default_password();
  std::set<std::string> files_killed_in;
  int run = 0;
  auto next_caller = [&] {
    caller_fixture caller;
    caller.first_name = "Caller" + std::to_string(++run);
    caller.voice = "9" + std::to_string(1000000 + run);
    caller.data = "8" + std::to_string(1000000 + run);
    test::write_check_node(dir, caller, settings_with({{15, "N"}}));
    dir.write("LAMERS.CTL", crlf({caller.first_name + " Smith"}));
    run_options options;
    options.args = {dir.file("DOOR.SYS")};
    options.mode = "CHECK";
    test::prepare_for_tracing(options);
    return options;
  };
  for (const test::kill_moment moment : {test::kill_moment::before_write, test::kill_moment::after_write}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE("write " + std::to_string(n) + (moment == test::kill_moment::before_write ? ", before" : ", after"));
      door_process door(VEL_VELMORAN, dir, next_caller());
      ASSERT_TRUE(door.wait_for("Enter Password: ")) << door.output();
      door.send(password + "\r");
      const auto file = test::kill_at_write(door.pid(), dir.path, n, moment);
      if (!file) {
        // The run has no nth write (how many it makes depends on what the
        // killed run before it left): it ended as it should.
        EXPECT_EQ(door.wait_exit(30), 0);
        break;
      }
      files_killed_in.insert(file->substr(0, file->find(".tmp-")));
      EXPECT_EQ(door.wait_exit(10), std::nullopt) << "killed in its write to " << *file;
      expect_whole_lines(dir);
      EXPECT_EQ(test::dos_lines(dir.read("USERINFO.DAT")).size() % 4, 0u);
    }
  }
  for (const char* name : {"VELMORAN.LOG", "IN-USE.TMP", "USERINFO.DAT", "ALLUSERS.DAT"})
    EXPECT_TRUE(files_killed_in.count(name)) << "never killed in a write to " << name;
  // A lock a killed door held is stale: the next caller takes it over.
  door_process door(VEL_VELMORAN, dir, next_caller());
  ASSERT_TRUE(door.wait_for("Enter Password: ")) << door.output();
  door.send(password + "\r");
  EXPECT_EQ(door.wait_exit(30), 0);
  EXPECT_EQ(door.output().find("Another Node Is Using"), std::string::npos);
  EXPECT_FALSE(dir.exists("IN-USE.TMP"));
  // The temporaries of the killed creations went when the files (and the
  // lock) were created again.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    const std::string name = entry.path().filename().string();
    for (const char* file : {"VELMORAN.LOG", "USERINFO.DAT", "ALLUSERS.DAT", "IN-USE.TMP"})
      EXPECT_FALSE(name.starts_with(std::string(file) + ".tmp-")) << name;
  }
}

TEST(FullDisk, AFailedAppendEndsTheRunAndTearsNothing) {
  temp_dir dir;
  test::write_check_node(dir);
  std::string users = crlf({"USERINFO.DAT File", "00000", "00000", "00000"});
  for (int i = 0; i < 50; ++i) users += crlf({"Someone" + std::to_string(i), "Else", "7" + std::to_string(1000000 + i), "1"});
  dir.write("USERINFO.DAT", users);
  run_options options;
  options.args = {dir.file("DOOR.SYS")};
  options.mode = "CHECK";
  options.file_size_limit = static_cast<long>(users.size()) + 10;  // the new record cannot fit
  door_process door(VEL_VELMORAN, dir, options);
  EXPECT_EQ(door.wait_exit(30), 1) << "a set-up error";
  EXPECT_NE(door.error_output().find("VELMORAN: "), std::string::npos) << door.local_output();
  EXPECT_EQ(dir.read("USERINFO.DAT"), users);
  EXPECT_FALSE(dir.exists("IN-USE.TMP"));
  expect_whole_lines(dir);
}

// Sixteen nodes screen fifty new callers each on one work directory. Every
// caller who passed is registered exactly once, in a whole record; one who
// did not pass was returned unscreened (exit status 3) after the fifth wait.
// With the new-user password on, each caller answers it.
void screen_callers_on_sixteen_nodes(bool new_user_password) {
  constexpr int nodes = 16, callers = 50;
  const std::string password = "Load Pass";
  temp_dir dir;
  test::write_check_node(dir, {}, new_user_password ? settings_with({{23, "Y"}, {24, password}})
                                                    : test::default_settings_lines());
  // A caller who reached the fifth wait may still get through on the last
  // look at the lock; one who did not get through ended after that wait.
  std::atomic<int> fifth_wait{0}, passed{0}, ended_without_passing{0}, failed_runs{0};
  std::vector<std::thread> threads;
  for (int node = 1; node <= nodes; ++node) {
    threads.emplace_back([&, node] {
      // Each node has its own drop-file directory and a shared work directory.
      temp_dir drop;
      for (int i = 0; i < callers; ++i) {
        caller_fixture caller;
        caller.node = std::to_string(node);
        caller.first_name = "N" + std::to_string(node) + "C" + std::to_string(i);
        // Numbers unique to each caller, with no digit six times.
        std::string two = (node < 10 ? "0" : "") + std::to_string(node);
        caller.voice = "9" + two + std::to_string(1234 + i);
        caller.data = "8" + two + std::to_string(5678 + i);
        drop.write("DORINFO1.DEF", test::dorinfo_text(caller));
        drop.write("DOOR.SYS", test::door_sys_text(caller));
        run_options options;
        options.args = {drop.file("DOOR.SYS")};
        options.env["VELMODE_MODE"] = "CHECK";
        options.env["RA"] = drop.path;
        door_process door(VEL_VELMORAN, dir, options);
        // A caller returned unscreened never sees the prompt: his line
        // closes first.
        if (new_user_password && door.wait_for("Enter New-User Password (NUP): ", 120)) door.send("load PASS\r");
        auto status = door.wait_exit(120);
        const bool reached_fifth = door.output().find(" 5/5") != std::string::npos;
        const bool returned = door.output().find("Now Returning To ") != std::string::npos;
        if (reached_fifth) ++fifth_wait;
        if (returned) ++passed;
        else if (reached_fifth) ++ended_without_passing;
        if (!(status == 0 && returned) && !(status == 3 && reached_fifth && !returned)) ++failed_runs;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed_runs.load(), 0);
  auto lines = test::dos_lines(dir.read("USERINFO.DAT"));
  ASSERT_EQ(lines.size() % 4, 0u);
  std::set<std::string> names;
  for (std::size_t i = 4; i + 3 < lines.size(); i += 4) {
    EXPECT_TRUE(names.insert(lines[i]).second) << "twice: " << lines[i];
    // N<node>C<i>, Smith, 9<node><1234+i>, 98<node><5678+i>
    const std::size_t c = lines[i].find('C');
    ASSERT_NE(c, std::string::npos) << lines[i];
    const int node = std::stoi(lines[i].substr(1, c - 1)), n = std::stoi(lines[i].substr(c + 1));
    const std::string two = (node < 10 ? "0" : "") + std::to_string(node);
    EXPECT_EQ(lines[i + 1], "Smith");
    EXPECT_EQ(lines[i + 2], "9" + two + std::to_string(1234 + n)) << lines[i];
    EXPECT_EQ(lines[i + 3], "98" + two + std::to_string(5678 + n)) << lines[i];
  }
  EXPECT_EQ(static_cast<int>(names.size()), passed.load());
  EXPECT_EQ(test::dos_lines(dir.read("ALLUSERS.DAT")).size(), 4 * names.size());
  EXPECT_EQ(passed.load() + ended_without_passing.load(), nodes * callers);
  EXPECT_FALSE(dir.exists("IN-USE.TMP"));
  for (const auto& line : test::dos_lines(dir.read("VELMORAN.LOG"))) {
    if (!line.empty() && line[0] != '-' && line.rfind("Velmoran Version", 0) != 0) {
      EXPECT_EQ(line.substr(0, 11), "05-03-2024 ");
    }
  }
  expect_whole_lines(dir);
  std::printf("callers who reached the fifth wait: %d of %d (%d of them then ended unscreened)\n", fifth_wait.load(),
              nodes * callers, ended_without_passing.load());
}

TEST(Load, SixteenNodesScreeningFiftyCallersEach) { screen_callers_on_sixteen_nodes(false); }

TEST(Load, SixteenNodesScreeningFiftyCallersEachWithTheNewUserPassword) { screen_callers_on_sixteen_nodes(true); }

}  // namespace
}  // namespace vel
