// Looks at paths through stat(), access() and /proc/locks.
#include "door/file_facts.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "door/posix/unique_fd.h"

namespace vel {

file_facts look_at_path(const std::string& path) {
  file_facts f;
  f.path = path;
  struct stat info {};
  // lstat() sees the link itself, stat() below what it names, so a dangling link is noted as a
  // link and still has exists false.
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    f.symbolic_link = true;
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    // readlink() writes no terminator; only its count tells where the target ends.
    if (n >= 0) f.link_target = target.substr(0, static_cast<std::size_t>(n));
  }
  if (::stat(path.c_str(), &info) != 0) {
    // Saved at once, since later library calls may change errno.
    const int error = errno;
    f.missing_reason = std::strerror(error);
    // ENOENT and ENOTDIR mean the name is not there; another error, such as EACCES, leaves that
    // open.
    f.unreachable = error != ENOENT && error != ENOTDIR;
    return f;
  }
  f.exists = true;
  f.regular = S_ISREG(info.st_mode);
  f.directory = S_ISDIR(info.st_mode);
  f.character_device = S_ISCHR(info.st_mode);
  f.size = static_cast<long long>(info.st_size);
  // Drops the file type bits: 0100644 becomes 0644.
  f.mode = static_cast<unsigned>(info.st_mode & 07777);
  f.readable = ::access(path.c_str(), R_OK) == 0;
  f.writable = ::access(path.c_str(), W_OK) == 0;
  f.runnable = ::access(path.c_str(), X_OK) == 0;
  return f;
}

bool directory_writable(const std::string& dir) {
  struct stat info {};
  // Creating a file in a directory takes search permission as well as write.
  return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

bool flock_held(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  char wanted[64];
  // Spelt as the kernel's table does, device numbers in hex and inode in decimal: major 253, minor
  // 1, inode 5678 gives "fd:01:5678".
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  const unique_file locks(std::fopen("/proc/locks", "re"));
  if (!locks) return false;
  char line[256];
  while (std::fgets(line, sizeof line, locks.get()) != nullptr) {
    // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF"; a "->" line is a waiter.
    char kind[16] = "", device[64] = "";
    if (std::strstr(line, "->") != nullptr) continue;
    // Skipped fields (%*s) do not count, so 2 means both kind and device were read. The widths
    // leave room for the terminator.
    if (std::sscanf(line, "%*s %15s %*s %*s %*s %63s", kind, device) == 2 && std::strcmp(kind, "FLOCK") == 0 &&
        std::strcmp(device, wanted) == 0)
      return true;
  }
  return false;
}

process_user effective_user() {
  process_user user;
  user.uid = static_cast<unsigned>(::geteuid());
  if (const passwd* entry = ::getpwuid(static_cast<uid_t>(user.uid)); entry != nullptr) user.name = entry->pw_name;
  return user;
}

std::string working_directory() {
  std::string dir(4096, '\0');
  // A path that does not fit the buffer also fails and gives ".".
  if (::getcwd(dir.data(), dir.size()) == nullptr) return ".";
  dir.resize(std::char_traits<char>::length(dir.c_str()));
  return dir;
}

}  // namespace vel
