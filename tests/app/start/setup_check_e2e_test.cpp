// VELMORAN --check-setup run for real, as the user nobody, on a sound node
// and on nodes broken one way each: the line that names the fault, the exit
// status, and a node directory left exactly as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>

#include "support/lock_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::count_of;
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
  // These two entries are what the check later counts as "2 numbers".
  dir.write("NUMBERS.CTL", crlf({"000", "911"}));
  // Four heading lines come first, then four lines for one user: first name, last name and two
  // numbers. The check therefore reports "1 user", and the same file cut after its fifth line ends
  // inside a record.
  dir.write("USERINFO.DAT",
            crlf({"USERINFO.DAT File", "00000", "00000", "00000", "Other", "Person", "91111111", "81111111"}));
  ::chmod(dir.file("VELMORAN.CFG").c_str(), 0600);
  ::chmod(dir.file("USERINFO.DAT").c_str(), 0600);
  // VELMODE starts the door as ./VELMORAN from the current directory, so a real run needs this
  // link. Throwing ends the test here rather than letting it go on in a node without the program.
  if (::symlink(VEL_VELMORAN, dir.file("VELMORAN").c_str()) != 0) throw std::runtime_error("symlink");
}

// Everything the node directory holds, with modes, owners, sizes, times and
// contents; the test harness's own output files left out.
std::map<std::string, std::string> snapshot(const temp_dir& dir) {
  // Keyed by file name in a sorted map, so two snapshots compare equal whatever order the
  // directory is read in.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) {
    const std::string name = entry.path().filename();
    if (name.starts_with(".program-")) continue;
    // lstat describes a symbolic link itself and not its target, so a link that names nothing
    // still gets an entry of its own.
    struct stat info {};
    ::lstat(entry.path().c_str(), &info);
    // The time goes down to the nanosecond, so a file rewritten with the same bytes still counts
    // as changed. Contents are read for regular files alone. Directories are not entered, but a
    // name added or removed inside one shows in that directory's own time.
    files[name] = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + " " +
                  std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
                  std::to_string(info.st_mtim.tv_nsec) + " " + (S_ISREG(info.st_mode) ? dir.read(name) : "");
  }
  return files;
}

// What one check run left behind. An empty status compares unequal to any number, so a run that
// gave no exit status fails the EXPECT_EQ on it.
struct check_result {
  std::optional<int> status;
  std::string out;
};

