// Child programs (placeholder until the platform lands).
#include "door/posix/process.h"

namespace vel {
int run_sysop_shell(int, int) { return -1; }
}  // namespace vel
