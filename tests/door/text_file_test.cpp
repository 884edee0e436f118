// DOS text files: line ends, ^Z, long lines, one-write appends that always
// start a line of their own and land whole or not at all, files refused
// when they are not regular, atomic replacement keeping the mode, leftover
// temporaries, and the case-insensitive lookup.
#include "door/text_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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

TEST(DosTextReader, LineEndsAndEndOfFile) {
  struct row { std::string bytes; std::vector<std::string> lines; };
  const row rows[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\nb\x1a" "c\r\n", {"a", "b"}},
      {"\x1a" "a\r\n", {}},
      {"", {}},
      {std::string("\xfe\x82\x00x\r\n", 6), {std::string("\xfe\x82\x00x", 4)}},
  };
  for (const auto& r : rows) {
    temp_dir dir;
    dir.write("F", r.bytes);
    EXPECT_EQ(read_dos_lines(dir.file("F")), r.lines) << r.bytes;
  }
}

TEST(DosTextReader, CrLfSplitAcrossBlocksIsOneLineEnd) {
  temp_dir dir;
  // The CR is the last byte of the first block the reader takes in.
  std::string filler;
  for (int i = 0; i < 2621; ++i) filler += std::string(99, 'y') + "\n";
  std::string last(256 * 1024 - 1 - filler.size(), 'x');
  dir.write("F", filler + last + "\r\nnext\r\n");
  auto lines = read_dos_lines(dir.file("F"));
  ASSERT_EQ(lines.size(), 2623u);
  EXPECT_EQ(lines[2621], last);
  EXPECT_EQ(lines[2622], "next");
}

TEST(DosTextReader, OverlongLinesAreCut) {
  temp_dir dir;
  std::string huge(1024 * 1024, 'y');
  dir.write("F", huge + "\r\nshort\r\n");
  auto lines = read_dos_lines(dir.file("F"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), dos_text_reader::max_line_length);
  EXPECT_EQ(lines[1], "short");
}

TEST(DosTextReader, MissingFileIsARunTimeError) {
  temp_dir dir;
  EXPECT_THROW(read_dos_lines(dir.file("NONE")), run_time_error);
  EXPECT_THROW(read_dos_lines(dir.path), run_time_error);
}

