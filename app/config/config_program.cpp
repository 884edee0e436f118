// The configuration program (placeholder until it lands).
#include "app/config/config_program.h"

#include "app/frame/frame_services.h"

namespace vel {
void config_program(program& p, bool as_subroutine) {
  if (!as_subroutine) program_end(p);
}
}  // namespace vel
