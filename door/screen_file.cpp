// Screen files (placeholder until the door layer lands).
#include "door/screen_file.h"

namespace vel {
void show_file(door_state&, const std::string&) {}
}  // namespace vel
