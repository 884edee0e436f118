// Paths as the door and VELMODE name their files: the directory a file is
// in, a name joined to a directory, and a path as the sysop reads it (also
// in the message of a file that cannot be used).
#pragma once

#include <cerrno>
#include <string>

namespace vel {

// Throws run_time_error "<what> <full path>: <the system's reason>".
[[noreturn]] void throw_file_error(const std::string& what, const std::string& path, int error = errno);

// A path as the sysop reads it in a message: a relative one is given from
// the working directory.
std::string full_path(const std::string& path);

// The directory a path names its file in: "." for a bare name, "/" for
// one in the root.
std::string directory_of(const std::string& path);
// path joined with name by "/" (nothing added when dir is empty).
std::string join_path(const std::string& dir, const std::string& name);

}  // namespace vel
