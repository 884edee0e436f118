// IN-USE.TMP: taking a free lock, taking over a dead node's lock, leaving a
// live one alone whichever node it names, and letting go only of the lock
// this process holds.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "app/frame/node_lock.h"
#include "support/lock_support.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::lock_state;

TEST(NodeLock, FreeDeadLiveAndOwnLocks) {
  struct row {
    const char* existing;  // nullptr: no lock file
    bool live;             // a live process holds the existing file
    const char* node;
    node_lock_result result;
    bool found;            // the found hook ran (the log entry)
    const char* after;     // the lock file afterwards
  };
  const row rows[] = {
      {nullptr, false, "3", node_lock_result::taken, false, "3\r\n"},
      {nullptr, false, " 2", node_lock_result::taken, false, "2\r\n"},        // leading spaces dropped
      {"7\r\n", true, "3", node_lock_result::busy, true, "7\r\n"},            // a live node's: untouched
      {"7\r\n", false, "3", node_lock_result::taken_over, true, "3\r\n"},     // a dead node's
      {"2\r\n", true, " 2", node_lock_result::busy, true, "2\r\n"},           // this node's own, held by a stuck run: live
      {"0\r\n", true, "0", node_lock_result::busy, true, "0\r\n"},            // boards that give every node one number
      {"2\r\n", false, " 2", node_lock_result::taken_over, true, "2\r\n"},    // this node's own, left by a killed run
      {"  7\r\n", false, "7", node_lock_result::taken_over, true, "7\r\n"},
      {"\r\n", true, "3", node_lock_result::busy, true, "\r\n"},              // an empty line is another node's
      {"\r\n", true, "", node_lock_result::busy, true, "\r\n"},               // also to a node without a number
      {"\x1a", true, "3", node_lock_result::busy, true, "\x1a"},              // a live lock without a line
      {"\x1a", false, "3", node_lock_result::taken_over, true, "3\r\n"},
      {"31\r\n", true, "3", node_lock_result::busy, true, "31\r\n"},
      {"", false, "3", node_lock_result::taken_over, false, "3\r\n"},        // an empty file names nobody
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string("existing ") + (r.existing ? r.existing : "none") + (r.live ? " (live)" : "") +
                 " node " + r.node);
    test::temp_dir dir;
    std::unique_ptr<test::held_lock> other;
    if (r.existing && r.live) other = std::make_unique<test::held_lock>(dir, r.existing);
    else if (r.existing) dir.write("IN-USE.TMP", r.existing);
    bool found = false;
    node_lock_hold hold;
    EXPECT_EQ(take_node_lock(dir.file("IN-USE.TMP"), r.node, hold, [&] { found = true; }), r.result);
    EXPECT_EQ(found, r.found);
    EXPECT_EQ(dir.read("IN-USE.TMP"), r.after);
    EXPECT_EQ(hold.held(), r.result != node_lock_result::busy);
    if (!hold.held()) continue;
    // Held while the hold lasts, gone once it is let go.
    EXPECT_EQ(test::node_lock_state(dir), lock_state::held);
    release_node_lock(hold);
    EXPECT_FALSE(hold.held());
    EXPECT_EQ(test::node_lock_state(dir), lock_state::none);
  }
}

TEST(NodeLock, LockInAnotherLetterCaseIsFound) {
  test::temp_dir dir;
  test::held_lock other(dir, "9\r\n", "in-use.tmp");
  node_lock_hold hold;
  EXPECT_EQ(take_node_lock(dir.file("IN-USE.TMP"), "3", hold, nullptr), node_lock_result::busy);
  EXPECT_FALSE(dir.exists("IN-USE.TMP"));
  EXPECT_EQ(take_node_lock(dir.file("IN-USE.TMP"), "9", hold, nullptr), node_lock_result::busy);
  other.let_go();
  EXPECT_EQ(take_node_lock(dir.file("IN-USE.TMP"), "9", hold, nullptr), node_lock_result::taken_over);
  EXPECT_EQ(dir.read("in-use.tmp"), "9\r\n");
}

