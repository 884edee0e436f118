// The one write loop: all of it to a file, as much as fits into a full
// non-blocking pipe, and a reader that has gone.
#include "door/posix/write_all.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "door/posix/unique_fd.h"

namespace vel {
namespace {

struct pipe_ends {
  unique_fd read_end, write_end;
  pipe_ends() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2");
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
  }
};

TEST(WriteAll, WritesAllOfItFromTheOffsetOn) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::string bytes(300000, 'x');
  std::size_t sent = 1000;
  EXPECT_EQ(write_from(::fileno(file), bytes, sent), write_outcome::all_written);
  EXPECT_EQ(sent, bytes.size());
  EXPECT_EQ(::lseek(::fileno(file), 0, SEEK_END), static_cast<off_t>(bytes.size() - 1000));
  std::fclose(file);
}

TEST(WriteAll, AFullPipeWouldBlockWithWhatFitTaken) {
  pipe_ends pipe;
  const int capacity = ::fcntl(pipe.write_end.get(), F_GETPIPE_SZ);
  const std::string bytes(static_cast<std::size_t>(capacity) * 2, 'y');
  std::size_t sent = 0;
  EXPECT_EQ(write_from(pipe.write_end.get(), bytes, sent), write_outcome::would_block);
  EXPECT_EQ(sent, static_cast<std::size_t>(capacity));
  // Room again: the rest goes on from where it stopped.
  std::string taken(static_cast<std::size_t>(capacity), '\0');
  ASSERT_EQ(::read(pipe.read_end.get(), taken.data(), taken.size()), capacity);
  EXPECT_EQ(write_from(pipe.write_end.get(), bytes, sent), write_outcome::all_written);
  EXPECT_EQ(sent, bytes.size());
}

TEST(WriteAll, AGoneReaderFailsWithTheReason) {
  std::signal(SIGPIPE, SIG_IGN);
  pipe_ends pipe;
  pipe.read_end.reset();
  std::size_t sent = 0;
  EXPECT_EQ(write_from(pipe.write_end.get(), "lost", sent), write_outcome::failed);
  EXPECT_EQ(errno, EPIPE);
  EXPECT_EQ(sent, 0u);
}

}  // namespace
}  // namespace vel
