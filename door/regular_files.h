// What is at a path, as the door finds its files: only regular files are
// opened (never a FIFO or a device, which could block or act, and a file
// the door writes never through a symbolic link), the presence test's look,
// and the lookup of a DOS name whatever its letter case.
#pragma once

#include <string>

#include "door/posix/unique_fd.h"

namespace vel {

// Opens an existing regular file with the given open flags (O_NOFOLLOW
// refuses a symbolic link), without blocking on a FIFO or a device and
// without taking a controlling terminal; the descriptor is blocking again
// once the file is known to be a regular one. Empty when the file does not
// exist; throws run_time_error naming the full path otherwise: "cannot open
// <path>: not a regular file", "cannot open <path>: a symbolic link, which
// the door does not write through", or the system's reason.
unique_fd open_regular_file(const std::string& path, int flags);

// For the presence test: true when path names a regular file of at least
// one byte. A missing file is false; an empty one is deleted and false,
// under its lock and only while the path still names it, so that a node
// appending to it at that moment never writes into a deleted file. A path
// that cannot be opened for reading, or that is not a regular file, is a
// run_time_error.
bool present_unless_empty(const std::string& path);

// What the presence test finds at a path, changing nothing.
enum class file_presence { absent, empty, present };
// A regular file of at least one byte is present, one of none empty; a
// missing file or directory (also one deleted while it is looked at) is
// absent. Reading is all it needs. A directory or another non-regular file
// in its place (never opened: a FIFO or a device could block or act), or a
// file that cannot be read, is a run_time_error naming the file and the
// reason.
file_presence examine_regular_file(const std::string& path);

// The path of an existing file: the path itself when it exists, otherwise a
// file in the same directory whose name matches the last component without
// regard to letter case; the path unchanged when neither exists.
std::string find_dos_file(const std::string& path);

// True when a regular file exists at path (a link to one counts).
bool regular_file_exists(const std::string& path);
// True when anything exists at path.
bool path_exists(const std::string& path);
// Deletes the file; false when it could not be deleted.
bool delete_file(const std::string& path);

// Why dir cannot hold files: the system's reason (missing, not a
// directory, not searchable), or "" when it is a directory.
std::string directory_problem(const std::string& dir);

}  // namespace vel
