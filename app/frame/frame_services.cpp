// Frame services (placeholder until the frame lands).
#include "app/frame/frame_services.h"

namespace vel {
std::string dos_name(const std::string& name) { return find_dos_file(name); }
bool file_present(const std::string& name) { return !name.empty() && regular_file_exists(dos_name(name)); }
void timed_wait(program&, long long seconds) {
  if (seconds <= 0) throw run_time_error("timed wait of no time");
}
void list_screen_file(program&, const std::string&) {}
void show_check_screen(program&) {}
void exit_path(program& p) { program_end(p); }
void program_end(program& p) { door_exit(p.door); }
void release_own_node_lock(program&) {}
}  // namespace vel
