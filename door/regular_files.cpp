// Regular files found and opened on a POSIX file system.
#include "door/regular_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "door/dos_text.h"
#include "door/errors.h"
#include "door/posix/directory_names.h"
#include "door/posix/file_paths.h"
#include "door/posix/flock_wait.h"
#include "door/posix/held_files.h"
#include "door/posix/trace.h"

namespace vel {

namespace {

// The files the presence test found, kept open for the reading that
// mostly follows: a name's lookup then costs nothing, and the opening one
// look at whether the path still names the file. A few at most, the
// latest.
struct kept_file {
  std::string path;
  unique_fd fd;
  struct stat info {};
  bool blocking = false;  // O_NONBLOCK cleared already
};
constexpr std::size_t most_kept = 8;
std::vector<kept_file> kept;

kept_file* kept_for(const std::string& path) {
  for (kept_file& file : kept)
    if (file.path == path) return &file;
  return nullptr;
}

void forget_kept(const kept_file* file) { kept.erase(kept.begin() + (file - kept.data())); }

void keep(const std::string& path, unique_fd fd, const struct stat& info, bool blocking = false) {
  if (kept_file* old = kept_for(path)) forget_kept(old);
  if (kept.size() == most_kept) kept.erase(kept.begin());
  kept.push_back({path, std::move(fd), info, blocking});
}

bool same_regular_file(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string_view open_purpose(int flags) {
  if ((flags & O_ACCMODE) == O_RDONLY) return "open to read";
  return (flags & O_APPEND) != 0 ? "open to append" : "open to write";
}

// Only what the flags of an open file may change, without O_NONBLOCK.
int blocking_status(int flags) { return flags & (O_APPEND | O_ASYNC | O_DIRECT | O_NOATIME); }

// The file kept for path, when it is still the one there (followed as a
// reading follows it); `named` is then what stat() finds there now. A kept
// file the path no longer names goes.
kept_file* kept_at(const std::string& path, struct stat& named) {
  kept_file* file = kept_for(path);
  if (!file) return nullptr;
  if (::stat(path.c_str(), &named) == 0 && same_regular_file(named, file->info)) return file;
  forget_kept(file);
  return nullptr;
}

// The kept file's descriptor, taken out of the keeping and blocking.
unique_fd taken(kept_file* file, const std::string& path) {
  trace(trace_topic::file, "open to read ", path, ": opened at its examination");
  unique_fd fd = std::move(file->fd);
  const bool blocking = file->blocking;
  forget_kept(file);
  if (!blocking && ::fcntl(fd.get(), F_SETFL, blocking_status(O_RDONLY)) != 0) throw_file_error("cannot open", path);
  return fd;
}

}  // namespace

void keep_for_reading(const std::string& path, unique_fd fd, const struct stat& info) {
  if (fd && ::lseek(fd.get(), 0, SEEK_SET) == 0) keep(path, std::move(fd), info, true);
}

unique_fd open_examined_file(const std::string& path) {
  if (kept_file* file = kept_for(path)) return taken(file, path);
  return open_regular_file(path, O_RDONLY);
}

unique_fd open_regular_file(const std::string& path, int flags) {
  struct stat info {};
  return open_regular_file(path, flags, info);
}

unique_fd open_regular_file(const std::string& path, int flags, struct stat& info) {
  const bool follow = (flags & O_NOFOLLOW) == 0;
  struct stat named {};
  if (flags == O_RDONLY) {
    if (kept_file* file = kept_at(path, named)) {
      info = named;
      return taken(file, path);
    }
  }
  traced_operation traced(trace_topic::file, open_purpose(flags), path);
  // Looked at before the open, so that a device is never opened at all.
  if ((follow ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named)) == 0 && !S_ISREG(named.st_mode)) {
    if (S_ISLNK(named.st_mode)) throw run_time_error("cannot open " + full_path(path) + ": a symbolic link, which the door does not write through");
    throw run_time_error("cannot open " + full_path(path) + ": not a regular file");
  }
  unique_fd fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) {
      traced.outcome("absent");
      return fd;
    }
    if (errno == ELOOP && !follow) throw run_time_error("cannot open " + full_path(path) + ": a symbolic link, which the door does not write through");
    throw_file_error("cannot open", path);
  }
  if (::fstat(fd.get(), &info) != 0) throw_file_error("cannot examine", path);
  if (!S_ISREG(info.st_mode)) throw run_time_error("cannot open " + full_path(path) + ": not a regular file");
  if (::fcntl(fd.get(), F_SETFL, blocking_status(flags)) != 0) throw_file_error("cannot open", path);
  traced.outcome("opened");
  return fd;
}

