// Appends to shared DOS text files: one write that always starts a line of
// its own and lands whole or not at all, a file with text after its ^Z
// refused, new files created whole with their mode, and the wait for
// another node's lock.
#include "door/text_append.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "door/errors.h"
#include "door/text_file.h"
#include "door/whole_file.h"
#include "support/shared_files_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::temp_dir;

// Runs the body in a child process under a file-size limit (the full disk
// of a test), SIGXFSZ ignored as the door ignores it; true when the body
// threw run_time_error.
bool fails_under_size_limit(long limit, const std::function<void()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    ::setrlimit(RLIMIT_FSIZE, &r);
    try {
      body();
    } catch (const run_time_error&) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 3;
}

bool written_whole(int fd, std::string_view bytes) {
  return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}


TEST(TextFile, AppendsWholeLinesAndCreatesTheFile) {
  temp_dir dir;
  append_lines(dir.file("LOG"), {"one", "two"}, file_access::everyone);
  append_text(dir.file("LOG"), "three\r\n", file_access::everyone, true);
  EXPECT_EQ(dir.read("LOG"), "one\r\ntwo\r\nthree\r\n");
  EXPECT_THROW(append_text(dir.file("no/such/dir"), "x", file_access::everyone), run_time_error);
}

TEST(TextFile, AnAppendedLineIsAlwaysALineOfItsOwnWhereReadersSeeIt) {
  struct row {
    std::string existing;
    std::string expected;
  };
  const row rows[] = {
      {"A\r\n", "A\r\nNEW\r\n"},
      {"A", "A\r\nNEW\r\n"},              // a DOS editor's last line without an end
      {"A\r\n\x1a", "A\r\nNEW\r\n"},        // copied with a ^Z
      {"A\x1a\x1a\x1a", "A\r\nNEW\r\n"},      // both
      {"A\r\n\x1a\r\n", "A\r\nNEW\r\n"},    // a DOS file ending ^Z CR LF
      {"A\x1a \t\r\n\x1a\n  ", "A\r\nNEW\r\n"},  // blanks, line ends and ^Z after the mark
      {"A  \x1a\r\n", "A  \r\nNEW\r\n"},    // blanks before it are the line's
      {"A\n", "A\nNEW\r\n"},              // a lone LF or CR ends a line as it is
      {"A\r", "A\rNEW\r\n"},
      {"A\r\x1a", "A\rNEW\r\n"},
      {"\x1a", "NEW\r\n"},
      {"\x1a\r\n", "NEW\r\n"},
      {"", "NEW\r\n"},
      {std::string(700, '\x1a'), "NEW\r\n"},  // more than one block of them
      // The mark past the first block the append reads.
      {std::string(100000, 'y') + "\r\n\x1a\r\n", std::string(100000, 'y') + "\r\nNEW\r\n"},
      {std::string(65535, 'y') + "\x1a" + std::string(70000, ' '), std::string(65535, 'y') + "\r\nNEW\r\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE("\"" + r.existing.substr(0, 40) + "\"");
    temp_dir dir;
    dir.write("F", r.existing);
    append_lines(dir.file("F"), {"NEW"}, file_access::everyone);
    // Compared whole, shown cut: a failure shows no diff of 100 KB texts.
    const std::string now = dir.read("F");
    EXPECT_TRUE(now == r.expected) << "\"" << now.substr(0, 60) << "\"";
    const std::vector<std::string> lines = read_dos_lines(dir.file("F"));
    EXPECT_TRUE(!lines.empty() && lines.back() == "NEW") << "readers see the new line";
  }
}

// Text after the end-of-file mark that readers stop at (a line a Linux
// tool added after a DOS file's ^Z): the file is not appended to, and the
// message names the file and the mark's byte.
TEST(TextFile, AFileWithTextAfterItsEndOfFileMarkIsNotAppendedTo) {
  struct row {
    std::string existing;
    long long mark;
  };
  const row rows[] = {
      {"A\r\n\x1a" "ADDED\n", 3},
      {"A\x1a" "B", 1},
      {"\x1a\r\nADDED\r\n", 0},
      {"A\r\n\x1a\r\n\x1a \x01", 3},  // a control byte is text too
      {std::string(70000, 'y') + "\x1a" + std::string(70000, '\n') + "late", 70000},
  };
  for (const row& r : rows) {
    SCOPED_TRACE("\"" + r.existing.substr(0, 40) + "\"");
    temp_dir dir;
    dir.write("F", r.existing);
    try {
      append_lines(dir.file("F"), {"NEW"}, file_access::everyone);
      ADD_FAILURE() << "appended";
    } catch (const run_time_error& error) {
      EXPECT_EQ(std::string(error.what()), "cannot append to " + dir.file("F") +
                                               ": text follows the end-of-file mark (^Z) at byte " +
                                               std::to_string(r.mark) +
                                               ", where every reader stops (remove the mark, or the text after it)");
    }
    const std::string now = dir.read("F");
    EXPECT_TRUE(now == r.existing) << "changed: \"" << now.substr(0, 60) << "\"";
  }
}

