// The check run (placeholder until the check run lands).
#include "app/check/check_run.h"

#include "app/frame/frame_services.h"

namespace vel {
void start_check_run(program& p) { program_end(p); }
void restart_check_run(program& p) { program_end(p); }
}  // namespace vel
