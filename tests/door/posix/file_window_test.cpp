// File windows: the file's bytes in place, and a file cut short under the
// window read as zeros, noted, instead of the SIGBUS that ends a process.
#include "door/posix/file_window.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace vel {
namespace {

TEST(FileWindow, HoldsTheFilesBytesAndSurvivesTheFileCutShortUnderIt) {
  test::temp_dir dir;
  const long page = ::sysconf(_SC_PAGESIZE);
  std::string bytes;
  for (long i = 0; i < 4 * page; ++i) bytes += static_cast<char>('a' + i % 26);
  dir.write("F", bytes);
  const int fd = ::open(dir.file("F").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  file_window window(static_cast<std::size_t>(8 * page));
  ASSERT_TRUE(window.map(fd, 0, bytes.size()));
  EXPECT_EQ(std::string(window.data(), bytes.size()), bytes);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(window.data()) % static_cast<std::uintptr_t>(8 * page), 0u);
  EXPECT_FALSE(window.cut_short());

  // Another process cuts the file to 100 bytes: the pages it no longer
  // reaches read as zeros.
  ASSERT_EQ(::ftruncate(fd, 100), 0);
  EXPECT_EQ(window.data()[3 * page + 5], 0);
  EXPECT_EQ(window.data()[50], bytes[50]);
  EXPECT_TRUE(window.cut_short());

  // A window past the end is refused (where the system fills page tables
  // on request; qemu-user does not), or reads as cut short; one within the
  // file maps again.
  if (window.map(fd, static_cast<std::uint64_t>(8 * page), static_cast<std::size_t>(page))) {
    EXPECT_EQ(window.data()[0], 0);
    EXPECT_TRUE(window.cut_short());
  }
  ASSERT_TRUE(window.map(fd, 0, 100));
  EXPECT_FALSE(window.cut_short());
  EXPECT_EQ(std::string(window.data(), 100), bytes.substr(0, 100));
  ::close(fd);
}

// A SIGBUS that is not the window's still ends the process as it would
// have without the window.
TEST(FileWindow, AnotherBusErrorStillEndsTheProcess) {
  test::temp_dir dir;
  dir.write("F", std::string(100, 'x'));
  const int fd = ::open(dir.file("F").c_str(), O_RDONLY);
  file_window window(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
  ASSERT_TRUE(window.map(fd, 0, 100));
  // Killed by it, or ended by the handler there was before (a sanitizer's).
  const auto ended = [](int status) {
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
  };
  EXPECT_EXIT(::raise(SIGBUS), ended, "");
  ::close(fd);
}

}  // namespace
}  // namespace vel
