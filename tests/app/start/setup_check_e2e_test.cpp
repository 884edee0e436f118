// VELMORAN --check-setup run for real, as the user nobody, on a sound node
// and on nodes broken one way each: the line that names the fault, the exit
// status, and a node directory left exactly as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "support/lock_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::crlf;
using test::door_process;
using test::run_options;
using test::temp_dir;

// A node a check run works in: the files, the screens of both modes, one
// user in the database, private modes, ./VELMORAN linked in.
void write_sound_node(const temp_dir& dir) {
  test::write_check_node(dir);
  for (const char* screen : {"TITLE.ANS", "MAIN.ANS", "LAMER.ANS", "HELP.ANS", "ADD.ANS", "REMOVE.ANS"})
    dir.write(screen, crlf({"\x1b[2J", screen}));
  dir.write("NUMBERS.CTL", crlf({"000", "911"}));
  dir.write("USERINFO.DAT",
            crlf({"USERINFO.DAT File", "00000", "00000", "00000", "Other", "Person", "91111111", "81111111"}));
  ::chmod(dir.file("VELMORAN.CFG").c_str(), 0600);
  ::chmod(dir.file("USERINFO.DAT").c_str(), 0600);
  if (::symlink(VEL_VELMORAN, dir.file("VELMORAN").c_str()) != 0) throw std::runtime_error("symlink");
}

// Everything the node directory holds, with modes, owners, sizes, times and
// contents; the test harness's own output files left out.
std::map<std::string, std::string> snapshot(const temp_dir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    const std::string name = entry.path().filename();
    if (name.starts_with(".program-")) continue;
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    files[name] = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + " " +
                  std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
                  std::to_string(info.st_mtim.tv_nsec) + " " + (S_ISREG(info.st_mode) ? dir.read(name) : "");
  }
  return files;
}

struct check_result {
  std::optional<int> status;
  std::string out;
};

