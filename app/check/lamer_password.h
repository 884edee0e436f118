// The lamer password dialogue: a caller on the lamer list may still pass
// when he types the lamer password.
#pragma once

#include "app/frame/program.h"

namespace vel {

// Returns with the lamer pass flag set when the right password is given;
// after the last allowed wrong attempt sets the disconnect flag and leaves
// through the exit path. The typed text is never shown or logged.
void lamer_password_dialogue(program& p);

}  // namespace vel
