// The lamer password dialogue: a caller on the lamer list may still pass
// when he types the lamer password.
#pragma once

#include "app/frame/program.h"

namespace vel {

// True when the right password is given; false after the last allowed
// wrong attempt. The typed text is never shown or logged.
bool lamer_password_dialogue(program& p);

}  // namespace vel
