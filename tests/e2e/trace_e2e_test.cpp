// The maintainer's trace (VELMORAN_TRACE) through the real door: a traced
// check run as nobody, paths the door must not or cannot write the trace
// to, a trace that fills up mid-run, and a run with the trace off, which
// opens nothing more than a traced run less its trace.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/regex.h"
#include "support/test_support.h"
#include "support/trace_support.h"

namespace vel {
namespace {

using test::count_of;
using test::crlf;
using test::door_process;
using test::run_options;
using test::temp_dir;

// Builds the options the tests here start from: the mode goes in options.mode, not as an argument,
// and the drop file is the sole argument. A test adds its own trace path, user or size limit to
// the returned copy.
run_options check_run(const temp_dir& dir) {
  run_options options;
  options.mode = "CHECK";
  options.args = {dir.file("DOOR.SYS")};
  return options;
}

// A node where John Smith's voice number is Bob Brown's: he fails as a
// duplicate, declines to leave a message and is hung up on.
void write_duplicate_node(const temp_dir& dir) {
  test::write_check_node(dir);
  dir.write("USERINFO.DAT",
            crlf({"USERINFO.DAT File", "00000", "00000", "00000", "Bob", "Brown", "98765432", "91234567"}));
}

// Splits at line feeds, so a carriage return would stay in its line. A final line feed adds no
// empty line: "a\nb\n" gives two lines, and an empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& topic, const std::string& text) {
  // Pads the topic to the trace's eight-character column: "key" gets five spaces, "start" three.
  // The topic may not be longer than eight characters, because the subtraction is unsigned.
  // Matching the line's end ignores the time and process in front, yet requires the event's text
  // to be complete.
  const std::string wanted = topic + std::string(8 - topic.size(), ' ') + text;
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.ends_with(wanted); });
}

// The log's entries without their time of day, which differs between runs.
std::vector<std::string> log_entries(const temp_dir& dir) {
  // Just the time of day is masked; the date and the rest of an entry stay and are compared
  // between runs.
  static const std::regex time_of_day("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]");
  std::vector<std::string> entries;
  for (const std::string& line : test::dos_lines(dir.read("VELMORAN.LOG")))
    entries.push_back(std::regex_replace(line, time_of_day, "hh:mm:ss"));
  return entries;
}

// What one run leaves behind for comparison with another. It is copied out of the process and its
// directory, so a baseline can be held against later runs in other directories. The status is
// empty for a door that was killed instead of exiting.
struct run_result {
  std::optional<int> status;
  std::string caller_bytes;
  std::vector<std::string> log;
  std::string errors;
};

// The duplicate's run: he answers N at the message prompt.
run_result run_duplicate(const temp_dir& dir, const run_options& options) {
  door_process door(VEL_VELMORAN, dir, options);
  // EXPECT and not ASSERT, since a fatal assertion can be used only in a function returning void.
  // If the prompt never comes, the failure is recorded and the run is still waited for.
  EXPECT_TRUE(door.wait_for("Leave A Message To The Sysop")) << door.output();
  door.send("N");
  run_result result;
  // The wait comes before the output, log and errors are read: until the door has ended, these
  // could still be growing.
  result.status = door.wait_exit(60);
  result.caller_bytes = door.output();
  result.log = log_entries(dir);
  result.errors = door.error_output();
  return result;
}

