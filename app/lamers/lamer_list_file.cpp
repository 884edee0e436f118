// The removal rewrite of the lamer list.
#include "app/lamers/lamer_list_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "door/dos_text.h"
#include "door/drop_file.h"
#include "door/errors.h"
#include "door/text_file.h"

namespace vel {

namespace {

[[noreturn]] void fail(const char* what, const std::string& path) {
  throw run_time_error(std::string(what) + " " + path + ": " + std::strerror(errno));
}

// Writes the new list whole and syncs it before the rename, so that the
// list other nodes read is at every moment either the old one or the new.
void write_synced(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail("cannot create", path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      fail("cannot write", path);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    ::close(fd);
    fail("cannot sync", path);
  }
  if (::close(fd) != 0) fail("cannot close", path);
}

}  // namespace

std::string lamer_key(std::string_view name) { return capitalised(trim_spaces(name)); }

std::vector<std::string> lines_without_lamer(const std::vector<std::string>& lines, std::string_view typed_name) {
  std::string key = lamer_key(typed_name);
  std::vector<std::string> kept;
  kept.reserve(lines.size());
  for (const std::string& line : lines) {
    if (lamer_key(line) != key) kept.push_back(line);
  }
  return kept;
}

void remove_from_lamer_list(const std::string& list_path, const std::string& new_path, std::string_view typed_name) {
  std::vector<std::string> lines = read_dos_lines(list_path);
  write_synced(new_path, dos_text(lines_without_lamer(lines, typed_name)));
  if (::rename(new_path.c_str(), list_path.c_str()) != 0) fail("cannot rename over", list_path);
}

}  // namespace vel
