// What can be learnt of a path without opening it: its kind, size and
// mode, this user's access to it, and whether a process holds an flock()
// on it; and who this process runs as, and where. The sysop's set-up check
// looks at the node through these, changing nothing.
#pragma once

#include <string>

namespace vel {

struct file_facts {
  std::string path;
  bool exists = false;         // something is there (a link is followed)
  std::string missing_reason;  // when not: the system's reason ("No such file or directory", "Permission denied")
  bool unreachable = false;    // not for another reason than a missing name (a directory on the way not searchable)
  bool symbolic_link = false;  // the path itself is a symbolic link, whether or not what it names exists
  std::string link_target;     // what such a link names
  bool regular = false;
  bool directory = false;
  bool character_device = false;
  bool readable = false;  // by this user
  bool writable = false;
  bool runnable = false;
  long long size = 0;
  unsigned mode = 0;  // the permission bits
};

// The facts of what path names (a link is followed, and also noted).
file_facts look_at_path(const std::string& path);

// True when dir is a directory this user may create files in.
bool directory_writable(const std::string& dir);

// True when a process holds an flock() on the file: the kernel's table of
// locks is read, so that the look takes no lock itself and no process that
// tries the lock at this moment finds it busy.
bool flock_held(const std::string& path);

struct process_user {
  std::string name;  // empty when the user database has no name for it
  unsigned uid = 0;
};
// The user this process acts as.
process_user effective_user();

// The current directory, or "." when it cannot be named.
std::string working_directory();

}  // namespace vel
