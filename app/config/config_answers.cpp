// The configuration dialogue's questions, their defaults and the lines of
// VELMORAN.CFG they make.
#include "app/config/config_answers.h"

#include "door/dos_text.h"

namespace vel {

namespace {

bool blank(std::string_view text) { return text.empty() || text == " "; }

// A current value as a prompt shows it: one line, no codes, not too long.
std::string shown_value(const std::string& value) {
  constexpr std::size_t longest = 50;
  std::string shown = without_control_bytes(value);
  if (shown.size() > longest) shown = shown.substr(0, longest) + "...";
  return shown;
}

// " (ENTER=<what>)" before the last colon of the text.
std::string with_enter_note(std::string_view text, const std::string& what) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::string(text) + " (ENTER=" + what + ")";
  return std::string(text.substr(0, colon)) + " (ENTER=" + what + ")" + std::string(text.substr(colon));
}

}  // namespace

const std::array<config_question, config_question_count>& config_questions() {
  using r = default_rule;
  static const std::array<config_question, config_question_count> questions{{
      {"", "Minimum Phone Number Length (ENTER=6): ", 2, r::when_empty, "6", 1, false, "ENTER=6"},
      {"", "Maximum Phone Number Length (ENTER=12): ", 2, r::when_empty, "12", 3, false, "ENTER=12"},
      {"", "Maximum Numbers The Same In A Phone Number (ENTER=5): ", 2, r::when_empty, "5", 2, false, "ENTER=5"},
      {"", "Number To Add In Front Of Local Numbers (Melbourne=9): ", 2, r::when_blank, "9", 7, false, "Melbourne=9"},
      {"", "Your Local Area Code (Melbourne=03): ", 5, r::when_blank, "03", 8, false, "Melbourne=03"},
      {"", "In Your State, What Do Area Codes Start With (Melbourne=0): ", 2, r::none, "", 10, false, "Melbourne=0"},
      {"IF The Users Phone Number Does NOT Have An Areacode, Shoud Velmoran", "", 1, r::when_blank, "Y", 9, true, "Y/n"},
      {"", "Check Voice Numbers (Y/n): ", 2, r::when_blank, "Y", 17, true, "Y/n"},
      {"", "Check Data Numbers (Y/n): ", 2, r::when_blank, "Y", 18, true, "Y/n"},
      {"", "Shall Velmoran Hang Up People Who Have Duplicate Details (Y/n): ", 2, r::when_empty, "Y", 5, true, "Y/n"},
      {"Shall Velmoran Allow Duplicate Details For People With The Same", "Surname (y/N): ", 2, r::when_empty, "N", 4,
       true, "y/N"},
      {"", "Your BBS Name: ", 40, r::when_blank, "Unknown BBS", 11, false, ""},
      {"", "Password To Let Lamers Through Velmoran: ", 20, r::when_blank, "", 12, true, "", true},
      {"Password To Allow Users To Add Lamers To The List:", "", 30, r::when_blank, "", 19, true, "", true},
      {"Password To Allow Users To Delete Lamers From The List:", "", 30, r::when_blank, "", 20, true, "", true},
      {"", "Password Block-Out Charactor (Eg: *): ", 1, r::when_blank, "\xFE", 13, false, ""},
      {"", "Maximum Attempts At Password (Recommended=3): ", 1, r::when_blank_or_zero, "3", 14, false, ""},
      {"", "Allow Users To Explain Themselves (Y/n): ", 1, r::when_blank, "Y", 15, true, "Y/n"},
      // A path on this system keeps its letter case: upper-cased, it would
      // name another file.
      {"", "Path And Filename For Log: ", 50, r::when_blank, "VELMORAN.LOG", 16, false, ""},
      {"", "Exit Delay (ENTER=2 (2 Seconds)): ", 5, r::when_blank_then_at_least_one, "2", 21, true,
       "ENTER=2 (2 Seconds)"},
      {"", "Lamer Listing Header Length (Lines (Default=8)): ", 5, r::when_blank_then_at_least_one, "8", 22, true,
       "Default=8"},
  }};
  return questions;
}

std::string prefix_question_prompt(std::string_view answer_4) {
  return "Add A " + std::string(answer_4) + " In Front Of The Phone Number (Y/n): ";
}

question_texts texts_of_question(int question, std::string_view answer_4, const std::string* current) {
  const config_question& q = config_questions().at(static_cast<std::size_t>(question - 1));
  question_texts texts{std::string(q.shown_before), question == 7 ? prefix_question_prompt(answer_4) : std::string(q.prompt)};
  if (current == nullptr) return texts;
  const std::string value = q.is_password ? std::string("keep") : shown_value(*current);
  if (q.shown_default.empty()) {
    std::string& text = texts.prompt.empty() ? texts.shown_before : texts.prompt;
    text = with_enter_note(text, value);
    return texts;
  }
  std::string replacement = "ENTER=" + value;
  if (q.shown_default == "Y/n" || q.shown_default == "y/N") {
    if (*current == "Y") replacement = "Y/n";
    if (*current == "N") replacement = "y/N";
  }
  const std::size_t at = texts.prompt.find(q.shown_default);
  if (at != std::string::npos) texts.prompt.replace(at, q.shown_default.size(), replacement);
  return texts;
}

std::string answer_with_default(int question, std::string_view typed, std::string_view default_password) {
  const config_question& q = config_questions().at(static_cast<std::size_t>(question - 1));
  std::string fallback = q.is_password ? std::string(default_password) : std::string(q.default_text);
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

std::vector<std::string> config_file_lines(const config_answers& answers, std::string_view reserved_6,
                                           const std::vector<std::string>& current, const kept_answers& kept) {
  const bool existing = current.size() >= static_cast<std::size_t>(settings_line_count);
  std::vector<std::string> lines(static_cast<std::size_t>(settings_line_count));
  const auto& questions = config_questions();
  for (std::size_t i = 0; i < questions.size(); ++i) {
    const auto line = static_cast<std::size_t>(questions[i].line - 1);
    if (existing && kept[i])
      lines[line] = current[line];
    else
      lines[line] = questions[i].upper_cased ? upper_case(answers[i]) : answers[i];
  }
  lines[5] = upper_case(reserved_6);
  // Lines 23-27 are never asked: a fresh node gets the starting values, an
  // existing file keeps the sysop's (the new-user password among them).
  const std::array<std::string_view, 5> fixed = {"N", " ", "Unknown", "Y", "Y"};
  for (std::size_t i = 0; i < fixed.size(); ++i) lines[22 + i] = existing ? current[22 + i] : std::string(fixed[i]);
  return lines;
}

void store_config_lines(settings& cfg, const std::vector<std::string>& lines) {
  // The settings take the values as the file holds them, so that a check run
  // continuing after the dialogue judges "Y" and "N" as the next start will.
  std::vector<std::string> all = settings_file_lines(cfg);
  for (std::size_t i = 0; i < 22 && i < lines.size(); ++i) {
    // Line 12, the lamer pass-through password, goes to the file only: the
    // one in memory keeps its loaded value.
    if (i != 11) all[i] = lines[i];
  }
  set_settings_from_lines(cfg, all);
}

}  // namespace vel
