// Hostile input end to end: drop files, settings, colours and the user
// database damaged in every way a disk, an editor or another program can
// damage them, each run through the real VELMORAN in a node directory. The
// door gives each its ordinary behaviour or a clear message, and ends in
// order: no crash, no hang, no memory growing with the damage.
#include <signal.h>

#include <gtest/gtest.h>

#include <cctype>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vel {
namespace {

using test::caller_fixture;
using test::crlf;
using test::door_process;
using test::run_options;
using test::settings_with;
using test::temp_dir;

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(gen() & 0xff);
  return bytes;
}

std::string door_sys_with(int line, const std::string& value) {
  auto lines = test::dos_lines(test::door_sys_text(caller_fixture{}));
  lines[static_cast<std::size_t>(line - 1)] = value;
  return crlf(lines);
}

const std::string megabyte(1 << 20, '7');

enum class ending {
  by_itself,    // the run ends with no help from the caller
  caller_gone,  // the caller hangs up once `seen` arrived
  terminated,   // the BBS sends SIGTERM once `seen` arrived
};

struct hostile_case {
  const char* what;
  std::function<void(const temp_dir&)> damage;
  std::string seen;  // text the caller (or the local output) must get
  ending end = ending::by_itself;
  std::string drop = "";            // the drop file named on the command line
  std::string line = "fd";          // the caller's line
  // Before `seen`: alternately a text to wait for and keys to send.
  std::vector<std::string> steps = {};
  std::function<void(const temp_dir&)> after = nullptr;  // checks on the files left
};

