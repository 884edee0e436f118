// Caller details (placeholder until the frame lands).
#include "app/frame/caller_details.h"

namespace vel {
caller_details_outcome read_caller_details(const std::string&) { return {}; }
void load_caller_details(program&) {}
}  // namespace vel
