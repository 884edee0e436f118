// The lamer password dialogue at the prompt line (row 11).
#include "app/check/lamer_password.h"

#include "app/frame/activity_log.h"
#include "app/frame/frame_services.h"
#include "app/frame/password_entry.h"
#include "app/frame/status_panel.h"

namespace vel {

namespace {

constexpr std::size_t max_typed = 20;

void show_prompt(program& p) { show_panel_cell(p, 11, 2, p.cfg.prompt_colour, "Enter Password: ", false); }

}  // namespace

bool lamer_password_dialogue(program& p) {
  int attempts = 0;
  for (;;) {
    show_prompt(p);
    use_panel_colour(p, p.cfg.password_colour);
    masked_entry typed = read_masked_entry(p, max_typed);
    ++attempts;
    // An empty answer still blanks one cell.
    const std::size_t cells = typed.keys == 0 ? 1 : typed.keys;
    const bool correct = upper_case(typed.text) == upper_case(p.cfg.lamer_password);
    typed.clear();
    if (correct) {
      p.run.lamer_pass = true;
      return true;
    }
    write_log_entry(p, "Incorrect Password: ");
    if (password_attempts_exhausted(attempts, p.cfg.max_password_attempts)) {
      write_log_entry(p, "Maximum Attempts Exceeded!");
      p.run.disconnect = true;
      return false;
    }
    show_panel_cell(p, 11, 18, p.cfg.password_colour, std::string(cells, ' '), false);
  }
}

}  // namespace vel
