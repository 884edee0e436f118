// The configuration dialogue: asks the 21 questions, writes VELMORAN.CFG
// whole and creates the starting data files that are missing.
#include "app/config/config_program.h"

#include <string>
#include <vector>

#include "app/config/config_answers.h"
#include "app/frame/frame_services.h"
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

config_answers ask_questions(program& p) {
  config_answers answers;
  const auto& questions = config_questions();
  for (int number = 1; number <= config_question_count; ++number) {
    const config_question& q = questions[static_cast<std::size_t>(number - 1)];
    if (!q.shown_before.empty()) show_line(p.door, q.shown_before);
    std::string prompt = number == 7 ? prefix_question_prompt(answers[3]) : std::string(q.prompt);
    set_colour(p.door, 7, 0);
    std::string typed;
    input_field(p.door, prompt, typed, field_fg, field_bg, q.max_chars);
    // A control byte in an answer would split or shift the lines of
    // VELMORAN.CFG.
    answers[static_cast<std::size_t>(number - 1)] =
        answer_with_default(number, without_control_bytes(typed), build::default_password);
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

void config_program(program& p, bool as_subroutine) {
  show_header(p);
  config_answers answers = ask_questions(p);
  std::string reserved_6 = carried_reserved_6(p.cfg.reserved_6);

  show_line(p.door, "Saving Config. Remember To Read The 'VELMORAN.DOC' File!");
  show_line(p.door, "");
  set_colour(p.door, 10, 0);
  show_line(p.door, "Thankyou For Trying Velmoran!");
  timed_wait(p, 2);
  show_line(p.door, "");

  // The file holds passwords in the clear: only its owner may read it. It
  // is replaced whole, so a failure leaves the old one as it was.
  replace_file(dos_name("VELMORAN.CFG"), dos_text(config_file_lines(answers, reserved_6)),
               file_access::owner_only);
  create_when_absent("LAMERS.CTL", {"A. Lamer"});
  if (!file_present("COLOURS.CFG")) write_default_colours();
  create_when_absent("NUMBERS.CTL", {"000", "199", "911", "11444"});
  create_when_absent("AREACODE.DAT", {"03", "003", "059", "613", "612", "6159", "0359", "61359", "59"});
  create_when_absent("USERINFO.DAT", {"USERINFO.DAT File", "00000", "00000", "00000"}, file_access::owner_only);

  store_config_answers(p.cfg, answers, reserved_6);
  if (as_subroutine || p.config_as_subroutine) return;
  show_line(p.door, "Config Saved!");
  program_end(p);
}

}  // namespace vel
