// The trace file itself: its line form, what makes an event one line, an
// operation's outcome, and the places it refuses to be written to.
#include "door/posix/trace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vel {
namespace {

// Each line without its time ("seconds.microseconds") and process.
std::vector<std::string> events_of(const std::string& text) {
  std::vector<std::string> events;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // The time may be padded with blanks on the left. In "  12.345678 4711 key" the time starts at
    // 2, the process at 12 and the event at 17.
    const std::size_t time = line.find_first_not_of(' ');
    // When no blank is found, npos + 1 wraps round to 0, which the process > 0 test below catches.
    const std::size_t process = line.find(' ', time) + 1;
    const std::size_t event = line.find(' ', process) + 1;
    const std::string seconds = line.substr(time, process - 1 - time);
    // The time needs at least one digit, a point and six digits, hence 8 characters with the point
    // seventh from the end. The process must be digits only and not empty.
    const bool well_formed = time != std::string::npos && process > 0 && event > process + 1 &&
                             seconds.size() >= 8 && seconds[seconds.size() - 7] == '.' &&
                             seconds.find_first_not_of("0123456789.") == std::string::npos &&
                             line.substr(process, event - 1 - process).find_first_not_of("0123456789") == std::string::npos;
    // A bad line is kept as an event, so the count stays right and the failed comparison shows the
    // whole line.
    events.push_back(well_formed ? line.substr(event) : "malformed: " + line);
  }
  return events;
}

TEST(Trace, EventsAreOneLineEachAndOperationsEndWithTheirOutcome) {
  test::temp_dir dir;
  trace(trace_topic::step, "nothing is written before the trace starts");
  // An empty string means the trace has started; otherwise the result is the reason it could not.
  ASSERT_EQ(start_trace(dir.file("t"), "VELMORAN test"), "");
  EXPECT_TRUE(tracing());
  // The line end, the escape and the delete byte must come out as visible \x codes, or one event
  // could break into two lines.
  trace(trace_topic::key, "caller ", std::string("a\r\nb\x1b\x7f"), " ", -42, " ", 7u);
  trace(trace_topic::file, std::string(10000, 'x'));
  {
    // The line is written when the object goes out of scope. With no outcome given it ends in
    // "done".
    traced_operation plain(trace_topic::file, "open", "A.DAT");
  }
  {
    traced_operation counted(trace_topic::file, "append to", "B.DAT");
    counted.outcome("appended", 12, "bytes");
  }
  try {
    // Declared inside the try block, so it is destroyed while the exception is still on its way.
    // That makes its line say "failed", even though "locked" had already been set as the outcome.
    traced_operation failing(trace_topic::lock, "lock", "C.DAT");
    failing.outcome("locked");
    throw std::runtime_error("while locking");
  } catch (const std::runtime_error&) {
  }
  stop_trace();
  EXPECT_FALSE(tracing());
  trace(trace_topic::end, "nothing is written after it stops");

  const std::vector<std::string> events = events_of(dir.read("t"));
  // Six lines: the start, the key, the long one and three operations. The events traced before the
  // start and after the stop would raise the count. The test stops here on a mismatch because the
  // lines below index the vector.
  ASSERT_EQ(events.size(), 6u) << dir.read("t");
  EXPECT_TRUE(events[0].starts_with("start   VELMORAN test, wall time ")) << events[0];
  EXPECT_TRUE(events[0].ends_with(", in " + std::filesystem::current_path().string())) << events[0];
  EXPECT_EQ(events[1], "key     caller a\\x0D\\x0Ab\\x1B\\x7F -42 7");
  // Cut to the line's room: its 4352 bytes less the line end, the time and
  // the process.
  EXPECT_EQ(events[2].size(), 4352u - 2 - 15 - std::to_string(::getpid()).size());
  EXPECT_TRUE(events[2].ends_with("xxx...")) << events[2].substr(events[2].size() - 10);
  EXPECT_EQ(events[3], "file    open A.DAT: done");
  EXPECT_EQ(events[4], "file    append to B.DAT: appended 12 bytes");
  EXPECT_EQ(events[5], "lock    lock C.DAT: failed");

  struct stat info {};
  ASSERT_EQ(::stat(dir.file("t").c_str(), &info), 0);
  // The mask drops the file type bits. What remains lets only the owner read and write the trace.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Trace, RefusesWhatIsNotARegularFileOfOneNameAndNeverBlocks) {
  test::temp_dir dir;
  dir.write("file", "");
  std::filesystem::create_symlink(dir.file("file"), dir.file("link"));
  // The target does not exist. An open that follows the link and creates files would make it,
  // which the check for "nothing" at the end would show.
  std::filesystem::create_symlink(dir.file("nothing"), dir.file("dangling"));
  // From here on "file" itself has two names as well. Its content is reached through both the
  // symbolic and the hard link, so one look at it at the end covers both rows.
  std::filesystem::create_hard_link(dir.file("file"), dir.file("second name"));
  std::filesystem::create_directory(dir.file("dir"));
  // Opening a FIFO for writing normally waits for a reader. None ever comes here, so a blocking
  // open would hang the test.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  struct row {
    const char* name;
    const char* reason;
  } rows[] = {
      {"link", "a symbolic link, which the door does not write through"},
      {"dangling", "a symbolic link, which the door does not write through"},
      {"second name", "a file with more than one name (a hard link), which the door does not write through"},
      {"dir", "Is a directory"},
      {"fifo", "No such device or address"},  // opened without blocking, with no reader
      {"missing/t", "No such file or directory"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(start_trace(dir.file(r.name), "VELMORAN test"), r.reason);
    // A refused start leaves tracing off, so the next row begins from the same state.
    EXPECT_FALSE(tracing());
  }
  EXPECT_FALSE(dir.exists("nothing"));
  EXPECT_EQ(dir.read("file"), "");
}

}  // namespace
}  // namespace vel