TEST(Trace, ACheckRunAsNobodyIsTracedInAFileOnlyHeMayRead) {
  if (!test::running_as_root()) GTEST_SKIP() << "needs root to run as nobody";
  temp_dir dir;
  write_duplicate_node(dir);
  // Handed over after the node's files are written by root, so that the door, running as nobody,
  // can work in the directory and create its trace there.
  test::give_to_nobody(dir);
  run_options options = check_run(dir);
  options.unprivileged = true;
  options.env["VELMORAN_TRACE"] = dir.file("velmoran.trace");
  const run_result run = run_duplicate(dir, options);
  EXPECT_EQ(run.status, 2) << run.errors;
  // A refused or stopped trace is reported on stderr with the word "trace", so its absence means
  // that the door had no complaint about the file.
  EXPECT_EQ(run.errors.find("trace"), std::string::npos) << run.errors;

  struct stat info {};
  // lstat does not follow a symbolic link, so the checks below are about the path itself: a
  // regular file, with owner read and write and no other permission, belonging to nobody.
  ASSERT_EQ(::lstat(dir.file("velmoran.trace").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_uid, test::nobody_uid());

  const std::string trace = dir.read("velmoran.trace");
  const std::vector<std::string> lines = lines_of(trace);
  // Fatal because lines.front() below is undefined on an empty vector.
  ASSERT_FALSE(lines.empty());
  // Every line: seconds since the start, the process, the topic, the event.
  static const std::regex line_form(" *[0-9]+\\.[0-9]{6} [0-9]+ (start  |line   |console|key    |step   |file   |lock   |end    ) .+");
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, line_form)) << line;
  static const std::regex first_line(".* start   VELMORAN [0-9.]+, wall time [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} [-+][0-9]{4}, in .*");
  EXPECT_TRUE(std::regex_match(lines.front(), first_line)) << lines.front();
  // The exit line has to be the very last text in the file: an event traced after it, or a missing
  // final line feed, fails here.
  EXPECT_TRUE(trace.ends_with("exit status 2: the program's end\n")) << trace;

  // These are looked for anywhere in the text, so more may follow them on their line; the events
  // in the next list must run to the line's end.
  for (const char* event : {"chosen: fd:3 (VELMORAN_LINE), Socket", "none: headless, nothing drawn"})
    EXPECT_NE(trace.find(event), std::string::npos) << event << "\n" << trace;
  // Checks that the events are present, not their order. Several belong together: the lock file is
  // placed and later let go, and "caller N" is the key that run_duplicate sends at the message
  // prompt.
  for (const auto& [topic, text] : std::vector<std::pair<std::string, std::string>>{
           {"start", "settings: loaded"},
           {"start", "mode CHECK from VELMODE_MODE"},
           {"file", "examine VELMORAN.CFG: present"},
           {"file", "open to read VELMORAN.CFG: opened at its examination"},
           {"file", "examine AUTOPASS.CTL: absent"},
           {"step", "opening: go on"},
           {"step", "node lock: go on"},
           {"step", "duplicates: failed"},
           {"step", "ending: failed, sent away"},
           {"lock", "place lock file IN-USE.TMP: placed and held"},
           {"lock", "let go of lock file IN-USE.TMP: deleted, let go"},
           {"lock", "lock VELMORAN.LOG (exclusive): locked"},
           {"line", "hang-up"},
           {"key", "caller N"},
       })
    EXPECT_TRUE(has_line(lines, topic, text)) << topic << " " << text << "\n" << trace;
  // The byte count depends on the entry, so a pattern stands in for it. regex_match must cover the
  // whole line, which is why the leading .* is there to take the time and process.
  static const std::regex appended(".* file    append to VELMORAN.LOG: appended [0-9]+ bytes");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return std::regex_match(l, appended); }))
      << trace;
  // "created holding" asks for more than an append: the report file must not have existed before
  // this write.
  static const std::regex report(".* file    append to BADUSERS.ASC: created holding [0-9]+ bytes");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return std::regex_match(l, report); }))
      << trace;
  // VELMORAN.CFG holds the passwords: none of its values is traced.
  EXPECT_EQ(trace.find(test::default_password()), std::string::npos);
}

