// Sending a prepared screen file to the caller as stored, with the P pause.
#pragma once

#include <string>

#include "door/door_state.h"

namespace vel {

void show_file(door_state& door, const std::string& name);

}  // namespace vel