// A file held open between appends (the log) is looked through only past
// what an earlier append saw, and still finds what another process added.
TEST(TextFile, AFileHeldOpenFindsAMarkAddedAfterItsLastAppend) {
  temp_dir dir;
  const std::string path = dir.file("LOG");
  open_append_file log;
  append_to_open_file(log, path, "one\r\n", file_access::everyone);
  append_to_open_file(log, path, "two\r\n", file_access::everyone);
  {
    unique_fd other(::open(path.c_str(), O_WRONLY | O_APPEND));
    ASSERT_TRUE(written_whole(other.get(), "other\x1a\r\n"));
  }
  append_to_open_file(log, path, "three\r\n", file_access::everyone);
  EXPECT_EQ(dir.read("LOG"), "one\r\ntwo\r\nother\r\nthree\r\n");
  {
    unique_fd other(::open(path.c_str(), O_WRONLY | O_APPEND));
    ASSERT_TRUE(written_whole(other.get(), "\x1atext\r\n"));
  }
  EXPECT_THROW(append_to_open_file(log, path, "four\r\n", file_access::everyone), run_time_error);
  EXPECT_EQ(dir.read("LOG"), "one\r\ntwo\r\nother\r\nthree\r\n\x1atext\r\n");
}

TEST(TextFile, NewFilesAreCreatedWholeWithTheModeOfTheirKind) {
  temp_dir dir;
  const mode_t old_umask = ::umask(022);
  append_lines(dir.file("USERINFO.DAT"), {"a"}, file_access::owner_only);
  append_lines(dir.file("LAMERS.CTL"), {"b"}, file_access::everyone);
  EXPECT_TRUE(create_text_file(dir.file("NEW.CTL"), "c\r\n", file_access::owner_only));
  EXPECT_FALSE(create_text_file(dir.file("NEW.CTL"), "d\r\n", file_access::everyone));
  ::umask(old_umask);
  EXPECT_EQ(test::file_mode(dir.file("USERINFO.DAT")), 0600u);
  EXPECT_EQ(test::file_mode(dir.file("LAMERS.CTL")), 0644u);
  EXPECT_EQ(test::file_mode(dir.file("NEW.CTL")), 0600u);
  EXPECT_EQ(dir.read("NEW.CTL"), "c\r\n");
  // An append never changes the mode the sysop gave a file.
  ::chmod(dir.file("USERINFO.DAT").c_str(), 0640);
  append_lines(dir.file("USERINFO.DAT"), {"e"}, file_access::owner_only);
  EXPECT_EQ(test::file_mode(dir.file("USERINFO.DAT")), 0640u);
  // Nothing is left beside them.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) ++entries;
  EXPECT_EQ(entries, 3u);
}

TEST(TextFile, AnAppendThatCannotLandWholeLeavesTheFileAsItWas) {
  for (const std::string& existing : {std::string("OLD\r\n"), std::string("OLD"), std::string("OLD\r\n\x1a"),
                                      std::string("OLD\x1a\r\n \x1a\r\n")}) {
    temp_dir dir;
    dir.write("F", existing);
    const std::string path = dir.file("F");
    // Room for part of the line only.
    EXPECT_TRUE(fails_under_size_limit(static_cast<long>(existing.size()) + 4,
                                       [&] { append_lines(path, {"A LONG NEW LINE"}, file_access::everyone); }));
    EXPECT_EQ(dir.read("F"), existing);
    // No room at all.
    EXPECT_TRUE(fails_under_size_limit(static_cast<long>(existing.size()),
                                       [&] { append_lines(path, {"A LONG NEW LINE"}, file_access::everyone); }));
    EXPECT_EQ(dir.read("F"), existing);
  }
  temp_dir dir;
  EXPECT_TRUE(fails_under_size_limit(3, [&] { append_lines(dir.file("NEW"), {"A LONG NEW LINE"}, file_access::everyone); }));
  EXPECT_FALSE(dir.exists("NEW")) << "a file that could not be created whole is not there at all";
}

// Another node holds the file while it replaces it: the append waits for
// the lock, then goes to the file the path names now, not the old one.
TEST(TextFile, AnAppendWaitsForTheLockAndFollowsAReplacedFile) {
  temp_dir dir;
  dir.write("LAMERS.CTL", "OLD\r\n");
  auto other_node = std::make_unique<test::held_flock>(dir.file("LAMERS.CTL"));
  std::thread appender([&] { append_lines(dir.file("LAMERS.CTL"), {"ADDED"}, file_access::everyone); });
  ASSERT_TRUE(test::wait_for_lock_waiter(static_cast<int>(::getpid()), dir.file("LAMERS.CTL")));
  dir.write("LAMERS.NEW", "REWRITTEN\r\n");
  ASSERT_EQ(::rename(dir.file("LAMERS.NEW").c_str(), dir.file("LAMERS.CTL").c_str()), 0);
  other_node.reset();
  appender.join();
  EXPECT_EQ(dir.read("LAMERS.CTL"), "REWRITTEN\r\nADDED\r\n");
}

}  // namespace
}  // namespace vel
