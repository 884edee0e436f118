// Files written whole on a POSIX file system: written beside their place,
// synced, then renamed or linked into it.
#include "door/whole_file.h"

#include <fcntl.h>
#include <sys/file.h>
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

void write_all(int fd, std::string_view bytes, const std::string& path) {
  if (!write_whole(fd, bytes)) throw_file_error("cannot write", path);
}

// A rename or link is on the disk once its directory is.
void sync_directory_of(const std::string& path) {
  const unique_fd directory(::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory) (void)::fsync(directory.get());
}

// Gives a new file the mode and group of the file it replaces; a group the
// process is no member of stays its own.
void take_mode_of(int fd, const struct stat& old, const std::string& path) {
  if (::fchmod(fd, old.st_mode & 0777) != 0) throw_file_error("cannot set the mode of", path);
  struct stat now {};
  if (::fstat(fd, &now) != 0 || now.st_gid == old.st_gid) return;
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) return;  // not a group of this process
}

// Replaces path by the temporary open on fd: given the mode of the file it
// replaces (when there was one), written, synced and renamed over path, the
// rename then synced too. On a failure the temporary goes and path is left
// as it was.
void rename_over(const std::string& path, int fd, const std::string& temporary_path, const struct stat* old,
                 std::string_view bytes) {
  try {
    if (old) take_mode_of(fd, *old, temporary_path);
    write_all(fd, bytes, temporary_path);
    if (::fsync(fd) != 0) throw_file_error("cannot sync", temporary_path);
    if (::rename(temporary_path.c_str(), path.c_str()) != 0) throw_file_error("cannot rename over", path);
  } catch (...) {
    ::unlink(temporary_path.c_str());
    throw;
  }
  sync_directory_of(path);
}

}  // namespace

bool create_holding(const std::string& path, std::string_view bytes, file_access access, bool durable,
                    unique_fd* kept) {
  traced_operation traced(trace_topic::file, "create", path);
  // What a process killed while creating this file left beside it goes first.
  remove_stale_temporaries(path);
  temporary_file temporary = create_temporary_beside(path, static_cast<unsigned>(access));
  const bool written = write_whole(temporary.fd.get(), bytes) && (!durable || ::fsync(temporary.fd.get()) == 0);
  if (!written) {
    const int error = errno;
    ::unlink(temporary.path.c_str());
    throw_file_error("cannot write", path, error);
  }
  if (!move_into_place(temporary.path, path)) {
    const int error = errno;
    ::unlink(temporary.path.c_str());
    if (error == EEXIST || error == ENOENT) {
      traced.outcome("already there");
      return false;
    }
    throw_file_error("cannot create", path, error);
  }
  traced.outcome("created holding", static_cast<long long>(bytes.size()), "bytes");
  if (durable) sync_directory_of(path);
  ::flock(temporary.fd.get(), LOCK_UN);
  if (kept) {
    // Kept for more appends: from now on they go to the end, wherever other
    // nodes' appends have moved it.
    const int status = ::fcntl(temporary.fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(temporary.fd.get(), F_SETFL, status | O_APPEND) != 0) throw_file_error("cannot append to", path);
    *kept = std::move(temporary.fd);
  }
  return true;
}

bool create_text_file(const std::string& path, std::string_view bytes, file_access access, bool durable) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return false;
    if (create_holding(path, bytes, access, durable, nullptr)) return true;
  }
  return false;
}

void write_file(const std::string& path, std::string_view bytes, unsigned mode) {
  traced_operation traced(trace_topic::file, "write", path);
  unique_fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!fd) throw_file_error("cannot create", path);
  write_all(fd.get(), bytes, path);
  if (!fd.close()) throw_file_error("cannot close", path);
  traced.outcome("written", static_cast<long long>(bytes.size()), "bytes");
}