// One run without a trace sets the baseline, then the same call is repeated with a different
// obstacle at the trace path. Running as nobody matters: root could write in the directory that is
// meant to refuse the door.
TEST(Trace, APathTheTraceCannotGoToIsSaidOnceAndTheRunIsTheSame) {
  if (!test::running_as_root()) GTEST_SKIP() << "needs root to run as nobody";
  temp_dir baseline_dir;
  write_duplicate_node(baseline_dir);
  test::give_to_nobody(baseline_dir);
  run_options baseline_options = check_run(baseline_dir);
  baseline_options.unprivileged = true;
  const run_result baseline = run_duplicate(baseline_dir, baseline_options);
  // Fatal, because comparing later runs with a baseline that went wrong would prove nothing.
  ASSERT_EQ(baseline.status, 2);

  temp_dir elsewhere;  // root's own: nobody may write in it
  ::chmod(elsewhere.path.c_str(), 0755);
  // Mode 0666 below lets nobody write to this file, so a refusal has to come from the link or the
  // owner and not from the permission bits. Its text is compared after every row to show that it
  // was left alone.
  elsewhere.write("target", "untouched");
  ::chmod(elsewhere.file("target").c_str(), 0666);
  struct row {
    const char* what;
    // Plants what is in the trace's place in the node directory (given to
    // nobody); returns the path to trace to.
    std::function<std::string(const temp_dir& node)> plant;
    // Expected directly after "cannot open <path>: ". An empty reason, as for the FIFO, accepts
    // whatever explanation follows.
    const char* reason;
  };
  const std::vector<row> rows = {
      {"a directory",
       [](const temp_dir& node) {
         // A directory cannot be opened for writing, so the reason is the system's own error text.
         std::filesystem::create_directory(node.file("trace.d"));
         return node.file("trace.d");
       },
       "Is a directory"},
      {"a symbolic link to another user's file",
       [&](const temp_dir& node) {
         std::filesystem::create_symlink(elsewhere.file("target"), node.file("trace"));
         return node.file("trace");
       },
       "a symbolic link, which the door does not write through"},
      {"a symbolic link to nothing yet",
       [&](const temp_dir& node) {
         // The link's target does not exist. An open that followed the link and was allowed to
         // create would make it, which the check for made-through-link would catch.
         std::filesystem::create_symlink(node.file("made-through-link"), node.file("trace"));
         return node.file("trace");
       },
       "a symbolic link, which the door does not write through"},
      {"a FIFO",
       [](const temp_dir& node) {
         ::mkfifo(node.file("trace").c_str(), 0666);
         // Nothing reads from this FIFO. A plain blocking open for writing would wait for a
         // reader, and the door would never reach its prompt.
         return node.file("trace");
       },
       ""},
      {"a hard link to one of his files",
       [](const temp_dir& node) {
         // Under its second name this is still an ordinary file, so neither a link check nor a
         // file type check would stop the door. An append would land in COLOURS.CFG, whose
         // contents are compared below.
         std::filesystem::create_hard_link(node.file("COLOURS.CFG"), node.file("trace"));
         return node.file("trace");
       },
       "a file with more than one name (a hard link)"},
      {"a file another user planted", [&](const temp_dir&) { return elsewhere.file("target"); }, "a file of another user"},
      {"a directory he may not write in", [&](const temp_dir&) { return elsewhere.file("new.trace"); },
       "Permission denied"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    temp_dir dir;
    write_duplicate_node(dir);
    // Planted before give_to_nobody, so that it is already in the directory when that is handed
    // over. The last two rows plant nothing and return a path in the directory that stays root's.
    const std::string path = r.plant(dir);
    test::give_to_nobody(dir);
    run_options options = check_run(dir);
    options.unprivileged = true;
    options.env["VELMORAN_TRACE"] = path;
    const run_result run = run_duplicate(dir, options);
    EXPECT_EQ(run.status, baseline.status) << run.errors;
    EXPECT_EQ(run.caller_bytes, baseline.caller_bytes);
    EXPECT_EQ(run.log, baseline.log);
    // Exactly one message: a door that tried the path again at a later event would repeat it.
    EXPECT_EQ(count_of(run.errors, "no trace written"), 1u) << run.errors;
    EXPECT_NE(run.errors.find("cannot open " + path + ": " + r.reason), std::string::npos) << run.errors;
    // Nothing was written through what was planted.
    EXPECT_EQ(elsewhere.read("target"), "untouched");
    EXPECT_FALSE(dir.exists("made-through-link"));
    EXPECT_EQ(dir.read("COLOURS.CFG"), test::crlf(test::default_colour_file_lines()));
  }
  EXPECT_FALSE(elsewhere.exists("new.trace"));
}

TEST(Trace, ATraceThatFillsUpMidRunStopsAndTheDoorGoesOn) {
  // The file-size limit reaches the trace first: it is all but full when
  // the run starts, every file of the node stays far below it.
  constexpr long limit = 256 * 1024;
  temp_dir dir;
  write_duplicate_node(dir);
  // The limit is 262144 bytes and this fills 261745 of them, 261744 marks and a line feed. The 399
  // left are room for the run's first line but not for its whole trace.
  dir.write("velmoran.trace", std::string(limit - 400, '#') + "\n");
  run_options options = check_run(dir);
  options.file_size_limit = limit;
  options.env["VELMORAN_TRACE"] = dir.file("velmoran.trace");
  const run_result run = run_duplicate(dir, options);
  // Writing at the limit raises SIGXFSZ, whose default action ends the process. An ordinary exit
  // with the duplicate's usual status shows that the door outlived it.
  EXPECT_EQ(run.status, 2) << run.errors;
  EXPECT_EQ(count_of(run.errors, "the trace stopped"), 1u) << run.errors;
  EXPECT_NE(run.errors.find("File too large"), std::string::npos) << run.errors;
  // The log's closing entry comes after the trace has stopped, so the door's other files are still
  // being written.
  EXPECT_NE(test::last_log_line(dir).find("User Was Disconnected."), std::string::npos) << test::last_log_line(dir);
  // What was written before is kept, and the first line of this run is in.
  const std::string trace = dir.read("velmoran.trace");
  EXPECT_LE(trace.size(), static_cast<std::size_t>(limit));
  EXPECT_NE(trace.find(" start   VELMORAN "), std::string::npos);
}

TEST(Trace, AnExistingTraceOfHisOwnIsAppendedTo) {
  temp_dir dir;
  test::write_check_node(dir);
  run_options options = check_run(dir);
  options.env["VELMORAN_TRACE"] = "velmoran.trace";  // from the node directory
  // Ends in a line feed so that the first appended line starts on its own. The mode set below
  // differs from the 0600 of a trace the door creates, so a file that was replaced or had its mode
  // reset would show.
  dir.write("velmoran.trace", "an earlier line\n");
  ::chmod(dir.file("velmoran.trace").c_str(), 0640);
  // This caller passes the check, so there is no prompt to answer and the status is 0. The second
  // run finds the first one's lines in the file and has to add to them.
  for (int run = 0; run < 2; ++run) {
    door_process door(VEL_VELMORAN, dir, options);
    EXPECT_EQ(door.wait_exit(60), 0) << door.error_output();
  }
  const std::string trace = dir.read("velmoran.trace");
  EXPECT_TRUE(trace.starts_with("an earlier line\n"));
  EXPECT_EQ(count_of(trace, " start   VELMORAN "), 2u) << trace;
  EXPECT_EQ(count_of(trace, "exit status 0: the program's end"), 2u) << trace;
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("velmoran.trace").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);  // his file keeps its mode
}

