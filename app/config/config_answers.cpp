// The configuration dialogue's questions, their defaults and the lines of
// VELMORAN.CFG they make.
#include "app/config/config_answers.h"

#include "door/dos_text.h"

namespace vel {

namespace {

bool blank(std::string_view text) { return text.empty() || text == " "; }

}  // namespace

const std::array<config_question, config_question_count>& config_questions() {
  using r = default_rule;
  static const std::array<config_question, config_question_count> questions{{
      {"", "Minimum Phone Number Length (ENTER=6): ", 2, r::when_empty, "6"},
      {"", "Maximum Phone Number Length (ENTER=12): ", 2, r::when_empty, "12"},
      {"", "Maximum Numbers The Same In A Phone Number (ENTER=5): ", 2, r::when_empty, "5"},
      {"", "Number To Add In Front Of Local Numbers (Melbourne=9): ", 2, r::when_blank, "9"},
      {"", "Your Local Area Code (Melbourne=03): ", 5, r::when_blank, "03"},
      {"", "In Your State, What Do Area Codes Start With (Melbourne=0): ", 2, r::none, ""},
      {"IF The Users Phone Number Does NOT Have An Areacode, Shoud Velmoran", "", 1, r::when_blank, "Y"},
      {"", "Check Voice Numbers (Y/n): ", 2, r::when_blank, "Y"},
      {"", "Check Data Numbers (Y/n): ", 2, r::when_blank, "Y"},
      {"", "Shall Velmoran Hang Up People Who Have Duplicate Details (Y/n): ", 2, r::when_empty, "Y"},
      {"Shall Velmoran Allow Duplicate Details For People With The Same", "Surname (y/N): ", 2, r::when_empty, "N"},
      {"", "Your BBS Name: ", 40, r::when_blank, "Unknown BBS"},
      {"", "Password To Let Lamers Through Velmoran: ", 20, r::when_blank, "", true},
      {"Password To Allow Users To Add Lamers To The List:", "", 30, r::when_blank, "", true},
      {"Password To Allow Users To Delete Lamers From The List:", "", 30, r::when_blank, "", true},
      {"", "Password Block-Out Charactor (Eg: *): ", 1, r::when_blank, "\xFE"},
      {"", "Maximum Attempts At Password (Recommended=3): ", 1, r::when_blank_or_zero, "3"},
      {"", "Allow Users To Explain Themselves (Y/n): ", 1, r::when_blank, "Y"},
      {"", "Path And Filename For Log: ", 50, r::when_blank, "VELMORAN.LOG"},
      {"", "Exit Delay (ENTER=2 (2 Seconds)): ", 5, r::when_blank_then_at_least_one, "2"},
      {"", "Lamer Listing Header Length (Lines (Default=8)): ", 5, r::when_blank_then_at_least_one, "8"},
  }};
  return questions;
}

std::string prefix_question_prompt(std::string_view answer_4) {
  return "Add A " + std::string(answer_4) + " In Front Of The Phone Number (Y/n): ";
}

std::string answer_with_default(int question, std::string_view typed, std::string_view default_password) {
  const config_question& q = config_questions().at(static_cast<std::size_t>(question - 1));
  std::string fallback = q.default_is_password ? std::string(default_password) : std::string(q.default_text);
  switch (q.rule) {
    case default_rule::when_empty:
      return typed.empty() ? fallback : std::string(typed);
    case default_rule::when_blank:
      return blank(typed) ? fallback : std::string(typed);
    case default_rule::none:
      return std::string(typed);
    case default_rule::when_blank_or_zero:
      return blank(typed) || leading_number(typed) == 0 ? fallback : std::string(typed);
    case default_rule::when_blank_then_at_least_one: {
      std::string answer = blank(typed) ? fallback : std::string(typed);
      return leading_number(answer) < 1 ? std::string("1") : answer;
    }
  }
  return std::string(typed);
}

std::string carried_reserved_6(std::string_view loaded) { return blank(loaded) ? std::string("N") : std::string(loaded); }

std::vector<std::string> config_file_lines(const config_answers& a, std::string_view reserved_6) {
  auto answer = [&a](int question) -> const std::string& { return a[static_cast<std::size_t>(question - 1)]; };
  auto upper = [&answer](int question) { return upper_case(answer(question)); };
  return {
      answer(1),  answer(3),  answer(2),                    // lines 1-3
      upper(11),  upper(10),  upper_case(reserved_6),       // lines 4-6
      answer(4),  answer(5),  upper(7),                     // lines 7-9
      answer(6),  answer(12), upper(13),                    // lines 10-12
      answer(16), answer(17),                               // lines 13-14
      upper(18),  upper(19),  upper(8),  upper(9),          // lines 15-18
      upper(14),  upper(15),  upper(20), upper(21),         // lines 19-22
      "N",        " ",        "Unknown", "Y",       "Y",    // lines 23-27, fixed
  };
}

void store_config_answers(settings& cfg, const config_answers& answers, std::string_view reserved_6) {
  // The settings take the values as the file holds them, so that a check run
  // continuing after the dialogue judges "Y" and "N" as the next start will.
  std::vector<std::string> lines = config_file_lines(answers, reserved_6);
  auto line = [&lines](int number) -> std::string& { return lines[static_cast<std::size_t>(number - 1)]; };
  cfg.min_phone_length = line(1);
  cfg.max_same_digits = line(2);
  cfg.max_phone_length = line(3);
  cfg.allow_same_surname_duplicates = line(4);
  cfg.hang_up_duplicates = line(5);
  cfg.reserved_6 = line(6);
  cfg.local_prefix_digit = line(7);
  cfg.local_area_code = line(8);
  cfg.add_prefix_without_area_code = line(9);
  cfg.area_code_lead_digits = line(10);
  cfg.bbs_name = line(11);
  // Line 12, the lamer pass-through password, goes to the file only: the
  // one in memory keeps its loaded value.
  cfg.password_mask_char = line(13);
  cfg.max_password_attempts = line(14);
  cfg.allow_explanation = line(15);
  cfg.log_file = line(16);
  cfg.check_voice_numbers = line(17);
  cfg.check_data_numbers = line(18);
  cfg.add_lamer_password = line(19);
  cfg.remove_lamer_password = line(20);
  cfg.exit_delay = line(21);
  cfg.lamer_list_header_lines = line(22);
}

}  // namespace vel
