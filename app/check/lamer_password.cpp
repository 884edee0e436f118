// The lamer password dialogue at the prompt line (row 11).
#include "app/check/lamer_password.h"

#include "app/frame/password_entry.h"
#include "app/frame/status_panel.h"

namespace vel {

bool lamer_password_dialogue(program& p) {
  const password_prompt prompt{
      .wanted = p.cfg.lamer_password,
      .max_keys = 20,
      .before_attempt =
          [&] {
            show_panel_cell(p, 11, 2, p.cfg.prompt_colour, "Enter Password: ", false);
            use_colour(p, p.cfg.password_colour);
          },
      .blank_from = screen_spot{11, 18},
  };
  int attempts = 0;
  return password_dialogue(p, prompt, attempts);
}

}  // namespace vel
