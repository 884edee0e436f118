// Temporaries and lock files on a POSIX file system, marked alive by an
// flock() on their open file.
#include "door/posix/held_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "door/errors.h"
#include "door/posix/directory_names.h"
#include "door/posix/file_paths.h"
#include "door/posix/trace.h"
#include "door/posix/write_all.h"

namespace vel {

namespace {

// A temporary still without permissions is being made (see
// make_temporary_beside) unless it has been so for a minute: a process
// killed in that moment left it.
constexpr int seconds_a_temporary_is_made_in = 60;

mode_t current_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The error of a call the file system does not have (a rename that never
// replaces, a hard link).
bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP; }

file_identity identity_of(const struct stat& info) {
  return {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
}

// A process id written in a temporary's older name; 0 when it is none.
pid_t pid_in(std::string_view digits) {
  if (digits.empty()) return 0;
  long long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9' || value > 1000000000) return 0;
    value = value * 10 + (c - '0');
  }
  return static_cast<pid_t>(value);
}

bool process_gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

// "<base>.tmp-XXXXXX", and the older "<base>.new-<pid>" and
// "<base>.<pid>.new" of a process that is gone.
bool is_leftover_name(std::string_view name, std::string_view base) {
  if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
    return false;
  const std::string_view rest = name.substr(base.size() + 1);
  if (rest.starts_with("tmp-")) return rest.size() == 10;
  if (rest.starts_with("new-")) return process_gone(pid_in(rest.substr(4)));
  if (rest.ends_with(".new")) return process_gone(pid_in(rest.substr(0, rest.size() - 4)));
  return false;
}

bool being_made(const struct stat& info) {
  return (info.st_mode & 07777) == 0 && ::time(nullptr) - info.st_ctime < seconds_a_temporary_is_made_in;
}

// Removes a leftover only when no live process holds it.
void remove_if_unheld(const std::string& path) {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || being_made(named)) return;
  unique_fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd && errno == EACCES && (named.st_mode & 07777) == 0) {
    // An old one this user may not open: it is his own (the directory is
    // his to write in) and no process holds it open for writing any more.
    if (::unlink(path.c_str()) == 0) trace(trace_topic::file, "remove ", path, ": a killed process's leftover, removed");
    return;
  }
  if (!fd) return;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || being_made(info)) return;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;
  if (names_open_file(path, fd.get(), false) && ::unlink(path.c_str()) == 0)
    trace(trace_topic::file, "remove ", path, ": a killed process's leftover, removed");
}

}  // namespace

bool names_open_file(const std::string& path, int fd, bool follow) {
  struct stat open_file {};
  return ::fstat(fd, &open_file) == 0 && names_file(path, open_file, follow);
}

bool names_file(const std::string& path, const struct stat& open_file, bool follow) {
  struct stat named {};
  const int r = follow ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named);
  return r == 0 && named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
}

bool still_at_path(int fd, const std::string& path) {
  struct stat open_file {};
  if (::fstat(fd, &open_file) != 0 || open_file.st_nlink == 0) return false;
  return names_open_file(path, fd, false);
}

bool make_temporary_beside(const std::string& path, unsigned mode, temporary_file& made) {
  // mkostemp's pattern, opened with O_NOFOLLOW as well: the name is
  // unguessable and O_EXCL refuses anything already there.
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t random = 0;
    if (::getentropy(&random, sizeof random) != 0) return false;
    std::string name = path + ".tmp-";
    for (int i = 0; i < 6; ++i) {
      name += letters[random % (sizeof letters - 1)];
      random /= sizeof letters - 1;
    }
    // Made with no permissions at all, locked, and only then given its
    // mode: the cleaning of leftovers never takes a temporary without
    // permissions, so it cannot take this one in the moment before the
    // lock.
    unique_fd fd(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0));
    if (fd) {
      if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fchmod(fd.get(), mode & ~current_umask()) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        errno = error;
        return false;
      }
      made.fd = std::move(fd);
      made.path = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

temporary_file create_temporary_beside(const std::string& path, unsigned mode) {
  temporary_file made;
  if (!make_temporary_beside(path, mode, made)) throw_file_error("cannot create", path);
  trace(trace_topic::file, "create ", made.path, ": created, locked, mode 0", (mode >> 6) & 7, (mode >> 3) & 7, mode & 7);
  return made;
}

namespace {

bool moved_into_place(const std::string& temporary, const std::string& path) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (!unsupported(errno)) return false;
  // No renaming without replacing here: a hard link, which fails where a
  // file is, does as well.
  if (::link(temporary.c_str(), path.c_str()) != 0) return false;
  ::unlink(temporary.c_str());
  return true;
}

}  // namespace

bool move_into_place(const std::string& temporary, const std::string& path) {
  const bool moved = moved_into_place(temporary, path);
  if (tracing()) {
    const int error = errno;
    trace(trace_topic::file, "move ", temporary, " to ", path, moved ? ": in place" : ": not moved, ",
          moved ? "" : std::strerror(error));
    errno = error;
  }
  return moved;
}

void remove_stale_temporaries(const std::string& path) {
  const std::string dir = directory_of(path);
  const std::size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<std::string> found;
  for_each_directory_name(dir, [&](std::string_view name) {
    if (is_leftover_name(name, base))
      found.push_back(slash == std::string::npos ? std::string(name) : dir + "/" + std::string(name));
    return true;
  });
  for (const std::string& candidate : found) remove_if_unheld(candidate);
}

namespace {

[[noreturn]] void not_a_lock_file(const std::string& path) {
  throw run_time_error(full_path(path) + ": not a regular file (a lock file must be one)");
}

void keep_lock(held_lock_file& hold, unique_fd fd, const std::string& path) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw_file_error("cannot examine", path);
  hold.fd = std::move(fd);
  hold.path = path;
  hold.identity = identity_of(info);
}