TEST(NodeLock, ReleaseLeavesALockThatIsNoLongerThisOne) {
  struct row {
    const char* what;
    const char* replacement;  // written over the lock after it was taken; nullptr: deleted
  };
  const row rows[] = {{"taken over by another node since", "2\r\n"}, {"deleted by hand", nullptr}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    test::temp_dir dir;
    node_lock_hold hold;
    ASSERT_EQ(take_node_lock(dir.file("IN-USE.TMP"), "1", hold, nullptr), node_lock_result::taken);
    dir.remove("IN-USE.TMP");
    if (r.replacement) dir.write("IN-USE.TMP", r.replacement);
    release_node_lock(hold);
    EXPECT_FALSE(hold.held());
    EXPECT_EQ(dir.read("IN-USE.TMP"), r.replacement ? r.replacement : "");
  }
  // Nothing held, nothing done.
  test::temp_dir dir;
  dir.write("IN-USE.TMP", "1\r\n");
  node_lock_hold never_taken;
  release_node_lock(never_taken);
  EXPECT_EQ(dir.read("IN-USE.TMP"), "1\r\n");
}

TEST(NodeLock, OnAFileSystemWithoutHardLinksTheLockIsCreatedInPlace) {
  test::temp_dir dir;
  const std::string path = dir.file("IN-USE.TMP");
  node_lock_hold hold;
  ASSERT_TRUE(create_node_lock_in_place(path, " 4", hold));
  EXPECT_EQ(dir.read("IN-USE.TMP"), "4\r\n");
  EXPECT_EQ(test::node_lock_state(dir), lock_state::held);
  node_lock_hold second;
  EXPECT_FALSE(create_node_lock_in_place(path, "5", second));
  EXPECT_EQ(take_node_lock(path, "5", second, nullptr), node_lock_result::busy);
  release_node_lock(hold);
  EXPECT_FALSE(dir.exists("IN-USE.TMP"));
}

// Many nodes racing for a free lock, or for a dead node's: exactly one
// gets it, the file names that one, and nobody finds it empty or
// half-written. Every child keeps what it took until all have tried. On a
// board that gives every node one number, the lock a taker holds names
// the others' number too: they find it busy all the same.
TEST(NodeLock, RacingNodesNeverBothTakeIt) {
  struct race {
    const char* what;
    const char* dead_lock;  // nullptr: a free lock
    bool one_number;        // every node is node 0
  };
  const race races[] = {
      {"free lock", nullptr, false},
      {"dead node's lock", "99\r\n", false},
      {"free lock, one number", nullptr, true},
      {"dead lock, one number", "0\r\n", true},
  };
  for (const race& r : races) {
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(std::string(r.what) + ", round " + std::to_string(round));
      test::temp_dir dir;
      if (r.dead_lock) test::leave_lock_of_killed_node(dir, r.dead_lock);
      const std::string path = dir.file("IN-USE.TMP");
      constexpr int nodes = 8;
      int start[2], results[2], finish[2];
      ASSERT_EQ(::pipe(start), 0);
      ASSERT_EQ(::pipe(results), 0);
      ASSERT_EQ(::pipe(finish), 0);
      pid_t children[nodes];
      for (int n = 0; n < nodes; ++n) {
        children[n] = ::fork();
        ASSERT_GE(children[n], 0);
        if (children[n] == 0) {
          ::close(start[1]);
          ::close(results[0]);
          ::close(finish[1]);
          char go;
          if (::read(start[0], &go, 1) != 0) ::_exit(3);  // end of file is the start
          char result = 'e';
          node_lock_hold hold;
          try {
            result = take_node_lock(path, r.one_number ? "0" : std::to_string(n + 1), hold, nullptr) ==
                             node_lock_result::busy
                         ? 'b'
                         : static_cast<char>('A' + n);
          } catch (...) {
          }
          if (::write(results[1], &result, 1) != 1) ::_exit(4);
          if (::read(finish[0], &go, 1) != 0) ::_exit(5);  // held until all have tried
          ::_exit(0);
        }
      }
      ::close(start[0]);
      ::close(results[1]);
      ::close(finish[0]);
      ::close(start[1]);  // end of file starts them all at once
      int takers = 0, taker = -1;
      for (int n = 0; n < nodes; ++n) {
        char result = 'x';
        ASSERT_EQ(::read(results[0], &result, 1), 1);
        ASSERT_NE(result, 'e') << "a node failed";
        if (result != 'b') {
          ++takers;
          taker = result - 'A';
        }
      }
      EXPECT_EQ(takers, 1);
      EXPECT_EQ(dir.read("IN-USE.TMP"), (r.one_number ? "0" : std::to_string(taker + 1)) + "\r\n");
      ::close(finish[1]);
      ::close(results[0]);
      for (int n = 0; n < nodes; ++n) {
        int status = 0;
        ASSERT_EQ(::waitpid(children[n], &status, 0), children[n]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      }
      if (takers != 1) break;
    }
  }
}

}  // namespace
}  // namespace vel
