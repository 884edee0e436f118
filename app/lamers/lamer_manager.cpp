// LAMER mode (placeholder until it lands).
#include "app/lamers/lamer_manager.h"

#include "app/frame/frame_services.h"

namespace vel {
void lamer_manager(program& p) { program_end(p); }
}  // namespace vel
