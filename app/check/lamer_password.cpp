// The lamer password dialogue on the panel's prompt line.
#include "app/check/lamer_password.h"

#include "app/frame/password_entry.h"
#include "app/frame/status_panel.h"

namespace vel {

namespace {

// The prompt; the masked password follows it.
constexpr std::string_view lamer_password_prompt = "Enter Password: ";

}  // namespace

bool lamer_password_dialogue(program& p) {
  const password_prompt prompt{
      .wanted = p.cfg.lamer_password,
      .max_keys = 20,
      .before_attempt =
          [&] {
            show_panel_cell(p, panel::prompt_lines, p.cfg.prompt_colour, lamer_password_prompt, false);
            use_colour(p, p.cfg.password_colour);
          },
      .blank_from = panel::prompt_lines.after(lamer_password_prompt),
  };
  int attempts = 0;
  return password_dialogue(p, prompt, attempts);
}

}  // namespace vel
