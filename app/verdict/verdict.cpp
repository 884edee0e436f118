// The passed path: the ending of a caller who passed.
#include "app/verdict/verdict.h"

#include "app/frame/activity_log.h"
#include "app/frame/frame_services.h"
#include "app/frame/status_panel.h"

namespace vel {

void passed_path(program& p) {
  release_own_node_lock(p);
  write_log_entry(p, "User Passed The Velmoran Checks.");
  show_panel_cell(p, panel::overall_result, p.cfg.pass_colour, p.cfg.passed_word, true);
}

}  // namespace vel
