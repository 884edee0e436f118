// The removal rewrite of the lamer list.
#include "app/lamers/lamer_list_file.h"

#include "door/dos_text.h"
#include "door/drop_file.h"
#include "door/errors.h"
#include "door/text_file.h"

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
  std::vector<std::string> lines = read_dos_lines(list_path);
  // The new list is written whole and synced before it is renamed over the
  // old one: the list other nodes read is at every moment one or the other.
  replace_file(list_path, dos_text(lines_without_lamer(lines, typed_name)), 0644, new_path);
}

}  // namespace vel
