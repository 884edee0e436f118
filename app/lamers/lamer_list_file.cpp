// The removal rewrite of the lamer list.
#include "app/lamers/lamer_list_file.h"

#include "door/dos_text.h"
#include "door/drop_file.h"
#include "door/errors.h"
#include "door/text_file.h"
#include "door/whole_file.h"

namespace vel {

std::string lamer_key(std::string_view name) { return capitalised(trim_spaces(name)); }

std::vector<std::string> lines_without_lamer(const std::vector<std::string>& lines, std::string_view typed_name) {
  std::string key = lamer_key(typed_name);
  std::vector<std::string> kept;
  kept.reserve(lines.size());
  for (const std::string& line : lines) {
    if (lamer_key(line) != key) kept.push_back(line);
  }
  return kept;
}

void remove_from_lamer_list(const std::string& list_path, const std::string& new_path, std::string_view typed_name) {
  // The list stays locked from the reading to the rename, so an add or
  // another removal on another node waits and then works on the new list.
  // The new list is written whole and synced before it is renamed over the
  // old one: the list other nodes read is at every moment one or the other.
  locked_file list = lock_for_change(list_path);
  const std::vector<std::string> lines = read_locked_lines(list);
  replace_locked_file(list, new_path, dos_text(lines_without_lamer(lines, typed_name)));
}

}  // namespace vel
