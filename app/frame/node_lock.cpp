// IN-USE.TMP. A new lock is written and flocked under a private name and
// linked into place, which fails when the file exists: testing for the lock
// and taking it are one step, and no other node ever sees the file empty.
// The holder keeps its descriptor and the flock until it lets the lock go;
// a node that finds a lock file it can flock knows that its holder is dead.
#include "app/frame/node_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/frame/activity_log.h"
#include "app/frame/frame_services.h"
#include "app/frame/status_panel.h"

namespace vel {

namespace {

constexpr unsigned lock_file_mode = 0644;

[[noreturn]] void fail(const std::string& what, const std::string& path) {
  throw run_time_error(what + " " + path + ": " + std::strerror(errno));
}

[[noreturn]] void not_a_file(const std::string& path) {
  throw run_time_error(path + ": not a regular file (the node lock must be one)");
}

void write_all(int fd, std::string_view bytes, const std::string& path) {
  for (;;) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("cannot write", path);
    if (static_cast<std::size_t>(n) != bytes.size()) {
      errno = ENOSPC;
      fail("cannot write", path);
    }
    return;
  }
}

// True when the flock was got; false when another open file holds it.
bool lock_exclusively(int fd, const std::string& path) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    fail("cannot lock", path);
  }
}

// True when path names the very file open on fd, and that file has not
// been deleted.
bool same_file(int fd, const std::string& path) {
  struct stat open_file {}, at_path {};
  if (::fstat(fd, &open_file) != 0 || open_file.st_nlink == 0) return false;
  if (::lstat(path.c_str(), &at_path) != 0) return false;
  return open_file.st_dev == at_path.st_dev && open_file.st_ino == at_path.st_ino;
}

// The first line of the lock file; false when it has none (empty, or ^Z
// first). Only the first line matters: a little of the file is enough.
bool read_first_line(int fd, std::string& line) noexcept {
  char buffer[512];
  ssize_t n;
  do {
    n = ::pread(fd, buffer, sizeof buffer, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0 || buffer[0] == 26) return false;
  std::size_t end = 0;
  while (end < static_cast<std::size_t>(n) && buffer[end] != '\r' && buffer[end] != '\n' && buffer[end] != 26) ++end;
  try {
    line.assign(buffer, end);
  } catch (...) {
    return false;
  }
  return true;
}

void keep(node_lock_hold& hold, unique_fd fd, const std::string& path, const std::string& own) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) fail("cannot examine", path);
  hold.fd = std::move(fd);
  hold.path = path;
  hold.node_number = own;
  hold.device = static_cast<unsigned long long>(info.st_dev);
  hold.inode = static_cast<unsigned long long>(info.st_ino);
}

// A temporary beside path that holds the whole lock text, flocked.
temporary_file written_lock(const std::string& path, const std::string& own) {
  temporary_file lock = create_temporary_beside(path, lock_file_mode);
  try {
    if (!lock_exclusively(lock.fd.get(), lock.path)) {
      errno = EWOULDBLOCK;
      fail("cannot lock", lock.path);
    }
    write_all(lock.fd.get(), own + std::string(line_end), lock.path);
  } catch (...) {
    ::unlink(lock.path.c_str());
    throw;
  }
  return lock;
}

enum class placing { placed, exists, no_hard_links };

placing link_new_lock(const std::string& path, const std::string& own, node_lock_hold& hold) {
  temporary_file lock = written_lock(path, own);
  const int linked = ::link(lock.path.c_str(), path.c_str());
  const int saved = errno;
  ::unlink(lock.path.c_str());
  if (linked == 0) {
    keep(hold, std::move(lock.fd), path, own);
    return placing::placed;
  }
  if (saved == EEXIST) return placing::exists;
  if (saved == EPERM || saved == ENOTSUP || saved == EOPNOTSUPP || saved == ENOSYS) return placing::no_hard_links;
  errno = saved;
  fail("cannot create", path);
}

// Puts a new lock of this node in the place of the file open on old, which
// must still be the one at path; false when it no longer is.
bool replace_lock(const std::string& path, int old, const std::string& own, node_lock_hold& hold) {
  temporary_file lock = written_lock(path, own);
  if (!same_file(old, path)) {
    ::unlink(lock.path.c_str());
    return false;
  }
  if (::rename(lock.path.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(lock.path.c_str());
    errno = saved;
    fail("cannot replace", path);
  }
  keep(hold, std::move(lock.fd), path, own);
  return true;
}

}  // namespace

std::string node_lock_text(std::string_view node_number) {
  std::string text = trim_leading_spaces(node_number);
  text += line_end;
  return text;
}