TEST(DosTextReader, ByteLimitEndsTheFileThere) {
  temp_dir dir;
  dir.write("F", "one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(read_dos_lines(dir.file("F"), read_options{.byte_limit = 7}), (std::vector<std::string>{"one", "tw"}));
  EXPECT_EQ(read_dos_lines(dir.file("F"), read_options{.shared_lock = true}),
            (std::vector<std::string>{"one", "two", "three"}));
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

TEST(TextFile, OnlyRegularFilesAreOpened) {
  temp_dir dir;
  dir.write("REAL", "real\r\n");
  test::make_fifo(dir.file("FIFO"));
  ::mkdir(dir.file("DIR").c_str(), 0755);
  test::make_symlink(dir.file("REAL"), dir.file("LINK"));
  test::make_symlink("/dev/zero", dir.file("DEVICE"));
  // Reading follows a link the sysop made to a regular file; nothing
  // blocks on the FIFO or reads the device.
  EXPECT_EQ(read_dos_lines(dir.file("LINK")), std::vector<std::string>{"real"});
  for (const char* name : {"FIFO", "DIR", "DEVICE"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(read_dos_lines(dir.file(name)), run_time_error);
    EXPECT_THROW(present_unless_empty(dir.file(name)), run_time_error);
  }
  // Writing goes through no link at all.
  for (const char* name : {"FIFO", "DIR", "DEVICE", "LINK"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(append_lines(dir.file(name), {"x"}, file_access::everyone), run_time_error);
  }
  EXPECT_EQ(dir.read("REAL"), "real\r\n");
  try {
    read_dos_lines(dir.file("FIFO"));
  } catch (const run_time_error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot open " + dir.file("FIFO") + ": not a regular file");
  }
}

TEST(TextFile, PresenceTestDeletesOnlyAnEmptyFile) {
  temp_dir dir;
  dir.write("EMPTY", "");
  dir.write("FULL", "x");
  EXPECT_FALSE(present_unless_empty(dir.file("EMPTY")));
  EXPECT_FALSE(dir.exists("EMPTY"));
  EXPECT_TRUE(present_unless_empty(dir.file("FULL")));
  EXPECT_FALSE(present_unless_empty(dir.file("MISSING")));
  EXPECT_FALSE(dir.exists("MISSING"));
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

TEST(TextFile, ReplaceKeepsTheOldFileWhenItCannotWrite) {
  temp_dir dir;
  ::mkdir(dir.file("ro").c_str(), 0755);
  std::string path = dir.file("ro/LAMERS.CTL");
  replace_file(path, "OLD\r\n", file_access::owner_only);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  if (::geteuid() != 0) {  // root writes into read-only directories anyway
    ::chmod(dir.file("ro").c_str(), 0555);
    EXPECT_THROW(replace_file(path, "NEW\r\n"), run_time_error);
    ::chmod(dir.file("ro").c_str(), 0755);
    EXPECT_EQ(dir.read("ro/LAMERS.CTL"), "OLD\r\n");
  }
  replace_file(path, "NEW\r\n");
  EXPECT_EQ(dir.read("ro/LAMERS.CTL"), "NEW\r\n");
}

TEST(TextFile, ReplaceKeepsTheModeTheSysopGaveTheFile) {
  temp_dir dir;
  const std::string path = dir.file("VELMORAN.CFG");
  replace_file(path, "SECRET\r\n", file_access::owner_only);
  EXPECT_EQ(test::file_mode(path), 0600u);
  ::chmod(path.c_str(), 0640);
  replace_file(path, "OTHER\r\n", file_access::owner_only);
  EXPECT_EQ(test::file_mode(path), 0640u);
  // A link in the file's place is replaced, never written through.
  dir.write("TARGET", "target\r\n");
  test::make_symlink(dir.file("TARGET"), path);
  replace_file(path, "NEW\r\n", file_access::owner_only);
  EXPECT_EQ(dir.read("TARGET"), "target\r\n");
  EXPECT_EQ(test::file_mode(path), 0600u);
}

TEST(TextFile, LeftoverTemporariesOfKilledProcessesAreRemovedLiveOnesKept) {
  temp_dir dir;
  const std::string path = dir.file("VELMORAN.CFG");
  dir.write("VELMORAN.CFG.tmp-AbC123", "left by a killed run");
  dir.write("VELMORAN.CFG.tmp-Live99", "being written");
  dir.write("VELMORAN.CFG.new-999999999", "an older name, process gone");
  const std::string own = "VELMORAN.CFG.new-" + std::to_string(::getpid());
  dir.write(own, "an older name, process alive");
  dir.write("VELMORAN.CFG.tmp-toolong1", "not a temporary name");
  // One another node is making this moment: created without permissions,
  // not yet locked.
  dir.write("VELMORAN.CFG.tmp-Made00", "");
  ::chmod(dir.file("VELMORAN.CFG.tmp-Made00").c_str(), 0);
  test::held_flock live(dir.file("VELMORAN.CFG.tmp-Live99"));
  replace_file(path, "NEW\r\n");
  EXPECT_TRUE(dir.exists("VELMORAN.CFG.tmp-Made00"));
  EXPECT_FALSE(dir.exists("VELMORAN.CFG.tmp-AbC123"));
  EXPECT_FALSE(dir.exists("VELMORAN.CFG.new-999999999"));
  EXPECT_TRUE(dir.exists("VELMORAN.CFG.tmp-Live99"));
  EXPECT_TRUE(dir.exists(own));
  EXPECT_TRUE(dir.exists("VELMORAN.CFG.tmp-toolong1"));
}

TEST(TextFile, FindsDosNamesWhateverTheirCase) {
  temp_dir dir;
  dir.write("door.sys", "x");
  dir.write("VELMORAN.ANS", "x");
  EXPECT_EQ(find_dos_file(dir.file("DOOR.SYS")), dir.file("door.sys"));
  EXPECT_EQ(find_dos_file(dir.file("velmoran.ans")), dir.file("VELMORAN.ANS"));
  EXPECT_EQ(find_dos_file(dir.file("MISSING")), dir.file("MISSING"));
}

}  // namespace
}  // namespace vel
