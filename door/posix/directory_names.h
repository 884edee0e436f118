// The names in a directory, for the lookups of DOS names without regard to
// letter case and the search for what killed processes left beside a file.
// A directory is read afresh at every look, unless its names are
// remembered: then each directory is read once, and what it held then
// stands for it until they are forgotten. A check run remembers them: it
// takes none of the sysop's time, and the files it and other nodes make
// there are looked for under their exact names first.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vel {

// Remembering on (what was read before is forgotten) or off.
void remember_directory_names(bool on);

// Calls each(name) for every name in dir but "." and "..", until it
// returns false. False when the directory cannot be read.
bool for_each_directory_name(const std::string& dir, const std::function<bool(std::string_view)>& each);

}  // namespace vel
