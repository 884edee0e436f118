// The configuration dialogue: asks the 21 questions, writes VELMORAN.CFG
// whole and creates the starting data files that are missing.
#include "app/config/config_program.h"

#include <optional>
#include <string>
#include <vector>

#include "app/config/config_answers.h"
#include "app/frame/frame_services.h"
#include "app/frame/userdb_header.h"
#include "build_settings.h"

namespace vel {

namespace {

constexpr int field_fg = 14;
constexpr int field_bg = 1;

void show_header(program& p) {
  clear_screen(p.door);
  set_colour(p.door, 12, 0);
  show_text(p.door, "\xFE ");
  set_colour(p.door, 7, 0);
  show_line(p.door, "Velmoran Version " + p.values.version_short + " -=INTERNAL CONFIG PROGRAM=-");
  set_colour(p.door, 12, 0);
  show_text(p.door, "\xFE ");
  set_colour(p.door, 7, 0);
  show_line(p.door, "Every answer can be left empty: ENTER takes the value in brackets.");
  set_colour(p.door, 7, 0);
  show_line(p.door, "");
}

// The questions asked and answered. On an existing VELMORAN.CFG (current
// holds its lines) Enter keeps a question's line as it stands.
config_answers ask_questions(program& p, const std::vector<std::string>& current, kept_answers& kept) {
  const bool existing = current.size() >= static_cast<std::size_t>(settings_line_count);
  config_answers answers;
  kept = {};
  const auto& questions = config_questions();
  for (int number = 1; number <= config_question_count; ++number) {
    const auto index = static_cast<std::size_t>(number - 1);
    const config_question& q = questions[index];
    const std::string* now = existing ? &current[static_cast<std::size_t>(q.line - 1)] : nullptr;
    const question_texts texts = texts_of_question(number, local_prefix_answer(answers), now);
    if (!texts.shown_before.empty()) show_line(p.door, texts.shown_before);
    set_colour(p.door, 7, 0);
    std::string typed;
    {
      // A password's keys never reach the trace.
      std::optional<masked_keys> masked;
      if (q.is_password) masked.emplace(p.door);
      input_field(p.door, texts.prompt, typed, field_fg, field_bg, q.max_chars);
    }
    if (now != nullptr && typed.empty()) {
      answers[index] = *now;
      kept[index] = true;
    } else {
      // A control byte in an answer would split or shift the lines of
      // VELMORAN.CFG.
      answers[index] = answer_with_default(number, without_control_bytes(typed), build::default_password);
    }
    set_colour(p.door, 7, 0);
    show_line(p.door, "");
  }
  return answers;
}

// Created with its content in one step: another node never finds it empty.
void create_when_absent(const std::string& name, const std::vector<std::string>& lines,
                        file_access access = file_access::everyone) {
  if (!file_present(name)) create_text_file(name, dos_text(lines), access);
}

}  // namespace

void config_program(program& p) {
  const std::vector<std::string> current = p.loaded_settings_lines;
  show_header(p);
  kept_answers kept{};
  config_answers answers = ask_questions(p, current, kept);
  const std::vector<std::string> lines = config_file_lines(answers, carried_reserved_6(p.cfg.reserved_6), current, kept);

  show_line(p.door, "Saving Config. Remember To Read The 'VELMORAN.DOC' File!");
  show_line(p.door, "");
  set_colour(p.door, 10, 0);
  show_line(p.door, "Thankyou For Trying Velmoran!");
  timed_wait(p, 2);
  show_line(p.door, "");

  // The file holds passwords in the clear: a new one only its owner may
  // read; a rewrite keeps the mode the sysop gave it. It is replaced whole,
  // so a failure leaves the old one as it was.
  replace_file(dos_name(settings_file_name), dos_text(lines), file_access::owner_only);
  create_when_absent("LAMERS.CTL", {"A. Lamer"});
  if (!file_present(colours_file_name)) write_default_colours();
  create_when_absent("NUMBERS.CTL", {"000", "199", "911", "11444"});
  create_when_absent("AREACODE.DAT", {"03", "003", "059", "613", "612", "6159", "0359", "61359", "59"});
  user_database_with_header();

  store_config_lines(p.cfg, lines);
  p.loaded_settings_lines = lines;
  show_line(p.door, "Config Saved!");
}

bool dialogue_at_console(const program& p) { return p.door.mode == comm_mode::local; }

void refuse_not_set_up(program& p, const std::string& reason) {
  show_line(p.door, "This door is not set up yet - please tell the Sysop.");
  timed_wait(p, 2);
  setup_failure(p, reason + ": the door is not set up (run VELMODE CONFIG on the console)");
}

}  // namespace vel
