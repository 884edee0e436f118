// The node lock from the tests' side: IN-USE.TMP held the way a running
// door holds it, left behind by a killed door, looked at from outside; and
// callers on nodes of their own that share one work directory.
#pragma once

#include <string>

#include "support/test_support.h"

namespace vel::test {

// A lock file in dir, written whole and linked into place, with an flock()
// on it for as long as this object holds it: the lock of a live node.
class held_lock {
 public:
  held_lock(const temp_dir& dir, const std::string& text, const std::string& name = "IN-USE.TMP");
  ~held_lock();
  held_lock(const held_lock&) = delete;
  held_lock& operator=(const held_lock&) = delete;
  // The holder goes away as a killed door does: the flock goes, the file
  // stays.
  void let_go();

 private:
  int fd_ = -1;
};

// A child process takes the lock as a door does and is killed with
// SIGKILL while it holds it: the file stays, held by nobody.
void leave_lock_of_killed_node(const temp_dir& dir, const std::string& text);

enum class lock_state { none, held, stale };
// What IN-USE.TMP is now: missing, held by a live process, or held by
// nobody.
lock_state node_lock_state(const temp_dir& dir);
const char* lock_state_name(lock_state state);

// A caller on a node of his own: his DORINFO1.DEF and DOOR.SYS in a
// directory of their own, which RA names, so that several nodes can run in
// one work directory.
struct node_caller {
  temp_dir drop;
  explicit node_caller(const caller_fixture& caller);
  run_options options(const std::string& mode = "CHECK") const;
};

// A caller on node n with numbers and a name of his own.
caller_fixture caller_on_node(int node, const std::string& first_name, const std::string& voice,
                              const std::string& data);

}  // namespace vel::test