check_result run_check(const temp_dir& dir, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {}) {
  run_options options;  // the caller's line handed over as descriptor 3, as a BBS would
  options.args = {"--check-setup"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.env = env;
  options.unprivileged = true;
  door_process check(VEL_VELMORAN, dir, options);
  check_result result;
  result.status = check.wait_exit();
  result.out = check.local_output();
  return result;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(SetupCheck, ASoundNodeProceedsAndIsLeftAsItWas) {
  temp_dir dir;
  write_sound_node(dir);
  test::give_to_nobody(dir);
  const auto before = snapshot(dir);
  const check_result run = run_check(dir, {dir.file("DOOR.SYS")});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(count_of(run.out, "\nFAIL "), 0u) << run.out;
  EXPECT_EQ(count_of(run.out, "\nwarn "), 0u) << run.out;
  for (const std::string& line : {
           "ok   node directory: " + dir.path + ": writable\n",
           "ok   drop file " + dir.file("DOOR.SYS") + ": DOOR.SYS, caller \"John Smith\", com port \"1\", 60 minutes left\n",
           std::string("ok   VELMORAN.CFG: 27 lines, BBS name \"Unknown BBS\", log \"VELMORAN.LOG\"\n"),
           std::string("ok   COLOURS.CFG: 42 lines, words \"Passed\" and \"Failed\", 20 colour pairs\n"),
           "ok   RA: " + dir.path + "\n",
           "ok   " + dir.file("DORINFO1.DEF") + ": first name \"John\", last name \"Smith\"\n",
           "ok   " + dir.file("DOOR.SYS") +
               ": node \"1\", voice \"(03) 9876-5432\", data \"(03) 9123-4567\", screen length 23, alias \"Johnny\"\n",
           std::string("ok   AREACODE.DAT: 9 area codes\n"),
           std::string("ok   NUMBERS.CTL: 2 numbers\n"),
           std::string("ok   USERINFO.DAT: 1 user\n"),
           std::string("ok   VELMORAN.LOG: not there yet (the first check run starts it)\n"),
       })
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  EXPECT_TRUE(run.out.ends_with("\nA check run would proceed.\n")) << run.out;
  EXPECT_EQ(snapshot(dir), before);
}

struct broken_node {
  const char* name;
  std::function<void(const temp_dir&)> before_handing_over;  // runs as root, before the node goes to nobody
  std::function<void(const temp_dir&)> after_handing_over;   // modes and owners that must stay
  std::map<std::string, std::string> env;
  std::string line;  // {dir} stands for the node directory
  int status = 1;
  int failures = 1;  // FAIL lines; -1: not counted
  std::string drop_file = "DOOR.SYS";
};

void nothing(const temp_dir&) {}
auto removed(const char* name) {
  return [name](const temp_dir& d) { d.remove(name); };
}
auto written(const char* name, std::string bytes) {
  return [name, bytes](const temp_dir& d) { d.write(name, bytes); };
}
auto chmodded(const char* name, unsigned mode) {
  return [name, mode](const temp_dir& d) { ::chmod(d.file(name).c_str(), mode); };
}
std::string lines_of(std::vector<std::string> lines, std::size_t count) {
  lines.resize(count);
  return crlf(lines);
}

TEST(SetupCheck, EachBrokenNodeIsNamedAndLeftAsItWas) {
  const auto settings = test::default_settings_lines();
  const auto colours = test::default_colour_file_lines();
  auto colours_with_fg_20 = colours;
  colours_with_fg_20[2] = "20";
  const std::string door_sys = test::door_sys_text({});
  const broken_node nodes[] = {
      {"no settings", removed("VELMORAN.CFG"), nothing, {},
       "FAIL VELMORAN.CFG: missing (the door runs the configuration dialogue instead)"},
      {"empty settings", written("VELMORAN.CFG", ""), nothing, {},
       "FAIL VELMORAN.CFG: empty: the door deletes an empty file and takes it for missing (the door runs the configuration "
       "dialogue instead)"},
      {"short settings", written("VELMORAN.CFG", lines_of(settings, 26)), chmodded("VELMORAN.CFG", 0600), {},
       "FAIL VELMORAN.CFG: only 26 of its 27 lines (the door shows the configuration-error screen)"},
      // Files the door only reads may be read-only to it.
      {"read-only settings", nothing, chmodded("VELMORAN.CFG", 0400), {}, "ok   VELMORAN.CFG: 27 lines", 0, 0},
      {"unreadable settings", nothing, chmodded("VELMORAN.CFG", 0200), {}, "FAIL VELMORAN.CFG: not readable by this user"},
      {"short colours", written("COLOURS.CFG", lines_of(colours, 41)), nothing, {},
       "FAIL COLOURS.CFG: only 41 of its 42 lines (the door shows the configuration-error screen)"},
      {"RA unset", nothing, nothing, {{"UNSET:RA", ""}},
       "FAIL RA: not set (the door stops with \"Environment Variable 'RA' Not Set!\")"},
      {"short DOOR.SYS", written("DOOR.SYS", lines_of(test::dos_lines(door_sys), 35)), nothing, {},
       "FAIL {dir}/DOOR.SYS: only 35 of the 36 lines the door reads (the door stops with \"Vital File Read Failure: "
       "{dir}/DOOR.SYS\")",
       1, 1, "DORINFO1.DEF"},
      {"empty DORINFO1.DEF", written("DORINFO1.DEF", ""), nothing, {},
       "FAIL {dir}/DORINFO1.DEF: empty: the door deletes an empty file and takes it for missing (the door stops with \"Vital "
       "File Read Failure: {dir}/DORINFO1.DEF\")"},
      {"read-only DOOR.SYS", nothing, chmodded("DOOR.SYS", 0444), {}, "ok   {dir}/DOOR.SYS: node \"1\"", 0, 0},
      {"no check screen", removed("VELMORAN.ANS"), nothing, {},
       "FAIL VELMORAN.ANS: missing (a check run ends with \"Please Place VELMORAN.ANS/ASC in the same directory as "
       "VELMORAN\")"},
      {"no area codes", removed("AREACODE.DAT"), nothing, {},
       "FAIL AREACODE.DAT: missing (the configuration dialogue writes it)"},
      {"database ends inside a record",
       written("USERINFO.DAT", crlf({"USERINFO.DAT File", "00000", "00000", "00000", "Other"})),
       chmodded("USERINFO.DAT", 0600), {},
       "FAIL USERINFO.DAT: ends inside a record (5 lines): callers are returned to the BBS unchecked until it is "
       "mended"},
      {"a list the door only reads, read-only", nothing, chmodded("NUMBERS.CTL", 0444), {}, "ok   NUMBERS.CTL: ", 0, 0},
      {"read-only node directory", nothing, [](const temp_dir& d) { ::chmod(d.path.c_str(), 0555); }, {},
       "FAIL node directory: {dir}: not writable by this user (VELMODE writes VELMODE.TMP here, the door IN-USE.TMP "
       "and the files it creates)",
       1, -1},
      {"no ./VELMORAN", removed("VELMORAN"), nothing, {},
       "FAIL VELMORAN: no ./VELMORAN that this user can run here (VELMODE starts it from the current directory: copy "
       "or link it)"},
      {"unknown drop file", written("CALLER.TXT", crlf({"x"})), nothing, {},
       "FAIL drop file {dir}/CALLER.TXT: ERROR: {DIR}/CALLER.TXT not found or BBS type not recognized", 1, 1,
       "CALLER.TXT"},
      {"missing serial device", nothing, nothing, {{"VELMORAN_LINE", "/dev/velmoran-no-such-line"}},
       "FAIL caller line: /dev/velmoran-no-such-line (VELMORAN_LINE): no such device (the door stops at once)"},
      {"a listening port out of range", nothing, nothing, {{"VELMORAN_LINE", "listen:127.0.0.1:99999"}},
       "FAIL caller line: listen:127.0.0.1:99999 (VELMORAN_LINE): cannot listen on 127.0.0.1:99999: the port must be "
       "a number from 1 to 65535 (the door stops at once)"},
      {"an unknown character set", nothing, nothing, {{"VELMORAN_CHARSET", "latin1"}},
       "FAIL VELMORAN_CHARSET: VELMORAN_CHARSET: unknown character set \"latin1\" (use cp437 or utf-8) (the door "
       "stops at once)"},
      {"no closing wait", written("VELMORAN.CFG", crlf(test::settings_with({{21, "0"}}))), nothing, {},
       "FAIL VELMORAN.CFG: line 21, exit_delay \"0\": the closing wait must last at least a second (every check run "
       "would end as a set-up error)"},
      {"a character set named as the door allows", nothing, nothing, {{"VELMORAN_CHARSET", "UTF8"}},
       "ok   VELMORAN_CHARSET: UTF8: the caller gets UTF-8", 0, 0},
      // A check run proceeds, with something to mend.
      {"settings others can read", nothing, chmodded("VELMORAN.CFG", 0644), {},
       "warn VELMORAN.CFG: mode 0644: other users may read the passwords it holds in the clear; chmod 600 "
       "VELMORAN.CFG",
       0, 0},
      {"a killed node's lock", written("IN-USE.TMP", "7\r\n"), nothing, {},
       "ok   IN-USE.TMP: names node \"7\" but no running door holds it: the next check run takes it over", 0, 0},
      {"a lamer screen missing", removed("HELP.ANS"), nothing, {},
       "warn HELP.ANS: missing (LAMER mode shows \"HELP.ANS File Not Found! - Report To Sysop.\")", 0, 0},
      {"a colour out of range", written("COLOURS.CFG", crlf(colours_with_fg_20)), nothing, {},
       "warn COLOURS.CFG: 1 colour pair outside foreground 0-15, background 0-7", 0, 0},
      {"no colours", removed("COLOURS.CFG"), nothing, {}, "ok   COLOURS.CFG: missing: the door writes the default colours",
       0, 0},
      {"a lower-case settings file", [](const temp_dir& d) { ::rename(d.file("VELMORAN.CFG").c_str(), d.file("velmoran.cfg").c_str()); },
       nothing, {}, "ok   velmoran.cfg: 27 lines", 0, 0},
  };
  for (const broken_node& node : nodes) {
    SCOPED_TRACE(node.name);
    temp_dir dir;
    write_sound_node(dir);
    node.before_handing_over(dir);
    test::give_to_nobody(dir);
    node.after_handing_over(dir);
    const auto before = snapshot(dir);
    const check_result run = run_check(dir, {dir.file(node.drop_file)}, node.env);
    ::chmod(dir.path.c_str(), 0755);
    std::string line = node.line;
    for (std::size_t at; (at = line.find("{dir}")) != std::string::npos;) line.replace(at, 5, dir.path);
    std::string upper = dir.path;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (std::size_t at; (at = line.find("{DIR}")) != std::string::npos;) line.replace(at, 5, upper);
    EXPECT_EQ(run.status, node.status) << run.out;
    EXPECT_NE(run.out.find("\n" + line), std::string::npos) << line << "\n" << run.out;
    if (node.failures >= 0) {
      EXPECT_EQ(count_of(run.out, "\nFAIL "), static_cast<std::size_t>(node.failures)) << run.out;
    }
    EXPECT_TRUE(run.out.ends_with(node.status == 0 ? " proceed.\n" : " above.\n") ||
                run.out.ends_with(" warning).\n"))
        << run.out;
    EXPECT_EQ(snapshot(dir), before) << "the check changed the node";
  }
}

// A lock a running door holds is named as such; the check takes no lock
// itself, so the holder keeps it undisturbed.
TEST(SetupCheck, ALiveNodesLockIsNamedAndLeftHeld) {
  temp_dir dir;
  write_sound_node(dir);
  test::give_to_nobody(dir);
  test::held_lock other_node(dir, "7\r\n");
  const check_result run = run_check(dir, {dir.file("DOOR.SYS")});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("\nwarn IN-USE.TMP: held by a running door of node \"7\": a check run waits for it"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(test::node_lock_state(dir), test::lock_state::held);
}

// What the check calls a stop is one for the door too, and what it passes
// the door runs with: a real check run as the same user on the same nodes.
TEST(SetupCheck, AgreesWithARealCheckRun) {
  struct row {
    const char* name;
    std::function<void(const temp_dir&)> after_handing_over;
    int check_status;
    int door_status;
  };
  const row rows[] = {
      {"sound node", nothing, 0, 0},
      {"read-only settings", chmodded("VELMORAN.CFG", 0400), 0, 0},
      {"read-only DOOR.SYS", chmodded("DOOR.SYS", 0444), 0, 0},
      {"a list the door only reads, read-only", chmodded("NUMBERS.CTL", 0444), 0, 0},
      {"unreadable settings", chmodded("VELMORAN.CFG", 0200), 1, 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    temp_dir dir;
    write_sound_node(dir);
    test::give_to_nobody(dir);
    r.after_handing_over(dir);
    EXPECT_EQ(run_check(dir, {dir.file("DOOR.SYS")}).status, r.check_status);
    run_options options;
    options.args = {dir.file("DOOR.SYS")};
    options.env["VELMODE_MODE"] = "CHECK";
    options.unprivileged = true;
    door_process door(VEL_VELMORAN, dir, options);
    EXPECT_EQ(door.wait_exit(), r.door_status) << door.local_output();
  }
}

}  // namespace
}  // namespace vel
