// The end of a check run (placeholder until it lands).
#include "app/verdict/verdict.h"

#include "app/frame/frame_services.h"

namespace vel {
void process_phone_numbers(program& p) { exit_path(p); }
void register_new_user(program& p) { exit_path(p); }
void passed_path(program& p) { exit_path(p); }
void failure_report(program& p) { exit_path(p); }
void failed_exit(program& p) {
  p.run.disconnect = true;
  exit_path(p);
}
}  // namespace vel
