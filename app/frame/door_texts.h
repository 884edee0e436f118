// The texts and parameters the program hands the door layer.
#pragma once

#include "door/door.h"

namespace vel {

door_texts make_door_texts(const caller_record& record, multitasker_kind multitasker);
door_parameters make_door_parameters();

}  // namespace vel
