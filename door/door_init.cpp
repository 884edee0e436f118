// Door start-up (placeholder until the door layer lands).
#include "door/door_init.h"

namespace vel {
void door_init(door_state& door, const door_texts& texts, const door_parameters& parameters, const caller_record&,
               const door_environment&) {
  door.texts = texts;
  door.params = parameters;
  door.initialised = true;
}
std::string emulation_tag(const std::string&) { return {}; }
std::string multitasker_tag(multitasker_kind) { return " (DOS)"; }
}  // namespace vel
