// The two settings files: VELMORAN.CFG (27 lines of text values) and
// COLOURS.CFG (two words and twenty colour pairs), read by line number, and
// the default COLOURS.CFG written when it is missing or empty.
#include "app/frame/settings.h"

#include "app/frame/frame_services.h"
#include "app/frame/settings_table.h"
#include "door/dos_text.h"
#include "door/text_file.h"
#include "door/whole_file.h"

namespace vel {

namespace {

// The spare colours of lines 29-42, kept as numbers.
constexpr int first_spare_colour_line = 29;

}  // namespace

settings_load_result load_settings(settings& values, settings_load_details& details) {
  details = {};
  details.file = dos_name(settings_file_name);
  // Never deleted here: with a caller on the line the door only says it is
  // not set up, and leaves the sysop's files as they are.
  const file_presence presence = examine_file(settings_file_name);
  if (presence == file_presence::absent) return settings_load_result::settings_missing;
  if (presence == file_presence::empty) return settings_load_result::settings_empty;
  std::vector<std::string> lines;
  const bool whole = read_first_dos_lines(details.file, settings_line_count, lines);
  set_settings_from_lines(values, lines);
  for (const settings_line& row : settings_lines())
    if (row.upper_cased_on_load) values.*row.field = upper_case(values.*row.field);
  if (!whole) {
    details.lines_found = lines.size();
    details.lines_wanted = settings_line_count;
    return settings_load_result::too_short;
  }
  details.settings_lines = lines;

  if (!file_present(colours_file_name)) write_default_colours();
  details.file = dos_name(colours_file_name);
  if (!read_first_dos_lines(details.file, colours_line_count, lines)) {
    details.lines_found = lines.size();
    details.lines_wanted = colours_line_count;
    return settings_load_result::too_short;
  }
  set_colours_from_lines(values, lines);
  details.file.clear();
  return settings_load_result::loaded;
}

settings_load_result load_settings(settings& values) {
  settings_load_details details;
  return load_settings(values, details);
}

std::string settings_problem(settings_load_result result, const settings_load_details& details) {
  const std::string path = full_path(details.file);
  switch (result) {
    case settings_load_result::loaded:
      return {};
    case settings_load_result::settings_missing:
      return path + " is missing";
    case settings_load_result::settings_empty:
      return path + " is empty";
    case settings_load_result::too_short:
      return path + " has only " + std::to_string(details.lines_found) + " of the " +
             std::to_string(details.lines_wanted) + " lines it must have";
  }
  return {};
}

std::vector<std::string> settings_file_lines(const settings& values) {
  std::vector<std::string> lines(static_cast<std::size_t>(settings_line_count));
  for (const settings_line& row : settings_lines()) lines[static_cast<std::size_t>(row.line - 1)] = values.*row.field;
  return lines;
}

void set_settings_from_lines(settings& values, const std::vector<std::string>& lines) {
  for (const settings_line& row : settings_lines()) {
    const auto at = static_cast<std::size_t>(row.line - 1);
    values.*row.field = at < lines.size() ? lines[at] : std::string();
  }
}

void set_colours_from_lines(settings& values, const std::vector<std::string>& lines) {
  auto line = [&](int number) -> std::string_view {
    const auto at = static_cast<std::size_t>(number - 1);
    return at < lines.size() ? std::string_view(lines[at]) : "";
  };
  for (const colour_word_line& row : colour_word_lines()) values.*row.field = std::string(line(row.line));
  for (const colour_pair_line& row : colour_pair_lines()) {
    const std::int16_t fg = leading_number_16(line(row.line));
    const std::int16_t bg = leading_number_16(line(row.line + 1));
    if (row.field != nullptr) {
      values.*row.field = {fg, bg};
    } else {
      const auto at = static_cast<std::size_t>(row.line - first_spare_colour_line);
      values.spare_colours_29_42.at(at) = fg;
      values.spare_colours_29_42.at(at + 1) = bg;
    }
  }
}

const std::vector<std::string>& default_colour_lines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> made(static_cast<std::size_t>(colours_line_count));
    for (const colour_word_line& row : colour_word_lines())
      made[static_cast<std::size_t>(row.line - 1)] = std::string(row.fresh_value);
    for (const colour_pair_line& row : colour_pair_lines()) {
      made[static_cast<std::size_t>(row.line - 1)] = int_text(row.fresh_value.fg);
      made[static_cast<std::size_t>(row.line)] = int_text(row.fresh_value.bg);
    }
    return made;
  }();
  return lines;
}

void write_default_colours() {
  // The whole file in one write to a temporary name, then renamed: another
  // node reading COLOURS.CFG at the same moment sees all of it or none.
  replace_file(colours_file_name, dos_text(default_colour_lines()));
}

}  // namespace vel
