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
  static const std::array<config_question, config_question_count> questions = [] {
    std::array<config_question, config_question_count> in_order{};
    for (const settings_line& row : settings_lines())
      if (row.question != 0) in_order.at(static_cast<std::size_t>(row.question - 1)) = row;
    return in_order;
  }();
  return questions;
}

std::string prefix_question_prompt(std::string_view local_prefix) {
  return "Add A " + std::string(local_prefix) + " In Front Of The Phone Number (Y/n): ";
}

question_texts texts_of_question(int question, std::string_view local_prefix, const std::string* current) {
  const config_question& q = config_questions().at(static_cast<std::size_t>(question - 1));
  const bool prefix_question = q.field == &settings::add_prefix_without_area_code;
  question_texts texts{std::string(q.shown_before),
                       prefix_question ? prefix_question_prompt(local_prefix) : std::string(q.prompt)};
  if (current == nullptr) return texts;
  const std::string value = q.is_password ? std::string("keep") : shown_value(*current);
  if (q.shown_default.empty()) {
    std::string& text = texts.prompt.empty() ? texts.shown_before : texts.prompt;
    text = with_enter_note(text, value);
    return texts;
  }
  std::string replacement = "ENTER=" + value;
  if (q.yes_no) {
    if (*current == "Y") replacement = "Y/n";
    if (*current == "N") replacement = "y/N";
  }
  const std::size_t at = texts.prompt.find(q.shown_default);
  if (at != std::string::npos) texts.prompt.replace(at, q.shown_default.size(), replacement);
  return texts;
}

std::string answer_with_default(int question, std::string_view typed, std::string_view default_password) {
  const config_question& q = config_questions().at(static_cast<std::size_t>(question - 1));
  std::string fallback = q.is_password ? std::string(default_password) : std::string(q.fresh_value);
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

const std::string& local_prefix_answer(const config_answers& answers) {
  return answers.at(static_cast<std::size_t>(settings_line_of(&settings::local_prefix_digit).question - 1));
}

std::string carried_reserved_6(std::string_view loaded) {
  return std::string(blank(loaded) ? settings_line_of(&settings::reserved_6).fresh_value : loaded);
}

std::vector<std::string> config_file_lines(const config_answers& answers, std::string_view reserved_6,
                                           const std::vector<std::string>& current, const kept_answers& kept) {
  const bool existing = current.size() >= static_cast<std::size_t>(settings_line_count);
  std::vector<std::string> lines(static_cast<std::size_t>(settings_line_count));
  for (const settings_line& row : settings_lines()) {
    const auto at = static_cast<std::size_t>(row.line - 1);
    std::string_view value;
    if (row.question != 0) {
      const auto answer = static_cast<std::size_t>(row.question - 1);
      if (existing && kept[answer]) {
        lines[at] = current[at];
        continue;
      }
      value = answers[answer];
    } else if (row.field == &settings::reserved_6) {
      value = reserved_6;
    } else {
      // Never asked: a fresh node gets the starting values, an existing
      // file keeps the sysop's (the new-user password among them).
      if (existing) {
        lines[at] = current[at];
        continue;
      }
      value = row.fresh_value;
    }
    lines[at] = row.upper_cased ? upper_case(value) : std::string(value);
  }
  return lines;
}

void store_config_lines(settings& cfg, const std::vector<std::string>& lines) {
  // The settings take the values as the file holds them, so that a check run
  // continuing after the dialogue judges "Y" and "N" as the next start will.
  for (const settings_line& row : settings_lines()) {
    const auto at = static_cast<std::size_t>(row.line - 1);
    // The lines never asked and not carried keep their values; so does the
    // lamer pass-through password in memory, which goes to the file only.
    const bool from_dialogue = row.question != 0 || row.field == &settings::reserved_6;
    if (!from_dialogue || row.field == &settings::lamer_password || at >= lines.size()) continue;
    cfg.*row.field = lines[at];
  }
}

}  // namespace vel