bool create_node_lock_in_place(const std::string& path, std::string_view node_number, node_lock_hold& hold) {
  const std::string own = trim_leading_spaces(node_number);
  unique_fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, lock_file_mode));
  if (!fd) {
    if (errno == EEXIST) return false;
    fail("cannot create", path);
  }
  // Until the flock another node may find the file empty and unheld, and
  // take it over; then this node has lost it.
  if (!lock_exclusively(fd.get(), path) || !same_file(fd.get(), path)) return false;
  try {
    write_all(fd.get(), own + std::string(line_end), path);
  } catch (...) {
    if (same_file(fd.get(), path)) ::unlink(path.c_str());
    throw;
  }
  keep(hold, std::move(fd), path, own);
  return true;
}

node_lock_result take_node_lock(const std::string& path, std::string_view node_number, node_lock_hold& hold,
                                const std::function<void()>& found) {
  release_node_lock(hold);
  const std::string own = trim_leading_spaces(node_number);
  bool reported = false;
  int own_lock_looks = 0;
  // Every round starts from what is at the path now; a lock that changes
  // under this node's eyes (let go, taken over) is simply looked at again.
  constexpr int rounds = 64;
  for (int round = 0; round < rounds; ++round) {
    const std::string current = dos_name(path);
    unique_fd old(::open(current.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!old) {
      if (errno == ELOOP) not_a_file(current);
      if (errno != ENOENT) fail("cannot open", current);
      switch (link_new_lock(path, own, hold)) {
        case placing::placed: return node_lock_result::taken;
        case placing::exists: continue;
        case placing::no_hard_links:
          if (create_node_lock_in_place(path, own, hold)) return node_lock_result::taken;
          continue;
      }
      continue;
    }
    struct stat info {};
    if (::fstat(old.get(), &info) != 0) fail("cannot examine", current);
    if (!S_ISREG(info.st_mode)) not_a_file(current);
    // An empty lock file names nobody and counts as none.
    if (info.st_size > 0 && found && !reported) {
      found();
      reported = true;
    }
    if (lock_exclusively(old.get(), current)) {
      // No live process holds it: its node was killed, or has just let it
      // go. The flock on the old file is kept until the new lock stands in
      // its place, so a second node that comes for it finds the file
      // changed and looks again.
      if (!same_file(old.get(), current)) continue;
      if (replace_lock(current, old.get(), own, hold)) return node_lock_result::taken_over;
      continue;
    }
    std::string holder;
    if (!read_first_line(old.get(), holder) || trim_leading_spaces(holder) != own) return node_lock_result::busy;
    // A lock of this node's own, held by an earlier run of this node that
    // still lives (stopped, or hung): taken over. A node that is taking
    // over a dead run's lock holds the old file for a moment too, so it is
    // given that moment before this node believes the lock its own.
    if (++own_lock_looks < 5) {
      old.reset();
      ::poll(nullptr, 0, 2);
      continue;
    }
    if (replace_lock(current, old.get(), own, hold)) return node_lock_result::taken_over;
  }
  return node_lock_result::busy;
}

void release_node_lock(node_lock_hold& hold) noexcept {
  if (!hold.held()) return;
  unique_fd at_path(::open(hold.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  std::string holder;
  if (at_path && ::fstat(at_path.get(), &info) == 0 && static_cast<unsigned long long>(info.st_dev) == hold.device &&
      static_cast<unsigned long long>(info.st_ino) == hold.inode && read_first_line(at_path.get(), holder) &&
      trim_leading_spaces(holder) == hold.node_number)
    ::unlink(hold.path.c_str());
  // Deleted first, then let go: a node that gets the flock finds the path
  // free or holding a newer lock, never this one.
  hold.fd.reset();
  hold.device = hold.inode = 0;
}

bool take_run_node_lock(program& p) {
  return take_node_lock(std::string(node_lock_name), p.caller.node_number, p.run.node_lock, [&] {
           write_log_entry(p, "Checking IF Another Node Is Using Velmoran.");
         }) != node_lock_result::busy;
}

bool wait_for_node_lock(program& p, int& waits) {
  if (waits >= max_node_lock_waits) return false;
  ++waits;
  if (waits == 1)
    show_panel_cell(p, 11, 2, p.cfg.prompt_colour, "Another Node Is Using This Software, Attempt:", false);
  else
    move_cursor(p.door, 11, 47);
  use_colour(p, p.cfg.pass_colour);
  show_text(p.door, " " + int_text(waits) + "/5");
  timed_wait(p, 2);
  return true;
}

void return_unscreened(program& p) {
  write_log_entry(p, "Node Lock Busy - Caller Returned Unscreened.");
  p.door.outcome = exit_status::unscreened;
  program_end(p);
}

bool take_node_lock_again(program& p) {
  int waits = 0;
  while (!take_run_node_lock(p))
    if (!wait_for_node_lock(p, waits)) return false;
  return true;
}

}  // namespace vel