// A temporary beside path that holds the whole lock text, flocked (as every
// temporary comes).
temporary_file written_lock(const std::string& path, std::string_view text, unsigned mode) {
  // What a process killed while it took the lock left beside it goes first.
  remove_stale_temporaries(path);
  temporary_file lock = create_temporary_beside(path, mode);
  if (!write_whole(lock.fd.get(), text)) {
    const int error = errno;
    ::unlink(lock.path.c_str());
    throw_file_error("cannot write", lock.path, error);
  }
  return lock;
}

}  // namespace

found_lock_file open_lock_file(const std::string& path) {
  traced_operation traced(trace_topic::lock, "look at lock file", path);
  found_lock_file found;
  found.fd.reset(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!found.fd) {
    if (errno == ELOOP) not_a_lock_file(path);
    if (errno != ENOENT) throw_file_error("cannot open", path);
    traced.outcome("none there");
    return found;
  }
  struct stat info {};
  if (::fstat(found.fd.get(), &info) != 0) throw_file_error("cannot examine", path);
  if (!S_ISREG(info.st_mode)) not_a_lock_file(path);
  found.size = static_cast<std::uint64_t>(info.st_size);
  traced.outcome("found");
  return found;
}

bool lock_exclusively(int fd, const std::string& path) {
  traced_operation traced(trace_topic::lock, "lock", path);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      traced.outcome("locked");
      return true;
    }
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      traced.outcome("held by another process");
      return false;
    }
    throw_file_error("cannot lock", path);
  }
}

bool read_first_line(int fd, std::string& line) noexcept {
  constexpr char end_of_file_mark = 26;
  char buffer[512];
  ssize_t n;
  do {
    n = ::pread(fd, buffer, sizeof buffer, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0 || buffer[0] == end_of_file_mark) return false;
  std::size_t end = 0;
  while (end < static_cast<std::size_t>(n) && buffer[end] != '\r' && buffer[end] != '\n' &&
         buffer[end] != end_of_file_mark)
    ++end;
  try {
    line.assign(buffer, end);
  } catch (...) {
    return false;
  }
  return true;
}

lock_placing place_new_lock_file(const std::string& path, std::string_view text, unsigned mode,
                                 held_lock_file& hold) {
  traced_operation traced(trace_topic::lock, "place lock file", path);
  temporary_file lock = written_lock(path, text, mode);
  if (move_into_place(lock.path, path)) {
    keep_lock(hold, std::move(lock.fd), path);
    traced.outcome("placed and held");
    return lock_placing::placed;
  }
  const int error = errno;
  ::unlink(lock.path.c_str());
  if (error == EEXIST) {
    traced.outcome("one is there already");
    return lock_placing::exists;
  }
  if (error == EPERM || unsupported(error)) {
    traced.outcome("cannot be placed exclusively here");
    return lock_placing::no_exclusive_placing;
  }
  throw_file_error("cannot create", path, error);
}

bool create_lock_file_in_place(const std::string& path, std::string_view text, unsigned mode, held_lock_file& hold) {
  traced_operation traced(trace_topic::lock, "create lock file in place", path);
  traced.outcome("not taken");
  // Read as well: the holder reads its own lock when it lets it go.
  unique_fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) {
    if (errno == EEXIST) return false;
    throw_file_error("cannot create", path);
  }
  // Until the flock another process may find the file empty and unheld,
  // and take it over; then this one has lost it.
  if (!lock_exclusively(fd.get(), path) || !still_at_path(fd.get(), path)) return false;
  if (!write_whole(fd.get(), text)) {
    const int error = errno;
    if (still_at_path(fd.get(), path)) ::unlink(path.c_str());
    throw_file_error("cannot write", path, error);
  }
  keep_lock(hold, std::move(fd), path);
  traced.outcome("created and held");
  return true;
}

bool replace_lock_file(const std::string& path, int old, std::string_view text, unsigned mode,
                       held_lock_file& hold) {
  traced_operation traced(trace_topic::lock, "take over lock file", path);
  traced.outcome("replaced meanwhile, not taken");
  temporary_file lock = written_lock(path, text, mode);
  // Only the holder of old's flock changes what path names while it names
  // old, so the path cannot change between this look and the rename.
  if (!still_at_path(old, path)) {
    ::unlink(lock.path.c_str());
    return false;
  }
  if (::rename(lock.path.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(lock.path.c_str());
    throw_file_error("cannot replace", path, error);
  }
  keep_lock(hold, std::move(lock.fd), path);
  traced.outcome("taken over and held");
  return true;
}

void let_go_of_lock_file(held_lock_file& hold, const std::function<bool(std::string_view)>& still_ours) noexcept {
  if (!hold.held()) return;
  // The path still names the file held (not through a link): its first
  // line is read from the descriptor held.
  struct stat info {};
  std::string first;
  bool ours = false;
  if (::lstat(hold.path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && identity_of(info) == hold.identity &&
      read_first_line(hold.fd.get(), first)) {
    try {
      ours = still_ours(first);
    } catch (...) {
    }
  }
  // While this process holds the file, nobody else changes what the path
  // names: the file looked at is the one deleted.
  if (ours) ::unlink(hold.path.c_str());
  trace(trace_topic::lock, "let go of lock file ", hold.path, ours ? ": deleted, let go" : ": no longer ours, left, let go");
  // Deleted first, then let go: a process that gets the flock finds the
  // path free or holding a newer lock, never this one.
  hold.fd.reset();
  hold.identity = {};
}

}  // namespace vel