const std::vector<hostile_case>& hostile_cases() {
  static const std::vector<hostile_case> cases = {
      // Drop files.
      {"binary DORINFO1.DEF", [](const temp_dir& d) { d.write("DORINFO1.DEF", random_bytes(4096, 1)); }, ""},
      {"NUL-filled DORINFO1.DEF", [](const temp_dir& d) { d.write("DORINFO1.DEF", crlf(std::vector<std::string>(13, std::string(40, '\0')))); },
       "CHECK SCREEN"},
      {"binary DOOR.SYS", [](const temp_dir& d) { d.write("DOOR.SYS", random_bytes(8192, 2)); }, "", ending::by_itself, "DOOR.SYS"},
      {"NUL-filled DOOR.SYS", [](const temp_dir& d) { d.write("DOOR.SYS", crlf(std::vector<std::string>(36, std::string(20, '\0')))); },
       "", ending::by_itself, "DOOR.SYS"},
      {"^Z in the middle of DOOR.SYS",
       [](const temp_dir& d) {
         std::string text = test::door_sys_text(caller_fixture{});
         d.write("DOOR.SYS", text.substr(0, text.size() / 2) + "\x1a" + text.substr(text.size() / 2));
       },
       "Vital File Read Failure: "},
      // A number that long fails the long-number test.
      {"a megabyte voice number in DOOR.SYS", [](const temp_dir& d) { d.write("DOOR.SYS", door_sys_with(12, megabyte)); },
       "Leave A Message To The Sysop", ending::caller_gone},
      {"a megabyte line without an end in DORINFO1.DEF", [](const temp_dir& d) { d.write("DORINFO1.DEF", megabyte); }, ""},
      {"DOOR.SYS time left -5", [](const temp_dir& d) { d.write("DOOR.SYS", door_sys_with(19, "-5")); }, "Time Limit Exceeded",
       ending::by_itself, "DOOR.SYS"},
      {"DOOR.SYS time left 99999999", [](const temp_dir& d) { d.write("DOOR.SYS", door_sys_with(19, "99999999")); },
       "Now Returning To ", ending::by_itself, "DOOR.SYS"},
      {"DOOR.SYS com port Z on a handed-over line", [](const temp_dir& d) { d.write("DOOR.SYS", door_sys_with(1, "Z")); },
       "Now Returning To ", ending::by_itself, "DOOR.SYS"},
      {"DOOR.SYS com port Z with no line named", [](const temp_dir& d) { d.write("DOOR.SYS", door_sys_with(1, "Z")); }, "",
       ending::by_itself, "DOOR.SYS", "local"},
      // Settings.
      // Too few lines: with a caller on the line the door only tells him it
      // is not set up; he may hang up meanwhile.
      {"binary VELMORAN.CFG", [](const temp_dir& d) { d.write("VELMORAN.CFG", random_bytes(4096, 3)); },
       "This door is not set up yet - please tell the Sysop.", ending::caller_gone},
      {"binary VELMORAN.CFG, a caller who stays",
       [](const temp_dir& d) {
         d.write("VELMORAN.CFG", random_bytes(4096, 3));
         caller_fixture caller;
         caller.time_left = "2";
         d.write("DORINFO1.DEF", test::dorinfo_text(caller));
       },
       "This door is not set up yet - please tell the Sysop.", ending::by_itself, "DORINFO1.DEF"},
      {"NUL-filled VELMORAN.CFG", [](const temp_dir& d) { d.write("VELMORAN.CFG", crlf(std::vector<std::string>(27, std::string(8, '\0')))); },
       ""},
      {"^Z in the middle of VELMORAN.CFG",
       [](const temp_dir& d) {
         auto lines = test::default_settings_lines();
         lines[10] += "\x1a";
         d.write("VELMORAN.CFG", crlf(lines));
       },
       "This door is not set up yet - please tell the Sysop.", ending::caller_gone},
      {"a megabyte BBS name", [](const temp_dir& d) { d.write("VELMORAN.CFG", crlf(settings_with({{11, megabyte}}))); },
       "Now Returning To "},
      // Every number is then short and fake: the failure report and its
      // message question follow.
      {"huge and negative phone lengths",
       [](const temp_dir& d) {
         d.write("VELMORAN.CFG", crlf(settings_with({{1, "99999999999"}, {2, "-99999999999"}, {3, "-5"}})));
       },
       "Leave A Message To The Sysop", ending::caller_gone},
      {"exit delay -5: a run-time error ends the run at once",
       [](const temp_dir& d) { d.write("VELMORAN.CFG", crlf(settings_with({{21, "-5"}}))); }, "Now Returning To "},
      {"exit delay 99999999999, caller hangs up during it",
       [](const temp_dir& d) { d.write("VELMORAN.CFG", crlf(settings_with({{21, "99999999999"}}))); }, "Now Returning To ",
       ending::caller_gone},
      {"exit delay 99999999999, the BBS ends the door",
       [](const temp_dir& d) { d.write("VELMORAN.CFG", crlf(settings_with({{21, "99999999999"}}))); }, "Now Returning To ",
       ending::terminated},
      {"exit delay 99999999999 after the door hung up on a duplicate",
       [](const temp_dir& d) {
         d.write("VELMORAN.CFG", crlf(settings_with({{21, "99999999999"}})));
         d.write("USERINFO.DAT", crlf({"USERINFO.DAT File", "00000", "00000", "00000", "Other", "Person", "98765432", "1"}));
         d.write("HANGUP.ANS", crlf({"GOODBYE"}));
       },
       "GOODBYE", ending::terminated, "", "fd", {"Leave A Message To The Sysop", "N"}},
      {"password attempts 99999999999 at the lamer prompt",
       [](const temp_dir& d) {
         d.write("VELMORAN.CFG", crlf(settings_with({{14, "99999999999"}})));
         d.write("LAMERS.CTL", crlf({"John Smith"}));
       },
       "Enter Password: ", ending::caller_gone, "", "fd",
       {"Enter Password: ", "a\r", "Enter Password: ", "b\r", "Enter Password: ", "c\r", "Enter Password: ", "d\r",
        "Enter Password: ", "e\r"},
       [](const temp_dir& d) {
         // A limit of two thousand million: five wrong answers are five
         // more tries, not an end.
         const std::string log = d.read("VELMORAN.LOG");
         std::size_t wrong = 0;
         for (std::size_t at = log.find("Incorrect Password"); at != std::string::npos; at = log.find("Incorrect Password", at + 1))
           ++wrong;
         EXPECT_EQ(wrong, 5u) << log;
         EXPECT_EQ(log.find("Maximum Attempts Exceeded!"), std::string::npos) << log;
       }},
      // Colours.
      {"colour numbers out of range",
       [](const temp_dir& d) {
         auto lines = test::default_colour_file_lines();
         const char* values[] = {"99999", "-1", "300", "-99999999999", "16", "255", "1e9", "x"};
         for (std::size_t i = 2; i < lines.size(); ++i) lines[i] = values[i % 8];
         d.write("COLOURS.CFG", crlf(lines));
       },
       "Now Returning To "},
      {"binary COLOURS.CFG", [](const temp_dir& d) { d.write("COLOURS.CFG", random_bytes(2048, 4)); },
       "This door is not set up yet - please tell the Sysop.", ending::caller_gone},
      // The user database.
      {"USERINFO.DAT ending inside a record",
       [](const temp_dir& d) {
         d.write("USERINFO.DAT", crlf({"USERINFO.DAT File", "00000", "00000", "00000", "Other", "Person"}));
       },
       ""},
      {"binary USERINFO.DAT", [](const temp_dir& d) { d.write("USERINFO.DAT", random_bytes(65536, 5)); }, ""},
      {"USERINFO.DAT of one megabyte line", [](const temp_dir& d) { d.write("USERINFO.DAT", megabyte); }, ""},
      // Lists.
      {"binary lists",
       [](const temp_dir& d) {
         d.write("AUTOPASS.CTL", random_bytes(4096, 6));
         d.write("NUMBERS.CTL", random_bytes(4096, 7));
         d.write("LAMERS.CTL", random_bytes(4096, 8));
         d.write("AREACODE.DAT", random_bytes(4096, 9));
       },
       ""},
      {"megabyte list lines",
       [](const temp_dir& d) {
         d.write("AUTOPASS.CTL", megabyte);
         d.write("NUMBERS.CTL", megabyte + "\r\n" + megabyte);
         d.write("AREACODE.DAT", megabyte + "\r\n03\r\n");
       },
       "Now Returning To "},
  };
  return cases;
}

