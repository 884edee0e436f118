// IN-USE.TMP. A new lock is written under a private name and linked into
// place, which fails when the file exists: testing for the lock and taking
// it are one step, and no other node ever sees the file empty.
#include "app/check/node_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/check/activity_log.h"
#include "app/check/check_run.h"
#include "app/check/status_panel.h"
#include "app/frame/frame_services.h"

namespace vel {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path) {
  throw run_time_error(what + " " + path);
}

void write_all(int fd, std::string_view bytes, const std::string& path) {
  for (;;) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || static_cast<std::size_t>(n) != bytes.size()) fail("cannot write", path);
    return;
  }
}

// Creates the file with the bytes only when nothing exists at path; false
// when it does.
bool create_exclusive(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".new-" + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    bool written = true;
    try {
      write_all(fd, bytes, temporary);
    } catch (const run_time_error&) {
      written = false;
    }
    ::close(fd);
    if (written) {
      int linked = ::link(temporary.c_str(), path.c_str());
      int saved = errno;
      ::unlink(temporary.c_str());
      if (linked == 0) return true;
      if (saved == EEXIST) return false;
      // File systems without hard links fall back to the plain exclusive
      // create below.
      if (saved != EPERM && saved != ENOTSUP && saved != EOPNOTSUPP && saved != ENOSYS) {
        errno = saved;
        fail("cannot create", path);
      }
    } else {
      ::unlink(temporary.c_str());
      fail("cannot write", temporary);
    }
  }
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    fail("cannot create", path);
  }
  try {
    write_all(fd, bytes, path);
  } catch (...) {
    ::close(fd);
    ::unlink(path.c_str());
    throw;
  }
  ::close(fd);
  return true;
}

struct lock_holder {
  bool exists = false;
  bool has_line = false;
  std::string line;
};

lock_holder read_lock_holder(const std::string& path) {
  lock_holder holder;
  try {
    dos_text_reader reader(path);
    holder.exists = true;
    if (!reader.at_end()) {
      holder.has_line = true;
      holder.line = reader.read_line();
    }
  } catch (const run_time_error&) {
    if (path_exists(path)) throw;  // there but unreadable
  }
  return holder;
}

}  // namespace

std::string node_lock_text(std::string_view node_number) {
  std::string text = trim_leading_spaces(node_number);
  text += line_end;
  return text;
}

node_lock_result take_node_lock(const std::string& path, std::string_view node_number,
                                const std::function<void()>& found) {
  const std::string own = trim_leading_spaces(node_number);
  bool reported = false;
  // The presence test is made here rather than with the frame's general one,
  // which creates and deletes a missing file by name and so could delete
  // another node's fresh lock. A lock that vanishes between the test and
  // the read (its node left) is looked for again; a few rounds are plenty.
  constexpr int rounds = 8;
  for (int round = 0; round < rounds; ++round) {
    const std::string current = dos_name(path);
    struct stat info {};
    if (::stat(current.c_str(), &info) != 0) {
      if (errno != ENOENT) fail("cannot examine", current);
      if (create_exclusive(path, node_lock_text(node_number))) return node_lock_result::taken;
      continue;
    }
    if (!S_ISREG(info.st_mode)) fail("not a file:", current);
    if (info.st_size == 0) {
      // An empty lock file names nobody and counts as none. It is most
      // likely another node's presence test, which creates the name and
      // deletes it again at once: give it that moment, then take the
      // file over by renaming a whole lock onto it.
      if (round + 1 < rounds) {
        ::poll(nullptr, 0, 2);
        continue;
      }
      replace_file(current, node_lock_text(node_number));
      return node_lock_result::taken_over;
    }
    if (found && !reported) found();
    reported = true;
    const lock_holder holder = read_lock_holder(current);
    if (!holder.exists) continue;
    if (!holder.has_line || trim_leading_spaces(holder.line) == own) {
      replace_file(current, node_lock_text(node_number));
      return node_lock_result::taken_over;
    }
    return node_lock_result::busy;
  }
  return node_lock_result::busy;
}

void node_lock_step(program& p) {
  const node_lock_result result = take_node_lock(std::string(node_lock_name), p.caller.node_number, [&] {
    write_log_entry(p, "Checking IF Another Node Is Using Velmoran.");
  });
  if (result != node_lock_result::busy) {
    p.run.lock_taken = true;
    return;
  }
  if (p.run.lock_attempts >= max_node_lock_waits) program_end(p);
  ++p.run.lock_attempts;
  if (p.run.lock_attempts == 1)
    show_panel_cell(p, 11, 2, p.cfg.prompt_colour, "Another Node Is Using This Software, Attempt:", false);
  else
    move_cursor(p.door, 11, 47);
  use_panel_colour(p, p.cfg.pass_colour);
  show_text(p.door, " " + int_text(p.run.lock_attempts) + "/5");
  timed_wait(p, 2);
  restart_check_run(p);
}

}  // namespace vel
