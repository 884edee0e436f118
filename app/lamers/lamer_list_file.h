// The lamer list as the manager edits it: the name a removal looks for, the
// list without that name, and the rewrite of LAMERS.CTL through LAMERS.NEW.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vel {

// What a line or a typed name is compared by: leading and trailing spaces
// removed, then proper-cased.
std::string lamer_key(std::string_view name);

// The lines whose key differs from the typed name's, each kept byte for byte.
std::vector<std::string> lines_without_lamer(const std::vector<std::string>& lines, std::string_view typed_name);

// Reads the list at list_path under its lock (a missing list is a run-time
// error, and the new list is then never created), writes the lines to keep
// to new_path (created exclusively; a link or other non-regular file there
// is refused), syncs it and renames it over the list: the old list stays
// whole until the new one is, and keeps its mode. A list the rewrite could
// not keep whole (a line longer than the reader keeps, text after its ^Z)
// is a run-time error naming it, and stays as it was.
void remove_from_lamer_list(const std::string& list_path, const std::string& new_path, std::string_view typed_name);

}  // namespace vel