// One test per case, so that the table's waits run side by side.
class HostileInput : public ::testing::TestWithParam<std::size_t> {};

TEST_P(HostileInput, DamagedFilesGetAClearEndNeverACrashOrHang) {
  {
    const hostile_case& c = hostile_cases()[GetParam()];
    SCOPED_TRACE(c.what);
    temp_dir dir;
    test::write_check_node(dir);
    c.damage(dir);
    run_options options;
    options.mode = "CHECK";
    options.line = c.line;
    options.memory_limit = 512L << 20;
    options.file_size_limit = 64L << 20;
    if (!c.drop.empty()) options.args = {dir.file(c.drop)};
    door_process door(VEL_VELMORAN, dir, options);
    // Each text is looked for in what came after the keys before it.
    std::size_t from = 0;
    for (std::size_t i = 0; i + 1 < c.steps.size(); i += 2) {
      EXPECT_TRUE(door.wait_for_from(from, c.steps[i], 60)) << c.steps[i] << ": " << door.output();
      from = door.output().size();
      door.send(c.steps[i + 1]);
    }
    if (!c.seen.empty() && c.line != "local") {
      EXPECT_TRUE(door.wait_for_from(from, c.seen, 60)) << door.output().substr(0, 2000) << door.local_output();
    }
    if (c.end == ending::caller_gone) door.close_caller();
    if (c.end == ending::terminated) door.signal(SIGTERM);
    const auto status = door.wait_exit(120);
    if (!status) {
      ADD_FAILURE() << "hung or crashed: " << door.local_output() << door.output().substr(0, 3000);
      return;
    }
    // Screened, a set-up error, or a call that is over; "unscreened" only
    // with the sysop told why on stderr.
    const bool told_unscreened = door.error_output().find("returned unscreened") != std::string::npos;
    EXPECT_TRUE(*status == 0 || *status == 1 || *status == 2 || (*status == 3 && told_unscreened))
        << *status << door.local_output();
    if (!c.seen.empty() && c.line == "local") {
      EXPECT_NE(door.local_output().find(c.seen), std::string::npos) << door.local_output();
    }
    if (c.after) c.after(dir);
  }
}

std::string case_name(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name;
  for (char ch : std::string(hostile_cases()[info.param].what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return std::to_string(info.param) + "_" + name;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileInput, ::testing::Range<std::size_t>(0, hostile_cases().size()), case_name);

}  // namespace
}  // namespace vel
