// The two settings files: VELMORAN.CFG (27 lines) and COLOURS.CFG (42
// lines), read by line number through the settings table, with the default
// colours.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vel {

struct colour_pair {
  std::int16_t fg = 7;
  std::int16_t bg = 0;
};

struct settings {
  // VELMORAN.CFG's settings, as text, in line order (settings_table.cpp
  // holds each line's number, name, fresh value and question).
  std::string min_phone_length;
  std::string max_same_digits;
  std::string max_phone_length;
  std::string allow_same_surname_duplicates;
  std::string hang_up_duplicates;
  std::string reserved_6;
  std::string local_prefix_digit;
  std::string local_area_code;
  std::string add_prefix_without_area_code;
  std::string area_code_lead_digits;
  std::string bbs_name;
  std::string lamer_password;
  std::string password_mask_char;
  std::string max_password_attempts;
  std::string allow_explanation;
  std::string log_file;
  std::string check_voice_numbers;
  std::string check_data_numbers;
  std::string add_lamer_password;
  std::string remove_lamer_password;
  std::string exit_delay;
  std::string lamer_list_header_lines;
  std::string new_user_password_required;
  std::string new_user_password;
  std::string reserved_25;
  std::string reserved_26;
  std::string reserved_27;

  // COLOURS.CFG's words and colour pairs, in line order.
  std::string passed_word;
  std::string failed_word;
  colour_pair pass_colour;
  colour_pair fail_colour;
  colour_pair prompt_colour;
  colour_pair password_colour;
  colour_pair title_colour;
  colour_pair spare_colour_13;
  colour_pair spare_colour_15;
  colour_pair lamer_field_colour;
  colour_pair lamer_title_colour;
  colour_pair lamer_list_colour;
  colour_pair lamer_pause_colour;
  colour_pair lamer_prompt_colour;
  colour_pair more_prompt_colour;
  std::array<std::int16_t, 14> spare_colours_29_42{};
};

inline constexpr const char* settings_file_name = "VELMORAN.CFG";
inline constexpr const char* colours_file_name = "COLOURS.CFG";
inline constexpr int settings_line_count = 27;
inline constexpr int colours_line_count = 42;

enum class settings_load_result {
  loaded,
  settings_missing,  // VELMORAN.CFG absent: the configuration program
  settings_empty,    // VELMORAN.CFG of no bytes: the same; the file is left as it is
  too_short,         // either file has too few lines: the configuration-error screen
};

// What start-up tells the sysop, and what the configuration dialogue keeps.
struct settings_load_details {
  std::string file;              // the file that is missing, empty or short
  std::size_t lines_found = 0;   // of a short file
  std::size_t lines_wanted = 0;
  // VELMORAN.CFG's 27 lines as read, when it had them all (also when
  // COLOURS.CFG is short); empty otherwise.
  std::vector<std::string> settings_lines;
};

// Loads VELMORAN.CFG and COLOURS.CFG from the current directory, writing
// the default COLOURS.CFG when it is absent or empty. A short VELMORAN.CFG
// still sets the settings its lines reach (the dialogue carries line 6 on).
// Reading needs read access only; a settings file that cannot be read, or a
// directory in its place, is a run-time error.
settings_load_result load_settings(settings& values, settings_load_details& details);
settings_load_result load_settings(settings& values);

// The sysop's text for a load that failed: "<path> is missing", "... is
// empty" or "... has only N of the 27 lines".
std::string settings_problem(settings_load_result result, const settings_load_details& details);

// The 27 values in line order, and back.
std::vector<std::string> settings_file_lines(const settings& values);
void set_settings_from_lines(settings& values, const std::vector<std::string>& lines);
void set_colours_from_lines(settings& values, const std::vector<std::string>& lines);

// The 42 lines of the default COLOURS.CFG.
const std::vector<std::string>& default_colour_lines();
// Writes the default COLOURS.CFG (called only when it is absent).
void write_default_colours();

}  // namespace vel
