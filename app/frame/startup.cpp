// Start-up and dispatch (placeholder until the frame lands).
#include "app/frame/startup.h"

#include "app/frame/frame_services.h"

namespace vel {
door_texts make_door_texts(const caller_record&, multitasker_kind) { return {}; }
door_parameters make_door_parameters() { return {}; }
std::string make_node_stem(const std::string& node_text) { return "VEL" + node_text; }
std::string make_today_text(const std::tm&) { return "01-01-2000"; }
void start_program(program& p) { program_end(p); }
void config_error_screen(program& p) { program_end(p); }
}  // namespace vel
