// IN-USE.TMP: taking a free lock, taking over this node's own, and leaving
// another node's alone.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "app/check/node_lock.h"
#include "support/test_support.h"

namespace vel {
namespace {

TEST(NodeLock, FreeOwnAndOtherLocks) {
  struct row {
    const char* existing;  // nullptr: no lock file
    const char* node;
    node_lock_result result;
    bool found;            // the found hook ran (the log entry)
    const char* after;     // the lock file afterwards
  };
  const row rows[] = {
      {nullptr, "3", node_lock_result::taken, false, "3\r\n"},
      {nullptr, " 2", node_lock_result::taken, false, "2\r\n"},       // leading spaces dropped
      {"2\r\n", " 2", node_lock_result::taken_over, true, "2\r\n"},   // a lock of this node's own
      {"  7\r\n", "7", node_lock_result::taken_over, true, "7\r\n"},
      {"7\r\n", "3", node_lock_result::busy, true, "7\r\n"},          // another node's: untouched
      {"\r\n", "3", node_lock_result::busy, true, "\r\n"},            // an empty line is another node's
      {"\r\n", "", node_lock_result::taken_over, true, "\r\n"},       // unless this node has no number
      {"\x1a", "3", node_lock_result::taken_over, true, "3\r\n"},     // a file without a line
      {"31\r\n", "3", node_lock_result::busy, true, "31\r\n"},
      {"", "3", node_lock_result::taken_over, false, "3\r\n"},      // an empty file names nobody
  };
  for (const row& r : rows) {
    test::temp_dir dir;
    if (r.existing) dir.write("IN-USE.TMP", r.existing);
    bool found = false;
    EXPECT_EQ(take_node_lock(dir.file("IN-USE.TMP"), r.node, [&] { found = true; }), r.result)
        << "existing " << (r.existing ? r.existing : "none") << " node " << r.node;
    EXPECT_EQ(found, r.found) << r.node;
    EXPECT_EQ(dir.read("IN-USE.TMP"), r.after) << r.node;
  }
}

TEST(NodeLock, LockInAnotherLetterCaseIsFound) {
  test::temp_dir dir;
  dir.write("in-use.tmp", "9\r\n");
  EXPECT_EQ(take_node_lock(dir.file("IN-USE.TMP"), "3", nullptr), node_lock_result::busy);
  EXPECT_FALSE(dir.exists("IN-USE.TMP"));
  EXPECT_EQ(take_node_lock(dir.file("IN-USE.TMP"), "9", nullptr), node_lock_result::taken_over);
  EXPECT_EQ(dir.read("in-use.tmp"), "9\r\n");
}

// Many nodes racing for a free lock: exactly one takes it, the file names
// that one, and nobody ever finds it empty or half-written.
TEST(NodeLock, RacingNodesNeverBothTakeIt) {
  for (int round = 0; round < 20; ++round) {
    test::temp_dir dir;
    const std::string path = dir.file("IN-USE.TMP");
    constexpr int nodes = 8;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t children[nodes];
    for (int n = 0; n < nodes; ++n) {
      children[n] = ::fork();
      ASSERT_GE(children[n], 0);
      if (children[n] == 0) {
        ::close(ready[1]);
        char go;
        if (::read(ready[0], &go, 1) != 0) ::_exit(3);  // end of file is the start
        node_lock_result result = node_lock_result::busy;
        try {
          result = take_node_lock(path, std::to_string(n + 1), nullptr);
        } catch (...) {
          ::_exit(4);
        }
        ::_exit(result == node_lock_result::busy ? 0 : 10 + n);
      }
    }
    ::close(ready[0]);
    ::close(ready[1]);  // end of file starts them all at once
    int takers = 0, taker = -1;
    for (int n = 0; n < nodes; ++n) {
      int status = 0;
      ASSERT_EQ(::waitpid(children[n], &status, 0), children[n]);
      ASSERT_TRUE(WIFEXITED(status));
      const int code = WEXITSTATUS(status);
      ASSERT_TRUE(code == 0 || code >= 10) << "child failed with " << code;
      if (code >= 10) {
        ++takers;
        taker = code - 10;
      }
    }
    ASSERT_EQ(takers, 1) << "round " << round;
    EXPECT_EQ(dir.read("IN-USE.TMP"), std::to_string(taker + 1) + "\r\n");
  }
}

}  // namespace
}  // namespace vel
