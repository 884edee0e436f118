// Appends on a POSIX file system: flock(), a look through the file with
// pread(), and one write() under O_APPEND.
#include "door/text_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "door/end_of_file_mark.h"
#include "door/errors.h"
#include "door/posix/file_paths.h"
#include "door/posix/flock_wait.h"
#include "door/posix/held_files.h"
#include "door/posix/write_all.h"
#include "door/regular_files.h"
#include "door/text_file.h"

namespace vel {
namespace {

// The bytes past what readers see are kept for taking an append back, up
// to this many; past it only the mark is put back, which every reader sees
// as the same file.
constexpr std::size_t most_unseen_bytes_kept = 1024 * 1024;

// Appends to the locked, open file: the end-of-file mark and what only
// line ends and blanks follow cut, a missing line end supplied and the
// bytes written in one write; or the file left as it was.
void append_locked(int fd, const std::string& path, std::string_view bytes, bool durable, std::uint64_t& unmarked) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw_file_error("cannot examine", path);
  const readers_end end = find_readers_end(fd, info.st_size, path, static_cast<off_t>(unmarked));
  if (end.text_after)
    throw run_time_error(text_after_mark("cannot append to", path, end.at, "where every reader stops"));
  std::string out;
  if (!end.ends_line) out = "\r\n";
  out += bytes;
  std::string unseen;
  if (end.at < info.st_size) {
    const auto length = static_cast<std::size_t>(info.st_size - end.at);
    if (length <= most_unseen_bytes_kept) {
      unseen.resize(length);
      unseen.resize(read_at(fd, unseen.data(), length, end.at, path));
    } else {
      unseen.assign(1, end_of_file_mark);
    }
    if (::ftruncate(fd, end.at) != 0) throw_file_error("cannot append to", path);
  }
  if (write_whole(fd, out) && (!durable || ::fsync(fd) == 0)) {
    const std::size_t mark = out.find(end_of_file_mark);
    unmarked = static_cast<std::uint64_t>(end.at) + (mark == std::string::npos ? out.size() : mark);
    return;
  }
  const int error = errno;
  // Taken back whole, the cut bytes put back: the file is as it was.
  if (::ftruncate(fd, end.at) == 0 && !unseen.empty()) (void)write_whole(fd, unseen);
  throw_file_error("cannot append to", path, error);
}

void append_core(unique_fd& fd, const std::string& path, std::string_view bytes, file_access access, bool durable,
                 std::uint64_t& unmarked) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (!fd) {
      unmarked = 0;
      // Read as well as written: the file is looked through before each
      // append.
      fd = open_regular_file(path, O_RDWR | O_APPEND | O_NOFOLLOW);
      // What a process killed while it created or replaced the file left
      // beside it goes with the first append of a run.
      if (fd) remove_stale_temporaries(path);
      if (!fd) {
        unique_fd created;
        if (create_holding(path, bytes, access, durable, &created)) {
          fd = std::move(created);
          const std::size_t mark = bytes.find(end_of_file_mark);
          unmarked = mark == std::string_view::npos ? bytes.size() : mark;
          return;
        }
        continue;  // another node created it first: append to that one
      }
    }
    exclusive_lock lock(fd.get(), path);
    if (!names_open_file(path, fd.get(), false)) {
      fd.reset();  // replaced or removed while this waited: the file is the one path names now
      continue;
    }
    append_locked(fd.get(), path, bytes, durable, unmarked);
    return;
  }
  throw run_time_error("cannot append to " + full_path(path) + ": it keeps being replaced");
}

}  // namespace

void append_to_open_file(open_append_file& file, const std::string& path, std::string_view bytes,
                         file_access access, bool durable) {
  unique_fd held = std::move(file.fd);
  append_core(held, path, bytes, access, durable, file.unmarked);
  file.fd = std::move(held);
}

void append_text(const std::string& path, std::string_view bytes, file_access access, bool durable) {
  unique_fd fd;
  std::uint64_t unmarked = 0;
  append_core(fd, path, bytes, access, durable, unmarked);
  if (!fd.close()) throw_file_error("cannot close", path);
}

void append_lines(const std::string& path, const std::vector<std::string>& lines, file_access access, bool durable) {
  append_text(path, dos_text(lines), access, durable);
}

}  // namespace vel
