// The rows of VELMORAN.CFG and COLOURS.CFG.
#include "app/frame/settings_table.h"

#include <stdexcept>

namespace vel {

namespace {

using r = default_rule;
using s = settings;

constexpr std::array<settings_line, settings_line_count> settings_rows{{
    {.line = 1, .field = &s::min_phone_length, .name = "min_phone_length", .fresh_value = "6",
     .question = 1, .prompt = "Minimum Phone Number Length (ENTER=6): ", .max_chars = 2, .rule = r::when_empty,
     .shown_default = "ENTER=6"},
    {.line = 2, .field = &s::max_same_digits, .name = "max_same_digits", .fresh_value = "5",
     .question = 3, .prompt = "Maximum Numbers The Same In A Phone Number (ENTER=5): ", .max_chars = 2,
     .rule = r::when_empty, .shown_default = "ENTER=5"},
    {.line = 3, .field = &s::max_phone_length, .name = "max_phone_length", .fresh_value = "12",
     .question = 2, .prompt = "Maximum Phone Number Length (ENTER=12): ", .max_chars = 2, .rule = r::when_empty,
     .shown_default = "ENTER=12"},
    {.line = 4, .field = &s::allow_same_surname_duplicates, .name = "allow_same_surname_duplicates",
     .fresh_value = "N", .yes_no = true, .upper_cased = true,
     .question = 11, .shown_before = "Shall Velmoran Allow Duplicate Details For People With The Same",
     .prompt = "Surname (y/N): ", .max_chars = 2, .rule = r::when_empty, .shown_default = "y/N"},
    {.line = 5, .field = &s::hang_up_duplicates, .name = "hang_up_duplicates", .fresh_value = "Y", .yes_no = true,
     .upper_cased = true,
     .question = 10, .prompt = "Shall Velmoran Hang Up People Who Have Duplicate Details (Y/n): ", .max_chars = 2,
     .rule = r::when_empty, .shown_default = "Y/n"},
    // Never asked: the dialogue carries the loaded value on.
    {.line = 6, .field = &s::reserved_6, .name = "reserved_6", .fresh_value = "N", .upper_cased = true},
    {.line = 7, .field = &s::local_prefix_digit, .name = "local_prefix_digit", .fresh_value = "9",
     .question = 4, .prompt = "Number To Add In Front Of Local Numbers (Melbourne=9): ", .max_chars = 2,
     .rule = r::when_blank, .shown_default = "Melbourne=9"},
    {.line = 8, .field = &s::local_area_code, .name = "local_area_code", .fresh_value = "03",
     .question = 5, .prompt = "Your Local Area Code (Melbourne=03): ", .max_chars = 5, .rule = r::when_blank,
     .shown_default = "Melbourne=03"},
    // The prefix question: its prompt names the answer to line 7's.
    {.line = 9, .field = &s::add_prefix_without_area_code, .name = "add_prefix_without_area_code",
     .fresh_value = "Y", .yes_no = true, .upper_cased = true,
     .question = 7, .shown_before = "IF The Users Phone Number Does NOT Have An Areacode, Shoud Velmoran",
     .max_chars = 1, .rule = r::when_blank, .shown_default = "Y/n"},
    {.line = 10, .field = &s::area_code_lead_digits, .name = "area_code_lead_digits", .fresh_value = "",
     .question = 6, .prompt = "In Your State, What Do Area Codes Start With (Melbourne=0): ", .max_chars = 2,
     .rule = r::none, .shown_default = "Melbourne=0"},
    {.line = 11, .field = &s::bbs_name, .name = "bbs_name", .fresh_value = "Unknown BBS",
     .question = 12, .prompt = "Your BBS Name: ", .max_chars = 40, .rule = r::when_blank},
    {.line = 12, .field = &s::lamer_password, .name = "lamer_password", .is_password = true,
     .upper_cased_on_load = true, .upper_cased = true,
     .question = 13, .prompt = "Password To Let Lamers Through Velmoran: ", .max_chars = 20, .rule = r::when_blank},
    {.line = 13, .field = &s::password_mask_char, .name = "password_mask_char", .fresh_value = "\xFE",
     .question = 16, .prompt = "Password Block-Out Charactor (Eg: *): ", .max_chars = 1, .rule = r::when_blank},
    {.line = 14, .field = &s::max_password_attempts, .name = "max_password_attempts", .fresh_value = "3",
     .question = 17, .prompt = "Maximum Attempts At Password (Recommended=3): ", .max_chars = 1,
     .rule = r::when_blank_or_zero},
    {.line = 15, .field = &s::allow_explanation, .name = "allow_explanation", .fresh_value = "Y", .yes_no = true,
     .upper_cased = true,
     .question = 18, .prompt = "Allow Users To Explain Themselves (Y/n): ", .max_chars = 1, .rule = r::when_blank,
     .shown_default = "Y/n"},
    // A path on this system keeps its letter case: upper-cased, it would
    // name another file.
    {.line = 16, .field = &s::log_file, .name = "log_file", .fresh_value = "VELMORAN.LOG",
     .question = 19, .prompt = "Path And Filename For Log: ", .max_chars = 50, .rule = r::when_blank},
    {.line = 17, .field = &s::check_voice_numbers, .name = "check_voice_numbers", .fresh_value = "Y",
     .yes_no = true, .upper_cased = true,
     .question = 8, .prompt = "Check Voice Numbers (Y/n): ", .max_chars = 2, .rule = r::when_blank,
     .shown_default = "Y/n"},
    {.line = 18, .field = &s::check_data_numbers, .name = "check_data_numbers", .fresh_value = "Y", .yes_no = true,
     .upper_cased = true,
     .question = 9, .prompt = "Check Data Numbers (Y/n): ", .max_chars = 2, .rule = r::when_blank,
     .shown_default = "Y/n"},
    {.line = 19, .field = &s::add_lamer_password, .name = "add_lamer_password", .is_password = true,
     .upper_cased = true,
     .question = 14, .shown_before = "Password To Allow Users To Add Lamers To The List:", .max_chars = 30,
     .rule = r::when_blank},
    {.line = 20, .field = &s::remove_lamer_password, .name = "remove_lamer_password", .is_password = true,
     .upper_cased = true,
     .question = 15, .shown_before = "Password To Allow Users To Delete Lamers From The List:", .max_chars = 30,
     .rule = r::when_blank},
    {.line = 21, .field = &s::exit_delay, .name = "exit_delay", .fresh_value = "2", .upper_cased = true,
     .question = 20, .prompt = "Exit Delay (ENTER=2 (2 Seconds)): ", .max_chars = 5,
     .rule = r::when_blank_then_at_least_one, .shown_default = "ENTER=2 (2 Seconds)"},
    {.line = 22, .field = &s::lamer_list_header_lines, .name = "lamer_list_header_lines", .fresh_value = "8",
     .upper_cased = true,
     .question = 21, .prompt = "Lamer Listing Header Length (Lines (Default=8)): ", .max_chars = 5,
     .rule = r::when_blank_then_at_least_one, .shown_default = "Default=8"},
    // Lines 23-27 are never asked: a fresh node gets these values, an
    // existing file keeps the sysop's.
    {.line = 23, .field = &s::new_user_password_required, .name = "new_user_password_required", .fresh_value = "N",
     .yes_no = true},
    {.line = 24, .field = &s::new_user_password, .name = "new_user_password", .fresh_value = " ",
     .is_password = true},
    {.line = 25, .field = &s::reserved_25, .name = "reserved_25", .fresh_value = "Unknown"},
    {.line = 26, .field = &s::reserved_26, .name = "reserved_26", .fresh_value = "Y"},
    {.line = 27, .field = &s::reserved_27, .name = "reserved_27", .fresh_value = "Y"},
}};

constexpr std::array<colour_word_line, colour_word_count> colour_words{{
    {.line = 1, .field = &s::passed_word, .fresh_value = "Passed"},
    {.line = 2, .field = &s::failed_word, .fresh_value = "Failed"},
}};

constexpr std::array<colour_pair_line, colour_pair_count> colour_pairs{{
    {.line = 3, .field = &s::pass_colour, .fresh_value = {14, 1}},
    {.line = 5, .field = &s::fail_colour, .fresh_value = {15, 1}},
    {.line = 7, .field = &s::prompt_colour, .fresh_value = {14, 1}},
    {.line = 9, .field = &s::password_colour, .fresh_value = {15, 1}},
    {.line = 11, .field = &s::title_colour, .fresh_value = {10, 1}},
    {.line = 13, .field = &s::spare_colour_13, .fresh_value = {10, 1}, .spare = true},
    {.line = 15, .field = &s::spare_colour_15, .fresh_value = {14, 1}, .spare = true},
    {.line = 17, .field = &s::lamer_field_colour, .fresh_value = {15, 0}},
    {.line = 19, .field = &s::lamer_title_colour, .fresh_value = {14, 0}},
    {.line = 21, .field = &s::lamer_list_colour, .fresh_value = {7, 0}},
    {.line = 23, .field = &s::lamer_pause_colour, .fresh_value = {14, 0}},
    {.line = 25, .field = &s::lamer_prompt_colour, .fresh_value = {14, 0}},
    {.line = 27, .field = &s::more_prompt_colour, .fresh_value = {14, 0}},
    {.line = 29, .fresh_value = {3, 0}, .spare = true},
    {.line = 31, .fresh_value = {1, 1}, .spare = true},
    {.line = 33, .fresh_value = {7, 0}, .spare = true},
    {.line = 35, .fresh_value = {10, 0}, .spare = true},
    {.line = 37, .fresh_value = {7, 0}, .spare = true},
    {.line = 39, .fresh_value = {15, 4}, .spare = true},
    {.line = 41, .fresh_value = {7, 0}, .spare = true},
}};

}  // namespace

// Hands out the table itself, not a copy. It is a constant with static storage, so the reference
// and the text views in its rows stay valid for the whole run. The row of line n is at index n -
// 1, as long as the rows stay in line order.
const std::array<settings_line, settings_line_count>& settings_lines() { return settings_rows; }

const settings_line& settings_line_of(std::string settings::* field) {
  for (const settings_line& row : settings_rows)
    if (row.field == field) return row;
  // The type alone does not prove that a field belongs here: &settings::passed_word compiles as an
  // argument but is a word of COLOURS.CFG, so it ends here. A null pointer does too, since each
  // row written above names a field.
  throw std::invalid_argument("not a setting of VELMORAN.CFG");
}

const std::array<colour_word_line, colour_word_count>& colour_word_lines() { return colour_words; }

const std::array<colour_pair_line, colour_pair_count>& colour_pair_lines() { return colour_pairs; }

}  // namespace vel