// Runs the check to its end in the node directory and returns its status and report. The switch
// goes first on the command line and the caller's arguments, here the drop file's path, follow it.
check_result run_check(const temp_dir& dir, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {}) {
  run_options options;  // the caller's line handed over as descriptor 3, as a BBS would
  options.args = {"--check-setup"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.env = env;
  // The rows about modes and owners depend on this: root is not held back by permission bits and
  // would find each such file readable and writable.
  options.unprivileged = true;
  door_process check(VEL_VELMORAN, dir, options);
  check_result result;
  // Waiting for the exit comes before reading the output, so the report is looked at when the
  // program has finished writing it.
  result.status = check.wait_exit();
  result.out = check.local_output();
  return result;
}

TEST(SetupCheck, ASoundNodeProceedsAndIsLeftAsItWas) {
  temp_dir dir;
  write_sound_node(dir);
  // The hand-over must come before the snapshot, because the snapshot records owners and would
  // otherwise differ for a reason that has nothing to do with the check.
  test::give_to_nobody(dir);
  const auto before = snapshot(dir);
  const check_result run = run_check(dir, {dir.file("DOOR.SYS")});
  EXPECT_EQ(run.status, 0) << run.out;
  // The newline in front ties the word to the start of a report line, so the same word inside a
  // message is not counted.
  EXPECT_EQ(count_of(run.out, "\nFAIL "), 0u) << run.out;
  EXPECT_EQ(count_of(run.out, "\nwarn "), 0u) << run.out;
  // The plain literals are wrapped in std::string because a braced list in a range-for needs one
  // element type, and the lines joined with a path are already strings.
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
  // This exact ending is the verdict without warnings. With a warning in the report the last line
  // ends differently, as the table test below allows for.
  EXPECT_TRUE(run.out.ends_with("\nA check run would proceed.\n")) << run.out;
  // The report says that the log is "not there yet"; equal snapshots prove that the check did not
  // start it either.
  EXPECT_EQ(snapshot(dir), before);
}

// How the node's real check run goes, started by VELMODE as the BBS
// starts it.
enum class door_run {
  passing_caller,  // John Smith, a new user who passes
  failing_caller,  // his voice number too short: the failure report (no message), then the hang-up
  not_run,         // the dialogues of the console, which a check run never reaches
};

// One row of the table. The defaults describe the common row: status 1, one FAIL line, DOOR.SYS as
// drop file and a caller who passes. Values are given by position, so a row that sets the last
// member must also spell out status, failures and drop_file before it. A row that still proceeds
// ends in 0, 0.
struct broken_node {
  // Also used for the test's name, where characters other than letters and digits become
  // underscores.
  const char* name;
  std::function<void(const temp_dir&)> before_handing_over;  // runs as root, before the node goes to nobody
  // Anything set before the hand-over may be undone by it, so a file that has to belong to root is
  // prepared in this step.
  std::function<void(const temp_dir&)> after_handing_over;   // modes and owners that must stay
  // A key beginning with UNSET: stands for a variable that is taken away, as in "UNSET:RA", which
  // is a different case from one set to blanks.
  std::map<std::string, std::string> env;  // {dir} stands for the node directory
  // Compared from the start of a report line but not to its end, so a row may stop early: "ok
  // VELMORAN.CFG: 27 lines" leaves out the BBS name and the log that follow.
  std::string line;  // {dir} stands for the node directory, {DIR} for it upper-cased
  int status = 1;
  int failures = 1;  // FAIL lines; -1: not counted
  std::string drop_file = "DOOR.SYS";
  door_run door = door_run::passing_caller;
};

// Fills a step that has no work to do. Calling an empty std::function would throw, so rows name
// this instead of leaving the step out.
void nothing(const temp_dir&) {}
auto removed(const char* name) {
  return [name](const temp_dir& d) { d.remove(name); };
}
// The name pointer and the bytes are copied into the step, which runs long after the table was
// built. The name must therefore be a string literal, or something else that lives as long as the
// table.
auto written(const char* name, std::string bytes) {
  return [name, bytes](const temp_dir& d) { d.write(name, bytes); };
}
auto chmodded(const char* name, unsigned mode) {
  return [name, mode](const temp_dir& d) { ::chmod(d.file(name).c_str(), mode); };
}
// The file given back to root with a mode: nobody may then only do what
// the mode gives "others".
auto rooted(const char* name, unsigned mode) {
  // Belongs in the step after the hand-over, which would otherwise give the file to nobody again.
  // With 0644 "others" get 4, read only, so the check says the file is not writable. With 0700 on
  // a directory they get 0 and cannot reach the files in it.
  return [name, mode](const temp_dir& d) {
    // lchown changes a link itself and leaves the file it points to alone.
    if (::lchown(d.file(name).c_str(), 0, 0) != 0) throw std::runtime_error("chown");
    ::chmod(d.file(name).c_str(), mode);
  };
}
auto linked(const char* name, std::string target) {
  return [name, target](const temp_dir& d) {
    // symlink fails when the name is already taken, so the old file goes first. Rows also link
    // names that a sound node lacks, such as VELMORAN.LOG, and so count on remove accepting a
    // missing file.
    d.remove(name);
    if (::symlink(target.c_str(), d.file(name).c_str()) != 0) throw std::runtime_error("symlink");
  };
}
// Joins two steps into one, run in the order given. It keeps copies of both, so it can take the
// temporary results of the helpers above.
auto both(std::function<void(const temp_dir&)> first, std::function<void(const temp_dir&)> second) {
  return [first, second](const temp_dir& d) {
    first(d);
    second(d);
  };
}
std::string lines_of(std::vector<std::string> lines, std::size_t count) {
  // The vector is the function's own copy, so the full list stays whole for other rows. Counts are
  // meant to be smaller than the list, as 26 of the 27 settings lines; a larger count would add
  // empty lines.
  lines.resize(count);
  return crlf(lines);
}
// Puts the real node directory into a row's text. The directory is new for each test, so the table
// cannot hold its path.
std::string in_dir(std::string text, const std::string& dir) {
  std::string upper = dir;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // Each search starts again at the beginning and replaces the 5 characters of the mark until none
  // is left. The path put in must not contain the mark itself, or the loop would not end.
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  for (std::size_t at; (at = text.find("{DIR}")) != std::string::npos;) text.replace(at, 5, upper);
  return text;
}

// The tail shared by the rows where a caller on the line would only be told that the door is not
// set up. The rows for the console expect other words.
const char* const not_set_up =
    "(with a caller on the line the door only tells him it is not set up: run VELMODE CONFIG at the console)";

// The table is built on the first call and kept, so the references and indexes the tests use stay
// valid. The test names, the number of tests and the test body all read this one list.
const std::vector<broken_node>& broken_nodes() {
  static const std::vector<broken_node> nodes = [] {
    const auto settings = test::default_settings_lines();
    const auto colours = test::default_colour_file_lines();
    auto colours_with_fg_20 = colours;
    // The 42 lines are two words and 20 pairs of two lines each, so index 2 is the foreground of
    // the first pair. 20 lies above the highest foreground, 15, and gives exactly one pair out of
    // range.
    colours_with_fg_20[2] = "20";
    const std::string door_sys = test::door_sys_text({});
    test::caller_fixture local_caller;
    // COM0: marks a caller at the console. The rows that use it also take VELMORAN_LINE away,
    // since a line named there would put the caller back on a line.
    local_caller.com_port = "COM0:";
    // A std::string, so that + can join it to the literals in the rows; two character pointers
    // cannot be added.
    const std::string ns = not_set_up;
    return std::vector<broken_node>{
        {"sound node", nothing, nothing, {}, "ok   VELMORAN.CFG: 27 lines", 0, 0},
        {"no settings", removed("VELMORAN.CFG"), nothing, {}, "FAIL VELMORAN.CFG: missing " + ns},
        {"empty settings", written("VELMORAN.CFG", ""), nothing, {},
         "FAIL VELMORAN.CFG: empty: the door deletes an empty file and takes it for missing " + ns},
        {"short settings", written("VELMORAN.CFG", lines_of(settings, 26)), chmodded("VELMORAN.CFG", 0600), {},
         "FAIL VELMORAN.CFG: only 26 of its 27 lines " + ns},
        {"settings a link that names nothing", linked("VELMORAN.CFG", "/nonexistent/VELMORAN.CFG"), nothing, {},
         "FAIL VELMORAN.CFG: missing: a symbolic link to /nonexistent/VELMORAN.CFG, which names nothing " + ns},
        // At the console the dialogues are the sysop's own; no check runs.
        {"no settings at the console",
         both(removed("VELMORAN.CFG"), written("DOOR.SYS", test::door_sys_text(local_caller))), nothing,
         {{"UNSET:VELMORAN_LINE", ""}},
         "FAIL VELMORAN.CFG: missing (the door runs the configuration dialogue instead of a check)", 1, 1, "DOOR.SYS",
         door_run::not_run},
        {"no area codes at the console",
         both(removed("AREACODE.DAT"), written("DOOR.SYS", test::door_sys_text(local_caller))), nothing,
         {{"UNSET:VELMORAN_LINE", ""}},
         "FAIL AREACODE.DAT: missing (the door runs the configuration dialogue, which writes it, instead of a check)",
         1, 1, "DOOR.SYS", door_run::not_run},
        // Files the door only reads may be read-only to it.
        {"read-only settings", nothing, chmodded("VELMORAN.CFG", 0400), {}, "ok   VELMORAN.CFG: 27 lines", 0, 0},
        {"unreadable settings", nothing, chmodded("VELMORAN.CFG", 0200), {},
         "FAIL VELMORAN.CFG: not readable by this user"},
        {"short colours", written("COLOURS.CFG", lines_of(colours, 41)), nothing, {},
         "FAIL COLOURS.CFG: only 41 of its 42 lines " + ns},
        {"RA unset", nothing, nothing, {{"UNSET:RA", ""}},
         "FAIL RA: not set (the door stops with \"Environment Variable 'RA' Not Set!\")"},
        {"RA of blanks", nothing, nothing, {{"RA", "   "}},
         "FAIL RA: only blanks, which name no drop-file directory (the door stops with \"Vital File Read Failure: "
         "/DORINFO1.DEF\")"},
        {"RA that does not exist", nothing, nothing, {{"RA", "{dir}/gone"}},
         "FAIL RA: {dir}/gone: No such file or directory (the door stops with \"Vital File Read Failure: "
         "{dir}/gone/DORINFO1.DEF\")"},
        {"RA a file", nothing, nothing, {{"RA", "{dir}/DOOR.SYS"}},
         "FAIL RA: {dir}/DOOR.SYS: Not a directory (the door stops with \"Vital File Read Failure: "
         "{dir}/DOOR.SYS/DORINFO1.DEF\")"},
        {"RA a directory this user may not search",
         [](const temp_dir& d) {
           ::mkdir(d.file("node1").c_str(), 0755);
           // Both drop files are really there, so the fault the check meets is the missing
           // permission on node1 and not a missing file. The drop file on the command line stays
           // the one in the node directory.
           d.write("node1/DOOR.SYS", d.read("DOOR.SYS"));
           d.write("node1/DORINFO1.DEF", d.read("DORINFO1.DEF"));
         },
         rooted("node1", 0700), {{"RA", "{dir}/node1"}},
         "FAIL RA: {dir}/node1: cannot read {dir}/node1/DORINFO1.DEF: Permission denied"},
        {"short DOOR.SYS", written("DOOR.SYS", lines_of(test::dos_lines(door_sys), 35)), nothing, {},
         "FAIL {dir}/DOOR.SYS: only 35 of the 36 lines the door reads (the door stops with \"Vital File Read Failure: "
         "{dir}/DOOR.SYS\")",
         1, 1, "DORINFO1.DEF"},
        // Boards that write one drop file per door.
        {"DOOR.SYS alone", removed("DORINFO1.DEF"), nothing, {},
         "info {dir}/DORINFO1.DEF: missing: the first and last name come from DOOR.SYS line 10, split at its first "
         "blank",
         0, 0},
        {"empty DORINFO1.DEF", written("DORINFO1.DEF", ""), nothing, {},
         "info {dir}/DORINFO1.DEF: empty: the door deletes it: the first and last name come from DOOR.SYS line 10",
         0, 0},
        {"DOOR32.SYS alone",
         [](const temp_dir& d) {
           // With both of the usual drop files gone, neither the caller's names nor the phone
           // numbers have a source.
           d.remove("DORINFO1.DEF");
           d.remove("DOOR.SYS");
           // None of these eleven lines is a phone number, which is why the expected message asks
           // for DOOR.SYS instead.
           d.write("door32.sys", crlf({"2", "-1", "38400", "Some BBS", "1", "JOHN SMITH", "Johnny", "30", "60", "1", "1"}));
         },
         nothing, {},
         "FAIL {dir}/DORINFO1.DEF: missing, and {dir}/DOOR.SYS is missing; {dir}/door32.sys holds no phone numbers: "
         "choose DOOR.SYS as this door's drop file in the BBS",
         1, 1, "door32.sys"},
        {"read-only DOOR.SYS", nothing, chmodded("DOOR.SYS", 0444), {}, "ok   {dir}/DOOR.SYS: node \"1\"", 0, 0},
        {"no check screen", removed("VELMORAN.ANS"), nothing, {},
         "FAIL VELMORAN.ANS: missing (a check run ends with \"Please Place VELMORAN.ANS/ASC in the same directory as "
         "VELMORAN\")"},
        {"no area codes", removed("AREACODE.DAT"), nothing, {}, "FAIL AREACODE.DAT: missing " + ns},
        {"database ends inside a record",
         written("USERINFO.DAT", crlf({"USERINFO.DAT File", "00000", "00000", "00000", "Other"})),
         chmodded("USERINFO.DAT", 0600), {},
         "FAIL USERINFO.DAT: ends inside a record (5 lines): callers are returned to the BBS unchecked until it is "
         "mended"},
        {"a database this user may not write", nothing, rooted("USERINFO.DAT", 0644), {},
         "FAIL USERINFO.DAT: not writable by this user (the door appends to it)", 1, 1},
        {"a database through a link", nothing,
         [](const temp_dir& d) {
           ::rename(d.file("USERINFO.DAT").c_str(), d.file("users.dat").c_str());
           // The target is relative and so is looked up beside the link. The database can still be
           // reached through it, which shows that the link itself is refused, not a lack of data.
           if (::symlink("users.dat", d.file("USERINFO.DAT").c_str()) != 0) throw std::runtime_error("symlink");
         },
         {}, "FAIL USERINFO.DAT: a symbolic link (to users.dat), which the door does not write through"},
        {"a log this user may not write", written("VELMORAN.LOG", crlf({"Velmoran Version 2.72/Professional Log File."})),
         rooted("VELMORAN.LOG", 0644), {}, "FAIL VELMORAN.LOG: not writable by this user (the door appends to it)"},
        {"a log through a link", linked("VELMORAN.LOG", "/etc/passwd"), nothing, {},
         "FAIL VELMORAN.LOG: a symbolic link (to /etc/passwd), which the door does not write through"},
        {"a log link that names nothing", linked("VELMORAN.LOG", "gone.log"), nothing, {},
         "FAIL VELMORAN.LOG: a symbolic link (to gone.log), which the door does not write through"},
        {"an empty log_file line", written("VELMORAN.CFG", crlf(test::settings_with({{16, ""}}))),
         chmodded("VELMORAN.CFG", 0600), {},
         "FAIL VELMORAN.CFG: line 16, log_file \"\", names no file: the door cannot open the log (every check run "
         "would end as a set-up error)"},
        {"a log_file line of blanks", written("VELMORAN.CFG", crlf(test::settings_with({{16, "   "}}))),
         chmodded("VELMORAN.CFG", 0600), {}, "FAIL VELMORAN.CFG: line 16, log_file \"   \", names no file"},
        {"a log in a directory this user may not write in",
         [](const temp_dir& d) {
           d.write("VELMORAN.CFG", crlf(test::settings_with({{16, "logs/VEL.LOG"}})));
           ::mkdir(d.file("logs").c_str(), 0755);
         },
         both(chmodded("VELMORAN.CFG", 0600), rooted("logs", 0755)), {},
         "FAIL logs/VEL.LOG: missing, and its directory logs is not one this user can create it in"},
        {"a report this user may not write", nothing,
         [](const temp_dir& d) {
           // The file is made after the hand-over and given to root with 0644, so nobody can read
           // but not append. The report is written for a failed caller, hence failing_caller in
           // this row.
           d.write("BADUSERS.ASC", crlf({"Some Caller"}));
           rooted("BADUSERS.ASC", 0644)(d);
         },
         {}, "FAIL BADUSERS.ASC: not writable by this user (the door appends to it)", 1, 1, "DOOR.SYS",
         door_run::failing_caller},
        {"a report through a link", nothing,
         [](const temp_dir& d) {
           // The target exists, though empty, so this row is about a link to a real file; the rows
           // with gone.log and /nonexistent cover links that name nothing.
           d.write("bad.txt", "");
           if (::symlink("bad.txt", d.file("BADUSERS.INF").c_str()) != 0) throw std::runtime_error("symlink");
         },
         {}, "FAIL BADUSERS.INF: a symbolic link (to bad.txt), which the door does not write through", 1, 1,
         "DOOR.SYS", door_run::failing_caller},
        {"a failing caller on a sound node", nothing, nothing, {},
         "ok   BADUSERS.ASC: not there yet (the first failed caller starts it)", 0, 0, "DOOR.SYS",
         door_run::failing_caller},
        {"a lock through a link", linked("IN-USE.TMP", "/tmp/velmoran-no-such-lock"), nothing, {},
         "FAIL IN-USE.TMP: a symbolic link (to /tmp/velmoran-no-such-lock), which the door does not take for its lock"},
        {"a list the door only reads, read-only", nothing, chmodded("NUMBERS.CTL", 0444), {}, "ok   NUMBERS.CTL: ", 0,
         0},
        {"a list a link that names nothing", linked("NUMBERS.CTL", "/nonexistent/NUMBERS.CTL"), nothing, {},
         "ok   NUMBERS.CTL: missing: a symbolic link to /nonexistent/NUMBERS.CTL, which names nothing (no bad-number "
         "list: the check screen shows N/A...)",
         0, 0},
        {"read-only node directory", nothing, [](const temp_dir& d) { ::chmod(d.path.c_str(), 0555); }, {},
         "FAIL node directory: {dir}: not writable by this user (VELMODE writes VELMODE.TMP here, the door IN-USE.TMP "
         "and the files it creates)",
         1, -1},
        {"no ./VELMORAN", removed("VELMORAN"), nothing, {},
         "FAIL VELMORAN: no ./VELMORAN that this user can run here (VELMODE starts it from the current directory: copy "
         "or link it)"},
        {"a directory in place of VELMODE.TMP", [](const temp_dir& d) { ::mkdir(d.file("VELMODE.TMP").c_str(), 0755); },
         nothing, {}, "FAIL VELMODE.TMP: a directory, which VELMODE cannot replace with the mode file"},
        {"unknown drop file", written("CALLER.TXT", crlf({"x"})), nothing, {},
         "FAIL drop file {dir}/CALLER.TXT: it is of no kind the door knows by its name", 1, 1, "CALLER.TXT"},
        {"missing serial device", nothing, nothing, {{"VELMORAN_LINE", "/dev/velmoran-no-such-line"}},
         "FAIL caller line: /dev/velmoran-no-such-line (VELMORAN_LINE): no such device (the door stops at once)"},
        {"a listening port out of range", nothing, nothing, {{"VELMORAN_LINE", "listen:127.0.0.1:99999"}},
         "FAIL caller line: listen:127.0.0.1:99999 (VELMORAN_LINE): cannot listen on 127.0.0.1:99999: the port must "
         "be a number from 1 to 65535 (the door stops at once)"},
        {"an unknown character set", nothing, nothing, {{"VELMORAN_CHARSET", "latin1"}},
         "FAIL VELMORAN_CHARSET: unknown character set \"latin1\" (use cp437 or utf-8) (the door stops at once)"},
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
        {"no colours", removed("COLOURS.CFG"), nothing, {},
         "ok   COLOURS.CFG: missing: the door writes the default colours", 0, 0},
        {"a lower-case settings file",
         [](const temp_dir& d) { ::rename(d.file("VELMORAN.CFG").c_str(), d.file("velmoran.cfg").c_str()); }, nothing,
         {}, "ok   velmoran.cfg: 27 lines", 0, 0},
    };
  }();
  return nodes;
}

// The parameter is an index into broken_nodes(), so each row runs as a test of its own with its
// own directory and can be run or fail alone.
class BrokenNode : public ::testing::TestWithParam<std::size_t> {};

// The check names what is wrong, leaves the node as it was, and its verdict
// is the door's: a real check run as the same user, started by VELMODE as
// the BBS starts it, screens the caller exactly when the check ends with
// status 0.
TEST_P(BrokenNode, IsNamedLeftAsItWasAndJudgedAsTheDoorRuns) {
  const broken_node& node = broken_nodes()[GetParam()];
  SCOPED_TRACE(node.name);
  temp_dir dir;
  write_sound_node(dir);
  // Done before the row's own step, so a row that writes one of these files itself has the last
  // word. A voice number of two digits is too short to pass.
  if (node.door == door_run::failing_caller) {
    test::caller_fixture short_number;
    short_number.voice = "12";
    dir.write("DOOR.SYS", test::door_sys_text(short_number));
    // No message to the sysop: nobody answers its question.
    dir.write("VELMORAN.CFG", crlf(test::settings_with({{15, "N"}})));
    ::chmod(dir.file("VELMORAN.CFG").c_str(), 0600);
  }
  // The order matters: files are made as root, then handed to nobody, and only then come the modes
  // and owners that have to stay.
  node.before_handing_over(dir);
  test::give_to_nobody(dir);
  node.after_handing_over(dir);
  std::map<std::string, std::string> env;
  for (const auto& [name, value] : node.env) env[name] = in_dir(value, dir.path);
  // Taken after the last change the test makes, so a difference found later comes from the check.
  const auto before = snapshot(dir);
  const check_result run = run_check(dir, {dir.file(node.drop_file)}, env);
  const std::string line = in_dir(node.line, dir.path);
  EXPECT_EQ(run.status, node.status) << run.out;
  EXPECT_NE(run.out.find("\n" + line), std::string::npos) << line << "\n" << run.out;
  // The row with the read-only directory gives -1, since one such directory can spoil several of
  // the files the check looks at; its line and status are still tested.
  if (node.failures >= 0) {
    EXPECT_EQ(count_of(run.out, "\nFAIL "), static_cast<std::size_t>(node.failures)) << run.out;
  }
  // A status of 0 ends in " proceed." and a failure in " above."; a verdict that counts warnings
  // ends in "warning)." or "warnings)." and is accepted for either.
  EXPECT_TRUE(run.out.ends_with(node.status == 0 ? " proceed.\n" : " above.\n") || run.out.ends_with(" warning).\n") ||
              run.out.ends_with(" warnings).\n"))
      << run.out;
  // This comparison has to stand before the real run below, which writes its log and the database
  // into the same directory.
  EXPECT_EQ(snapshot(dir), before) << "the check changed the node";
  // At the console the door opens a dialogue instead of screening anyone, so there is no verdict
  // to compare and nobody to answer the questions.
  if (node.door == door_run::not_run) return;

  // The second half runs the door itself with the same drop file, variables and user as the check
  // had, so a different outcome can only come from the check's judgement.
  run_options options;
  options.args = {"CHECK", dir.file(node.drop_file)};
  options.env = env;
  options.unprivileged = true;
  door_process velmode(VEL_VELMODE, dir, options);
  const std::optional<int> door_status = velmode.wait_exit();
  // An assertion that ends the test, because the status is dereferenced below and an empty one has
  // no value to read.
  ASSERT_TRUE(door_status) << velmode.local_output();
  // 0: screened and back to the BBS; 2: screened, failed, hung up.
  const int screened = node.door == door_run::failing_caller ? 2 : 0;
  // When the check said yes, only the one status that fits the caller will do. When it said no,
  // the run may stop in several ways, told apart below.
  if (node.status == 0) {
    EXPECT_EQ(*door_status, screened) << velmode.local_output();
  } else {
    // A failed caller is hung up even when a report file then fails: the
    // run still stops on the set-up fault, and says it.
    const bool stopped = *door_status == 1 || *door_status == 3 ||
                         (*door_status == 2 && node.door == door_run::failing_caller &&
                          velmode.error_output().find("VELMORAN: ") != std::string::npos);
    // For a failing caller 2 is also the ordinary ending, so it counts as a stop only when the
    // door wrote its "VELMORAN: " line to stderr as well.
    EXPECT_TRUE(stopped) << "the check said the run would not proceed, yet it ended with " << *door_status << "\n"
                         << velmode.local_output();
  }
}

// GoogleTest takes only letters, digits and underscores in these names and wants each one once.
// The index in front keeps them apart, and "no ./VELMORAN" becomes "no___VELMORAN" behind it.
std::string node_name(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name;
  for (char ch : std::string(broken_nodes()[info.param].name)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return std::to_string(info.param) + "_" + name;
}

// The range leaves out its end, so it runs from 0 to size() - 1 and takes in a new row without a
// change here.
INSTANTIATE_TEST_SUITE_P(Table, BrokenNode, ::testing::Range<std::size_t>(0, broken_nodes().size()), node_name);

// A lock a running door holds is named as such; the check takes no lock
// itself, so the holder keeps it undisturbed.
TEST(SetupCheck, ALiveNodesLockIsNamedAndLeftHeld) {
  temp_dir dir;
  write_sound_node(dir);
  test::give_to_nobody(dir);
  // Held until the test ends. A lock file with the same bytes that nobody holds is reported as
  // "ok" in the table above, so the warning depends on the live holder and not on the text.
  test::held_lock other_node(dir, "7\r\n");
  const check_result run = run_check(dir, {dir.file("DOOR.SYS")});
  // A held lock is a warning: a check run would wait for it, so the status stays 0.
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("\nwarn IN-USE.TMP: held by a running door of node \"7\": a check run waits for it"),
            std::string::npos)
      << run.out;
  // Asked while other_node is still in scope; after that the lock would be let go and the answer
  // would say nothing about the check.
  EXPECT_EQ(test::node_lock_state(dir), test::lock_state::held);
}

}  // namespace
}  // namespace vel
