// The node lock from the tests' side, and callers on nodes of their own.
#include "support/lock_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vel::test {

namespace {

// Takes the node lock, leaves it behind and looks at it through flock, and prepares callers for
// separate nodes. An open descriptor carries each lock, so closing it or killing its process frees
// the lock while the file stays. take_lock serves both the lock held in this process and the one
// held by a child.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// The door's way: a temporary written and flocked, then linked into place.
// Only calls that are safe in a child of a threaded process.
int take_lock(const std::string& temporary, const std::string& path, const std::string& text) {
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  // The order matters: the file appears under its real name only once it is locked and complete.
  // link fails when that name exists, so a lock already there is not replaced.
  const bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                  ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                  ::link(temporary.c_str(), path.c_str()) == 0;
  ::unlink(temporary.c_str());
  if (!ok) {
    ::close(fd);
    return -1;
  }
  // The caller must keep this descriptor open for as long as the lock is to last.
  return fd;
}

}  // namespace

held_lock::held_lock(const temp_dir& dir, const std::string& text, const std::string& name) {
  fd_ = take_lock(dir.file(name + ".test-lock"), dir.file(name), text);
  if (fd_ < 0) fail("cannot take the lock " + dir.file(name));
}

held_lock::~held_lock() { let_go(); }

void held_lock::let_go() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second call, or the destructor after a call, do nothing.
  fd_ = -1;
}

void leave_lock_of_killed_node(const temp_dir& dir, const std::string& text) {
  // Both names are built before the fork, since allocating memory is not safe in the child of a
  // threaded process.
  const std::string temporary = dir.file("IN-USE.TMP.killed-node");
  const std::string path = dir.file("IN-USE.TMP");
  int taken[2];
  if (::pipe2(taken, O_CLOEXEC) != 0) fail("pipe");
  const pid_t child = ::fork();
  if (child < 0) fail("fork");
  if (child == 0) {
    ::close(taken[0]);
    const char result = take_lock(temporary, path, text) >= 0 ? 'y' : 'n';
    if (::write(taken[1], &result, 1) != 1) ::_exit(1);
    for (;;) ::pause();  // holds the lock until it is killed
  }
  ::close(taken[1]);
  char result = 'n';
  // Waits until the child has reported. The parent's own write end is closed by now, so a child
  // that dies early gives end of file and n is 0 instead of a wait without end.
  const ssize_t n = ::read(taken[0], &result, 1);
  ::close(taken[0]);
  ::kill(child, SIGKILL);
  // Waiting for the child makes sure it is gone, and its lock with it, before this function
  // returns.
  int status = 0;
  ::waitpid(child, &status, 0);
  if (n != 1 || result != 'y') throw std::runtime_error("the node to be killed could not take the lock");
}

lock_state node_lock_state(const temp_dir& dir) {
  const int fd = ::open(dir.file("IN-USE.TMP").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is an answer; any other failure to open it is an error.
    if (errno == ENOENT) return lock_state::none;
    fail("cannot open " + dir.file("IN-USE.TMP"));
  }
  // A shared flock is enough to tell; it is let go at once.
  const bool nobody = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  ::close(fd);
  return nobody ? lock_state::stale : lock_state::held;
}

const char* lock_state_name(lock_state state) {
  switch (state) {
    case lock_state::none: return "none";
    case lock_state::held: return "held";
    case lock_state::stale: return "stale";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

node_caller::node_caller(const caller_fixture& caller) {
  drop.write("DORINFO1.DEF", dorinfo_text(caller));
  drop.write("DOOR.SYS", door_sys_text(caller));
}

run_options node_caller::options(const std::string& mode) const {
  run_options options;
  options.args = {drop.file("DOOR.SYS")};
  options.env["VELMODE_MODE"] = mode;
  // RA points at this caller's own directory, which keeps the drop files of several nodes apart.
  options.env["RA"] = drop.path;
  return options;
}

caller_fixture caller_on_node(int node, const std::string& first_name, const std::string& voice,
                              const std::string& data) {
  caller_fixture caller;
  // Fields not set here keep the defaults of caller_fixture.
  caller.node = std::to_string(node);
  caller.first_name = first_name;
  caller.voice = voice;
  caller.data = data;
  return caller;
}

}  // namespace vel::test