bool present_unless_empty(const std::string& path) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // Read access is all the test needs: a file the door only reads may be
    // read-only to it. The lock is taken on a read-only descriptor too.
    unique_fd fd = open_regular_file(path, O_RDONLY);
    if (!fd) return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw_file_error("cannot examine", path);
    if (info.st_size > 0) return true;
    // Empty: deleted under the lock that appenders take, so that one that
    // is about to write sees the file gone and creates it afresh.
    exclusive_lock lock(fd.get(), path);
    if (!names_open_file(path, fd.get(), true)) continue;
    if (::fstat(fd.get(), &info) != 0) throw_file_error("cannot examine", path);
    if (info.st_size > 0) return true;
    ::unlink(path.c_str());
    trace(trace_topic::file, "remove ", path, ": empty, removed");
    return false;
  }
  throw run_time_error("cannot examine " + full_path(path) + ": it keeps being replaced");
}

namespace {

// The name in path's directory that is path's last component without
// regard to letter case, as a path; "" when there is none.
std::string case_insensitive_match(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return {};
  const std::string wanted = upper_case(name);
  std::string found;
  for_each_directory_name(directory_of(path), [&](std::string_view entry) {
    if (upper_case(entry) != wanted) return true;
    found = entry;
    return false;
  });
  if (found.empty()) return {};
  return slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
}

}  // namespace

std::string find_dos_file(const std::string& path) {
  if (path.empty() || kept_for(path) || path_exists(path)) return path;
  const std::string found = case_insensitive_match(path);
  if (found.empty()) return path;
  trace(trace_topic::file, "look up ", path, ": found as ", found);
  return found;
}

bool regular_file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool path_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool delete_file(const std::string& path) {
  traced_operation traced(trace_topic::file, "delete", path);
  const bool deleted = ::unlink(path.c_str()) == 0;
  traced.outcome(deleted ? "deleted" : "not deleted");
  return deleted;
}

namespace {

file_presence examined(traced_operation& traced, file_presence presence) {
  traced.outcome(presence == file_presence::present ? "present" : presence == file_presence::empty ? "empty" : "absent");
  return presence;
}

// The presence test's look at path, whose stat() (or its error) the caller
// has made already. The file looked at is kept open.
file_presence examine_looked_at(const std::string& path, int looked, const struct stat& named) {
  const int look_error = errno;
  traced_operation traced(trace_topic::file, "examine", path);
  struct stat info = named;
  if (looked != 0) {
    if (look_error == ENOENT || look_error == ENOTDIR) return examined(traced, file_presence::absent);
    throw_file_error("cannot read", path, look_error);
  }
  if (S_ISDIR(info.st_mode)) throw_file_error("cannot read", path, EISDIR);
  if (!S_ISREG(info.st_mode)) throw run_time_error("cannot read " + full_path(path) + ": not a regular file");
  unique_fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // Another process may delete the file in between: gone is absent.
  if (!fd && errno == ENOENT) return examined(traced, file_presence::absent);
  if (!fd) throw_file_error("cannot read", path);
  if (::fstat(fd.get(), &info) != 0) throw_file_error("cannot read", path);
  if (!S_ISREG(info.st_mode)) throw run_time_error("cannot read " + full_path(path) + ": not a regular file");
  keep(path, std::move(fd), info);
  return examined(traced, info.st_size > 0 ? file_presence::present : file_presence::empty);
}

// The presence test of a file kept open from an earlier look: its status
// taken anew through the open descriptor; nothing when none is kept.
std::optional<file_presence> examine_kept(const std::string& path, struct stat& info) {
  kept_file* file = kept_at(path, info);
  if (!file) return std::nullopt;
  file->info = info;
  const file_presence presence = info.st_size > 0 ? file_presence::present : file_presence::empty;
  trace(trace_topic::file, "examine ", path, presence == file_presence::present ? ": present" : ": empty");
  return presence;
}

}  // namespace

file_presence examine_regular_file(const std::string& path) {
  if (path.empty()) return file_presence::absent;
  struct stat info {};
  if (const auto kept = examine_kept(path, info)) return *kept;
  const int looked = ::stat(path.c_str(), &info);
  return examine_looked_at(path, looked, info);
}

file_presence examine_dos_file(const std::string& path, std::string& found) {
  found = path;
  if (path.empty()) return file_presence::absent;
  struct stat info {};
  if (const auto kept = examine_kept(path, info)) return *kept;
  int looked = ::stat(path.c_str(), &info);
  if (looked != 0) {
    const int error = errno;
    const std::string match = case_insensitive_match(path);
    if (match.empty()) {
      errno = error;
    } else {
      found = match;
      looked = ::stat(found.c_str(), &info);
    }
  }
  return examine_looked_at(found, looked, info);
}

std::string directory_problem(const std::string& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR);
  return {};
}

}  // namespace vel