// The files a run opened, as strace saw them: the node directory and the
// random part of a temporary's name left out.
std::vector<std::string> opened_files(const std::string& strace_output, const std::string& node) {
  // Captures the quoted path of an open call; for openat(AT_FDCWD, "/n/DOOR.SYS", O_RDONLY) that
  // is /n/DOOR.SYS. The call's result is not looked at, so failed attempts are listed too.
  static const std::regex open_call("(?:openat|open|creat)\\((?:AT_FDCWD, )?\"([^\"]*)\"");
  static const std::regex temporary("\\.tmp-[A-Za-z0-9]{6}$");
  std::vector<std::string> files;
  for (const std::string& line : lines_of(strace_output)) {
    std::smatch m;
    if (!std::regex_search(line, m, open_call)) continue;
    // Makes names comparable between runs in different directories: with node /n, the path
    // /n/A.tmp-a1B2c3 becomes NODE/A.tmp-XXXXXX.
    std::string file = std::regex_replace(m[1].str(), temporary, ".tmp-XXXXXX");
    if (file.starts_with(node)) file = "NODE" + file.substr(node.size());
    if (file.starts_with("/dev/shm/")) continue;  // libfaketime's, named by process
    files.push_back(file);
  }
  // Sorted, so the order of opening is not compared. Duplicates stay, so a file opened twice in
  // one run and once in the other still makes a difference.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Trace, OffTheRunOpensNothingMoreThanATracedRunLessItsTrace) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed (scripts/setup.sh)";
  struct traced_run {
    std::vector<std::string> opened;
    std::vector<std::string> names;  // what the node directory holds afterwards
  };
  // Holds the strace output and the trace, so that neither appears among the names found in the
  // node directory.
  temp_dir outside;
  const auto run = [&](const std::string& trace_path, const std::string& strace_file) {
    temp_dir dir;
    write_duplicate_node(dir);
    run_options options = check_run(dir);
    test::prepare_for_tracing(options);  // strace holds it with ptrace
    if (!trace_path.empty()) options.env["VELMORAN_TRACE"] = trace_path;
    // strace's own options come first, then the door and its arguments. -f follows child processes
    // as well, and -o keeps the calls out of stderr.
    std::vector<std::string> args = {"-f", "-qq", "-e", "trace=open,openat,creat", "-o", strace_file, VEL_VELMORAN};
    args.insert(args.end(), options.args.begin(), options.args.end());
    options.args = args;
    door_process door("/usr/bin/strace", dir, options);
    EXPECT_TRUE(door.wait_for("Leave A Message To The Sysop")) << door.output();
    door.send("N");
    // strace ends with the status of the program it ran, so this is the door's 2. Its output file
    // is complete once it has ended, and is read after that.
    EXPECT_EQ(door.wait_exit(60), 2) << door.error_output();
    std::ifstream in(strace_file);
    std::stringstream text;
    text << in.rdbuf();
    traced_run result{opened_files(text.str(), dir.path), {}};
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
      result.names.push_back(entry.path().filename().string());
    std::sort(result.names.begin(), result.names.end());
    return result;
  };
  const traced_run off = run("", outside.file("off.strace"));
  const traced_run on = run(outside.file("velmoran.trace"), outside.file("on.strace"));
  std::vector<std::string> on_less_trace;
  for (const std::string& file : on.opened)
    if (file != outside.file("velmoran.trace")) on_less_trace.push_back(file);
  // A difference of exactly one catches both a trace that was never opened and one reopened during
  // the run; the filter above would hide either.
  EXPECT_EQ(on.opened.size(), on_less_trace.size() + 1) << "the trace is opened once";
  EXPECT_EQ(off.opened, on_less_trace);
  // The node directory must also end up with the same file names, so tracing leaves nothing extra
  // beside the door's files.
  EXPECT_EQ(off.names, on.names);
  EXPECT_TRUE(outside.exists("velmoran.trace"));
}

}  // namespace
}  // namespace vel
