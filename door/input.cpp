// Caller input (placeholder until the door layer lands).
#include "door/input.h"

#include "door/errors.h"

namespace vel {
std::string read_key(door_state&) { return {}; }
std::string wait_key(door_state&) { throw run_time_error("wait_key not built yet"); }
void input_field(door_state&, std::string_view, std::string& result, int, int, int) {
  result.clear();
  throw run_time_error("input_field not built yet");
}
void erase_left(door_state&, int) {}
void purge_input(door_state&) {}
}  // namespace vel
