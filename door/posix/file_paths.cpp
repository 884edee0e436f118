// Paths on a POSIX file system.
#include "door/posix/file_paths.h"

#include <unistd.h>

#include <cstring>

#include "door/errors.h"
#include "door/posix/trace.h"

namespace vel {

void throw_file_error(const std::string& what, const std::string& path, int error) {
  // The reason comes from the error parameter, not errno, which getcwd() inside full_path() may
  // have changed by now.
  run_time_error failure(what + " " + full_path(path) + ": " + std::strerror(error));
  trace(trace_topic::file, "error: ", failure.what());
  throw failure;
}

std::string full_path(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char buffer[4096];
  // With the directory gone or its path too long for the buffer, the relative path still serves
  // the message.
  if (::getcwd(buffer, sizeof buffer) == nullptr) return path;
  const std::string dir = buffer;
  return dir == "/" ? "/" + path : dir + "/" + path;
}

// Works on the text alone: "a/b.dat" gives "a", "/b.dat" gives "/".
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string join_path(const std::string& dir, const std::string& name) {
  // A slash here would turn a relative name into one in the root.
  if (dir.empty()) return name;
  return dir + "/" + name;
}

}  // namespace vel
