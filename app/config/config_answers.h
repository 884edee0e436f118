// The configuration dialogue's questions and what becomes of the answers:
// the defaults for empty or blank answers, the 27 lines of VELMORAN.CFG and
// the answers taken into the settings in memory. Pure: no door, no files.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/frame/settings.h"
#include "app/frame/settings_table.h"

namespace vel {

inline constexpr int config_question_count = 21;

// A question is the row of the VELMORAN.CFG line it fills: its prompt,
// length, default rule and letter case are written there.
using config_question = settings_line;

// The 21 questions in the order they are asked.
const std::array<config_question, config_question_count>& config_questions();

// The prompt of the prefix question (add_prefix_without_area_code), built
// from the local prefix answered before it, its default applied.
std::string prefix_question_prompt(std::string_view local_prefix);

// The line shown before a question and its prompt. On a fresh node
// (current is null) they are the dialogue's own. On an existing
// VELMORAN.CFG they name the current value where they name the default: a
// default in brackets is replaced by "ENTER=<current>", "Y/n" and "y/N"
// put the current answer in capitals, and a question naming no default
// gets " (ENTER=<current>)" before its colon. A password is never shown:
// "ENTER=keep". Control bytes of the current value are left out, and a
// long one is cut.
struct question_texts {
  std::string shown_before;
  std::string prompt;
};
question_texts texts_of_question(int question, std::string_view local_prefix, const std::string* current);

// The answer with its default applied (question numbers count from 1).
std::string answer_with_default(int question, std::string_view typed, std::string_view default_password);

// The answers, each with its default applied, by question number - 1.
using config_answers = std::array<std::string, config_question_count>;
// The questions left empty on an existing VELMORAN.CFG: their lines stay as
// they stand, byte for byte.
using kept_answers = std::array<bool, config_question_count>;

// The answer giving the local prefix (local_prefix_digit), which the prefix
// question names.
const std::string& local_prefix_answer(const config_answers& answers);

// Line 6 as the dialogue keeps it: its fresh value when the loaded one is
// blank.
std::string carried_reserved_6(std::string_view loaded);

// The 27 lines of VELMORAN.CFG from the answers and the carried line 6.
// On a fresh node (current empty) the lines never asked (23-27) get their
// fresh values; on an existing file (current holds its 27 lines) they, and
// every kept answer's line, stay as current has them.
std::vector<std::string> config_file_lines(const config_answers& answers, std::string_view reserved_6,
                                           const std::vector<std::string>& current = {},
                                           const kept_answers& kept = {});

// The lines the dialogue wrote, stored into the settings in memory (the
// lamer password excepted: the one in memory keeps its loaded value; lines
// 23-27 are no answers and keep theirs too).
void store_config_lines(settings& cfg, const std::vector<std::string>& lines);

}  // namespace vel
