// Files held with an flock() while they matter: a temporary while it is
// made beside the file it is to become, and a lock file while its lock
// lasts. The flock marks the file as alive, so that only what a killed
// process left is ever taken for a leftover or a stale lock. VELMODE and the
// door both use these, and nothing else of the platform.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "door/posix/unique_fd.h"

namespace vel {

// True when path (the link itself when follow is false) names the file open
// on fd: a file replaced by a rename or removed since it was opened no
// longer is the file at the path.
bool names_open_file(const std::string& path, int fd, bool follow);
// True while path names the file open on fd (a link is not followed) and
// that file is not deleted.
bool still_at_path(int fd, const std::string& path);

// ---- Temporaries ----
// A temporary file beside path: in the same directory, under a name no
// other process can guess ("<path>.tmp-XXXXXX"), created exclusively and
// without following a planted link. It is created without permissions,
// flocked, and only then given its mode (less the umask): so a temporary
// that has permissions and whose flock nobody holds was left by a killed
// process, and one without permissions is being made this moment. The
// caller renames or links it into place while it still holds it, or
// removes it.
struct temporary_file {
  unique_fd fd;
  std::string path;
};
// False, with errno set, when it cannot be made.
bool make_temporary_beside(const std::string& path, unsigned mode, temporary_file& made);
// The same; a failure is a run_time_error naming path and the reason.
temporary_file create_temporary_beside(const std::string& path, unsigned mode);
// Moves a finished temporary to path unless a file is there already: a
// rename that never replaces, or on a file system without one a hard link
// (the temporary's name then removed). True once it is in place; false,
// with errno set, when not (EEXIST: a file is there; ENOENT: the temporary
// is gone).
bool move_into_place(const std::string& temporary, const std::string& path);
// Removes what killed processes left beside path: the "<path>.tmp-XXXXXX"
// names whose flock nobody holds (one still without permissions only once
// it is a minute old), and the older names "<path>.new-<pid>" and
// "<path>.<pid>.new" of processes that are gone. Never fails.
void remove_stale_temporaries(const std::string& path);

// ---- Lock files ----
// A small file at a fixed path that one process at a time holds, keeping
// it open with flock(LOCK_EX) on it for as long as it does. The path only
// ever changes hands in these ways: a new lock appears where there was
// none, already written and flocked (an exclusive rename or link, which
// fails when a file is there); a holder deletes its own lock, then lets its
// flock go; a process that got the flock of a lock file nobody holds, and
// found the path still naming that file, renames a new flocked lock over
// it. The flock of the old file is the right to replace it, and only one
// process has it at a time: a second one that flocks the old file after
// the first replaced it finds the path naming another file. Whose lock may
// be taken is the caller's rule.
struct file_identity {
  unsigned long long device = 0, inode = 0;
  bool operator==(const file_identity&) const = default;
};
// A lock file this process holds.
struct held_lock_file {
  unique_fd fd;
  std::string path;  // where it was put in place
  file_identity identity;
  bool held() const { return static_cast<bool>(fd); }
};
// An existing lock file opened (read-only, not through a link) to be looked
// at: fd is empty when there is none at path. A link or another
// non-regular file there is a run_time_error.
struct found_lock_file {
  unique_fd fd;
  std::uint64_t size = 0;
};
found_lock_file open_lock_file(const std::string& path);
// flock(LOCK_EX | LOCK_NB): true when this open file got it, false while
// another open file holds it.
bool lock_exclusively(int fd, const std::string& path);
// The first line of the open file, read from its start; false when it has
// none (empty, or ^Z first). Only the first 512 bytes are read.
bool read_first_line(int fd, std::string& line) noexcept;

enum class lock_placing { placed, exists, no_exclusive_placing };
// A new lock file holding text, written and flocked under a temporary name
// beside path, then moved or linked into place where no file is: testing
// for the lock and taking it are one step, and no other process ever sees
// the lock empty or unheld. no_exclusive_placing: the file system can
// neither rename without replacing nor link.
lock_placing place_new_lock_file(const std::string& path, std::string_view text, unsigned mode,
                                 held_lock_file& hold);
// The last resort of such a file system: created in place, flocked, then
// written. False when a file is there already, or another process took
// this one over in the moment before the flock.
bool create_lock_file_in_place(const std::string& path, std::string_view text, unsigned mode, held_lock_file& hold);
// A new lock file holding text, written and flocked beside path, renamed
// over the file open on old. The caller holds old's flock and has found
// path naming old after it got it; false when path no longer does.
bool replace_lock_file(const std::string& path, int old, std::string_view text, unsigned mode,
                       held_lock_file& hold);
// Lets the lock go: the file at hold.path is deleted only while it is
// still the file held and its first line satisfies still_ours, then the
// descriptor (and so the flock) goes. Does nothing when nothing is held;
// never throws.
void let_go_of_lock_file(held_lock_file& hold, const std::function<bool(std::string_view)>& still_ours) noexcept;

}  // namespace vel
