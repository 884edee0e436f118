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
#include "door/posix/trace.h"
#include "door/posix/write_all.h"
#include "door/regular_files.h"
#include "door/text_file.h"

namespace vel {
namespace {

// The bytes past what readers see are kept for taking an append back, up
// to this many; past it only the mark is put back, which every reader sees
// as the same file.
constexpr std::size_t most_unseen_bytes_kept = 1024 * 1024;

// What an append knows of the file before it looks: its first `unmarked`
// bytes hold no end-of-file mark, and the last of them, when it is known.
struct known_start {
  std::uint64_t unmarked = 0;
  bool before_known = false;
  char before = '\n';
};

// Appends to the locked, open file (info: what fstat() says of it now): the
// end-of-file mark and what only line ends and blanks follow cut, a missing
// line end supplied and the bytes written in one write; or the file left as
// it was.
void append_locked(int fd, const struct stat& info, const std::string& path, std::string_view bytes, bool durable,
                   known_start& known) {
  const auto from = static_cast<off_t>(known.unmarked);
  const readers_end end =
      find_readers_end(fd, info.st_size, path, from, known.before_known && from > 0 ? &known.before : nullptr);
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
    const std::size_t clear = mark == std::string::npos ? out.size() : mark;
    known.unmarked = static_cast<std::uint64_t>(end.at) + clear;
    known.before_known = clear > 0;
    if (clear > 0) known.before = out[clear - 1];
    return;
  }
  const int error = errno;
  // Taken back whole, the cut bytes put back: the file is as it was.
  if (::ftruncate(fd, end.at) == 0 && !unseen.empty()) (void)write_whole(fd, unseen);
  throw_file_error("cannot append to", path, error);
}

// What the file open on fd is known to begin with, by what a reading of it
// found: nothing when that was another file, or the file is now shorter.
known_start start_known(const struct stat& info, const unmarked_extent* read) {
  if (!read || !read->known || static_cast<std::uint64_t>(info.st_dev) != read->device ||
      static_cast<std::uint64_t>(info.st_ino) != read->inode || read->bytes > static_cast<std::uint64_t>(info.st_size))
    return {};
  return {read->bytes, false, '\n'};
}

void append_core(unique_fd& fd, const std::string& path, std::string_view bytes, file_access access, bool durable,
                 known_start& known, const unmarked_extent* read = nullptr) {
  traced_operation traced(trace_topic::file, "append to", path);
  const auto count = static_cast<long long>(bytes.size());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    bool opened = false;
    if (!fd) {
      known = {};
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
          known.unmarked = mark == std::string_view::npos ? bytes.size() : mark;
          known.before_known = known.unmarked > 0;
          if (known.unmarked > 0) known.before = bytes[known.unmarked - 1];
          traced.outcome("created holding", count, "bytes");
          return;
        }
        continue;  // another node created it first: append to that one
      }
      opened = true;
    }
    exclusive_lock lock(fd.get(), path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throw_file_error("cannot examine", path);
    if (!names_file(path, info, false)) {
      fd.reset();  // replaced or removed while this waited: the file is the one path names now
      continue;
    }
    if (opened) known = start_known(info, read);
    append_locked(fd.get(), info, path, bytes, durable, known);
    traced.outcome(durable ? "appended and synced" : "appended", count, "bytes");
    return;
  }
  throw run_time_error("cannot append to " + full_path(path) + ": it keeps being replaced");
}

known_start known_of(const open_append_file& file) {
  return {file.unmarked, file.before_known, file.before_unmarked};
}

void keep(open_append_file& file, const known_start& known) {
  file.unmarked = known.unmarked;
  file.before_known = known.before_known;
  file.before_unmarked = known.before;
}

}  // namespace

void append_to_open_file(open_append_file& file, const std::string& path, std::string_view bytes,
                         file_access access, bool durable) {
  unique_fd held = std::move(file.fd);
  known_start known = known_of(file);
  append_core(held, path, bytes, access, durable, known);
  keep(file, known);
  file.fd = std::move(held);
}

bool open_for_appends(open_append_file& file, const std::string& path) {
  file = {};
  struct stat info {};
  unique_fd fd = open_regular_file(path, O_RDWR | O_APPEND | O_NOFOLLOW, info);
  if (!fd || info.st_size == 0) return false;
  remove_stale_temporaries(path);
  file.fd = std::move(fd);
  return true;
}

bool append_while_at_path(open_append_file& file, const std::string& path, std::string_view bytes, bool durable) {
  unique_fd held = std::move(file.fd);
  if (!held) return false;
  {
    traced_operation traced(trace_topic::file, "append to", path);
    exclusive_lock lock(held.get(), path);
    struct stat info {};
    if (::fstat(held.get(), &info) != 0) throw_file_error("cannot examine", path);
    // Deleted, or the path names another file now: nothing is written.
    if (info.st_nlink == 0 || !names_file(path, info, false)) {
      traced.outcome("not written: the path names another file now");
      return false;
    }
    known_start known = known_of(file);
    append_locked(held.get(), info, path, bytes, durable, known);
    keep(file, known);
    traced.outcome(durable ? "appended and synced" : "appended", static_cast<long long>(bytes.size()), "bytes");
  }
  file.fd = std::move(held);
  return true;
}

void append_text(const std::string& path, std::string_view bytes, file_access access, bool durable) {
  unique_fd fd;
  known_start known;
  append_core(fd, path, bytes, access, durable, known);
  if (!fd.close()) throw_file_error("cannot close", path);
}

void append_text(const std::string& path, std::string_view bytes, file_access access, bool durable,
                 const unmarked_extent& read) {
  unique_fd fd;
  known_start known;
  append_core(fd, path, bytes, access, durable, known, &read);
  if (!fd.close()) throw_file_error("cannot close", path);
}

void append_lines(const std::string& path, const std::vector<std::string>& lines, file_access access, bool durable) {
  append_text(path, dos_text(lines), access, durable);
}

}  // namespace vel
