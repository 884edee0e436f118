// Files written whole, so that no reader ever sees one half-written: files
// created holding their content in one step, atomic replacement keeping
// the mode, and the locked rewrite of a shared list through a fixed-name
// temporary. Temporaries are the platform's (door/posix/held_files.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/posix/unique_fd.h"

namespace vel {

// Who may read a file the door creates (the umask may take more away). An
// existing file keeps the mode it has: appends never change it, and a
// rewrite gives the new file the old one's mode.
enum class file_access : unsigned {
  owner_only = 0600,  // callers' names and numbers, passwords
  everyone = 0644,    // the lists, the log, settings without secrets
};

// Creates path holding the bytes, in one step: written whole beside it,
// then moved into place, so no other node ever sees it empty, with the mode
// `access` gives; with durable, on the disk before this returns. What
// killed processes left beside path is removed first. False when path
// exists already; kept (when not null) then holds the new file's
// descriptor, unlocked and appending. A failure is a run_time_error naming
// path and the reason, with nothing left behind.
bool create_holding(const std::string& path, std::string_view bytes, file_access access, bool durable,
                    unique_fd* kept);

// Creates the file holding the bytes in one step, as append_text creates a
// missing one; false, with nothing written, when the file exists already.
bool create_text_file(const std::string& path, std::string_view bytes, file_access access, bool durable = false);

// Writes the bytes to a temporary file beside path, fsyncs it and renames
// it over path: the old file stays whole until the new one is. The new file
// gets the old one's mode (set before any byte is written), or `access`
// for a file that did not exist. Temporaries that a killed process left
// beside path are removed first. Throws run_time_error on failure, leaving
// the old file as it was.
void replace_file(const std::string& path, std::string_view bytes, file_access access = file_access::everyone);

// A shared file held under flock(LOCK_EX) for a read-modify-write (the
// lamer list's removal). Opened without following a link; the lock is on
// the file the path names, checked after it was taken.
struct locked_file {
  unique_fd fd;
  std::string path;
};
// Throws run_time_error when the file is missing or cannot be locked.
locked_file lock_for_change(const std::string& path);
// All lines of the locked file, for a rewrite that must keep every byte a
// reader sees: a line longer than dos_text_reader::max_line_length, or text
// after the end-of-file mark (which readers never see, but which the
// rewrite would lose), is a run_time_error naming the file and the line or
// byte.
std::vector<std::string> read_locked_lines(const locked_file& file);
// Replaces the locked file through a temporary of a fixed name (LAMERS.NEW):
// created exclusively without following a link (a symbolic link, FIFO or
// other non-regular file of that name is refused; a regular one that no
// live process holds is a leftover of a killed run and is removed first),
// given the old file's mode, written, fsynced and renamed over the file
// while the lock is still held.
void replace_locked_file(locked_file& file, const std::string& temporary_path, std::string_view bytes);

// Creates or truncates the file and writes the bytes (one write).
void write_file(const std::string& path, std::string_view bytes, unsigned mode = 0644);

}  // namespace vel
