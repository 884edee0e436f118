// The names in a directory read with readdir(), and remembered by the
// directory's path as it was given.
#include "door/posix/directory_names.h"

#include <dirent.h>

#include <map>
#include <optional>
#include <vector>

#include "door/posix/unique_fd.h"

namespace vel {

namespace {

bool remembering = false;
// The names of each directory read while remembering; none for one that
// could not be read.
std::map<std::string, std::optional<std::vector<std::string>>, std::less<>> remembered;

std::optional<std::vector<std::string>> read_names(const std::string& dir) {
  const unique_directory d(::opendir(dir.c_str()));
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(d.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

}  // namespace

void remember_directory_names(bool on) {
  remembering = on;
  remembered.clear();
}

bool for_each_directory_name(const std::string& dir, const std::function<bool(std::string_view)>& each) {
  if (!remembering) {
    const unique_directory d(::opendir(dir.c_str()));
    if (!d) return false;
    while (const dirent* entry = ::readdir(d.get())) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != ".." && !each(name)) break;
    }
    return true;
  }
  auto found = remembered.find(dir);
  if (found == remembered.end()) found = remembered.emplace(dir, read_names(dir)).first;
  if (!found->second) return false;
  for (const std::string& name : *found->second)
    if (!each(name)) break;
  return true;
}

}  // namespace vel