void replace_file(const std::string& path, std::string_view bytes, file_access access) {
  traced_operation traced(trace_topic::file, "replace", path);
  remove_stale_temporaries(path);
  struct stat old {};
  const bool had_old = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  temporary_file temporary = create_temporary_beside(path, static_cast<unsigned>(access));
  rename_over(path, temporary.fd.get(), temporary.path, had_old ? &old : nullptr, bytes);
  traced.outcome(had_old ? "replaced holding" : "created holding", static_cast<long long>(bytes.size()), "bytes");
}

locked_file lock_for_change(const std::string& path) {
  traced_operation traced(trace_topic::lock, "lock for a change", path);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    locked_file file{open_regular_file(path, O_RDONLY | O_NOFOLLOW), path};
    if (!file.fd) throw_file_error("cannot open", path, ENOENT);
    lock_waiting(file.fd.get(), LOCK_EX, path);
    // Another node's rewrite may have put a new file in place meanwhile.
    if (names_open_file(path, file.fd.get(), false)) {
      traced.outcome("locked");
      return file;
    }
  }
  throw run_time_error("cannot lock " + full_path(path) + ": it keeps being replaced");
}

std::vector<std::string> read_locked_lines(const locked_file& file) {
  // A second descriptor of the same open file: it shares the lock.
  unique_fd copy(::fcntl(file.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!copy) throw_file_error("cannot read", file.path);
  if (::lseek(copy.get(), 0, SEEK_SET) != 0) throw_file_error("cannot read", file.path);
  dos_text_reader reader(std::move(copy), file.path);
  std::vector<std::string> lines;
  while (!reader.at_end()) {
    lines.push_back(reader.read_line());
    if (reader.cut_lines())
      throw run_time_error("cannot rewrite " + full_path(file.path) + ": line " + std::to_string(lines.size()) +
                           " is longer than " + std::to_string(dos_text_reader::max_line_length) +
                           " bytes, more than the door keeps of a line; the file is left as it is");
  }
  // What follows the end-of-file mark would be lost with the rewrite.
  struct stat info {};
  if (::fstat(file.fd.get(), &info) != 0) throw_file_error("cannot examine", file.path);
  const readers_end end = find_readers_end(file.fd.get(), info.st_size, file.path);
  if (end.text_after)
    throw run_time_error(
        text_after_mark("cannot rewrite", file.path, end.at, "which a rewrite would lose; the file is left as it is"));
  return lines;
}

namespace {

// The fixed-name temporary, created exclusively; a regular leftover that
// no process holds is removed first. Comes locked.
unique_fd create_fixed_temporary(const std::string& temporary_path, unsigned mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    unique_fd fd(::open(temporary_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd) {
      if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::unlink(temporary_path.c_str());
        throw_file_error("cannot lock", temporary_path, error);
      }
      return fd;
    }
    if (errno != EEXIST) throw_file_error("cannot create", temporary_path);
    struct stat there {};
    if (::lstat(temporary_path.c_str(), &there) != 0) continue;  // gone meanwhile
    if (!S_ISREG(there.st_mode))
      throw run_time_error("cannot create " + full_path(temporary_path) + ": something that is not a regular file is in the way: remove it");
    unique_fd old(::open(temporary_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!old) continue;
    if (::flock(old.get(), LOCK_EX | LOCK_NB) != 0)
      throw run_time_error("cannot create " + full_path(temporary_path) + ": it is being written by another process");
    if (names_open_file(temporary_path, old.get(), false)) ::unlink(temporary_path.c_str());
  }
  throw run_time_error("cannot create " + full_path(temporary_path) + ": it keeps reappearing");
}

}  // namespace

void replace_locked_file(locked_file& file, const std::string& temporary_path, std::string_view bytes) {
  traced_operation traced(trace_topic::file, "replace", file.path);
  struct stat old {};
  if (::fstat(file.fd.get(), &old) != 0) throw_file_error("cannot examine", file.path);
  unique_fd fd = create_fixed_temporary(temporary_path, 0600);
  rename_over(file.path, fd.get(), temporary_path, &old, bytes);
  traced.outcome("replaced holding", static_cast<long long>(bytes.size()), "bytes");
}

}  // namespace vel
