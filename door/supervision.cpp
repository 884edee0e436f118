// Call supervision (placeholder until the door layer lands).
#include "door/supervision.h"

#include "door/errors.h"

namespace vel {
void poll_call(door_state&) {}
void update_status(door_state&, int) {}
void status_message(door_state&, std::string_view) {}
bool key_waiting(door_state&) { return false; }
void await_input(door_state&) { throw run_time_error("await_input not built yet"); }
void hang_up(door_state&) {}
void door_exit(door_state& door) {
  door.ended = true;
  throw door_ended{0};
}
void delay_ticks(door_state&, int) {}
void idle_wait(door_state&) {}
multitasker_kind detect_multitasker() { return multitasker_kind::dos; }
void release_slice(door_state&) {}
void chat_mode(door_state&) {}
void sysop_shell(door_state&) {}
}  // namespace vel
