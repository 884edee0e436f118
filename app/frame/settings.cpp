// The two settings files: VELMORAN.CFG (27 lines of text values) and
// COLOURS.CFG (two words and twenty colour pairs), read by line number, and
// the default COLOURS.CFG written when it is missing or empty.
#include "app/frame/settings.h"

#include "app/frame/frame_services.h"
#include "door/dos_text.h"
#include "door/text_file.h"

namespace vel {

namespace {

constexpr const char* settings_file = "VELMORAN.CFG";
constexpr const char* colours_file = "COLOURS.CFG";

// The setting of each VELMORAN.CFG line, in line order.
constexpr std::string settings::* const settings_fields[settings_line_count] = {
    &settings::min_phone_length,
    &settings::max_same_digits,
    &settings::max_phone_length,
    &settings::allow_same_surname_duplicates,
    &settings::hang_up_duplicates,
    &settings::reserved_6,
    &settings::local_prefix_digit,
    &settings::local_area_code,
    &settings::add_prefix_without_area_code,
    &settings::area_code_lead_digits,
    &settings::bbs_name,
    &settings::lamer_password,
    &settings::password_mask_char,
    &settings::max_password_attempts,
    &settings::allow_explanation,
    &settings::log_file,
    &settings::check_voice_numbers,
    &settings::check_data_numbers,
    &settings::add_lamer_password,
    &settings::remove_lamer_password,
    &settings::exit_delay,
    &settings::lamer_list_header_lines,
    &settings::new_user_password_required,
    &settings::new_user_password,
    &settings::reserved_25,
    &settings::reserved_26,
    &settings::reserved_27,
};

// The colour pairs of COLOURS.CFG lines 3-28, in line order.
constexpr colour_pair settings::* const colour_fields[] = {
    &settings::pass_colour,         &settings::fail_colour,        &settings::prompt_colour,
    &settings::password_colour,     &settings::title_colour,       &settings::spare_colour_13,
    &settings::spare_colour_15,     &settings::lamer_field_colour, &settings::lamer_title_colour,
    &settings::lamer_list_colour,   &settings::lamer_pause_colour, &settings::lamer_prompt_colour,
    &settings::more_prompt_colour,
};

}  // namespace

settings_load_result load_settings(settings& values, settings_load_details& details) {
  details = {};
  details.file = dos_name(settings_file);
  // Never deleted here: with a caller on the line the door only says it is
  // not set up, and leaves the sysop's files as they are.
  const file_presence presence = examine_file(settings_file);
  if (presence == file_presence::absent) return settings_load_result::settings_missing;
  if (presence == file_presence::empty) return settings_load_result::settings_empty;
  std::vector<std::string> lines;
  const bool whole = read_first_dos_lines(details.file, settings_line_count, lines);
  set_settings_from_lines(values, lines);
  values.lamer_password = upper_case(values.lamer_password);
  if (!whole) {
    details.lines_found = lines.size();
    details.lines_wanted = settings_line_count;
    return settings_load_result::too_short;
  }
  details.settings_lines = lines;

  if (!file_present(colours_file)) write_default_colours();
  details.file = dos_name(colours_file);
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
  std::vector<std::string> lines;
  lines.reserve(settings_line_count);
  for (auto field : settings_fields) lines.push_back(values.*field);
  return lines;
}

void set_settings_from_lines(settings& values, const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < std::size(settings_fields); ++i)
    values.*settings_fields[i] = i < lines.size() ? lines[i] : std::string();
}

void set_colours_from_lines(settings& values, const std::vector<std::string>& lines) {
  auto line = [&](std::size_t i) -> std::string_view { return i < lines.size() ? std::string_view(lines[i]) : ""; };
  values.passed_word = std::string(line(0));
  values.failed_word = std::string(line(1));
  std::size_t next = 2;
  for (auto field : colour_fields) {
    (values.*field).fg = leading_number_16(line(next++));
    (values.*field).bg = leading_number_16(line(next++));
  }
  for (auto& spare : values.spare_colours_29_42) spare = leading_number_16(line(next++));
}

const std::vector<std::string>& default_colour_lines() {
  static const std::vector<std::string> lines = {
      "Passed", "Failed", "14", "1", "15", "1", "14", "1", "15", "1", "10", "1", "10", "1",
      "14",     "1",      "15", "0", "14", "0", "7",  "0", "14", "0", "14", "0", "14", "0",
      "3",      "0",      "1",  "1", "7",  "0", "10", "0", "7",  "0", "15", "4", "7",  "0"};
  return lines;
}

void write_default_colours() {
  // The whole file in one write to a temporary name, then renamed: another
  // node reading COLOURS.CFG at the same moment sees all of it or none.
  replace_file(colours_file, dos_text(default_colour_lines()));
}

}  // namespace vel
