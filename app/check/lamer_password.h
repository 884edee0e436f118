// The lamer password dialogue: a caller on the lamer list may still pass
// when he types the lamer password.
#pragma once

#include <string_view>

#include "app/frame/program.h"

namespace vel {

// Returns with the lamer pass flag set when the right password is given;
// after the last allowed wrong attempt sets the disconnect flag and leaves
// through the exit path. The typed text is never shown or logged.
void lamer_password_dialogue(program& p);

// True when the attempt count has reached max_password_attempts: only a
// whole positive leading number is a limit; anything else allows unlimited
// attempts.
bool password_attempts_exhausted(int attempts, std::string_view max_password_attempts);

}  // namespace vel
