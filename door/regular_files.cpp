// Regular files found and opened on a POSIX file system.
#include "door/regular_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "door/dos_text.h"
#include "door/errors.h"
#include "door/posix/file_paths.h"
#include "door/posix/flock_wait.h"
#include "door/posix/held_files.h"

namespace vel {

unique_fd open_regular_file(const std::string& path, int flags) {
  const bool follow = (flags & O_NOFOLLOW) == 0;
  struct stat named {};
  // Looked at before the open, so that a device is never opened at all.
  if ((follow ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named)) == 0 && !S_ISREG(named.st_mode)) {
    if (S_ISLNK(named.st_mode)) throw run_time_error("cannot open " + full_path(path) + ": a symbolic link, which the door does not write through");
    throw run_time_error("cannot open " + full_path(path) + ": not a regular file");
  }
  unique_fd fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return fd;
    if (errno == ELOOP && !follow) throw run_time_error("cannot open " + full_path(path) + ": a symbolic link, which the door does not write through");
    throw_file_error("cannot open", path);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw_file_error("cannot examine", path);
  if (!S_ISREG(info.st_mode)) throw run_time_error("cannot open " + full_path(path) + ": not a regular file");
  const int status = ::fcntl(fd.get(), F_GETFL);
  if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) throw_file_error("cannot open", path);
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
    return false;
  }
  throw run_time_error("cannot examine " + full_path(path) + ": it keeps being replaced");
}

std::string find_dos_file(const std::string& path) {
  if (path.empty() || path_exists(path)) return path;
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return path;
  const unique_directory d(::opendir(directory_of(path).c_str()));
  if (!d) return path;
  std::string wanted = upper_case(name);
  std::string found;
  while (dirent* entry = ::readdir(d.get())) {
    if (upper_case(entry->d_name) == wanted) {
      found = entry->d_name;
      break;
    }
  }
  if (found.empty()) return path;
  return slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
}

bool regular_file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool path_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool delete_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

file_presence examine_regular_file(const std::string& path) {
  if (path.empty()) return file_presence::absent;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return file_presence::absent;
    throw_file_error("cannot read", path);
  }
  if (S_ISDIR(info.st_mode)) throw_file_error("cannot read", path, EISDIR);
  if (!S_ISREG(info.st_mode)) throw run_time_error("cannot read " + full_path(path) + ": not a regular file");
  const unique_fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // Another process may delete the file in between: gone is absent.
  if (!fd && errno == ENOENT) return file_presence::absent;
  if (!fd) throw_file_error("cannot read", path);
  if (::fstat(fd.get(), &info) != 0) throw_file_error("cannot read", path);
  if (!S_ISREG(info.st_mode)) throw run_time_error("cannot read " + full_path(path) + ": not a regular file");
  return info.st_size > 0 ? file_presence::present : file_presence::empty;
}

std::string directory_problem(const std::string& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR);
  return {};
}

}  // namespace vel
