// The texts the program hands the door layer (its parameters are the
// layer's own defaults).
#pragma once

#include "door/door.h"

namespace vel {

// The layer's texts in the program's words; the status banner carries the
// caller's emulation and this platform's tag.
door_texts make_door_texts(const caller_record& record);

}  // namespace vel
