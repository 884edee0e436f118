// The frame's shared services: the presence test for files, the timed
// wait, typing a screen file, the check screen, the exit path that ends a
// check run, and the program end where every path finishes.
#include "app/frame/frame_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/check/activity_log.h"
#include "app/check/node_lock.h"

namespace vel {

namespace {

constexpr int disconnect_row = 9;
constexpr int disconnect_column = 62;
constexpr int closing_row = 11;
constexpr int closing_column = 2;

void use_colour(program& p, const colour_pair& colour) { set_colour(p.door, colour.fg, colour.bg); }

}  // namespace

std::string dos_name(const std::string& name) { return find_dos_file(name); }

bool file_present(const std::string& name) {
  if (name.empty()) return false;
  const std::string path = dos_name(name);
  // The test a DOS program makes by opening the file for appending: a path
  // that could not be appended to (a missing directory, a read-only file or
  // directory, a directory itself) is a run-time error. A missing file is
  // not created for the test: another node could meanwhile find it empty
  // (the node lock, a list being appended to).
  if (!path_exists(path)) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat dir_info {};
    if (::stat(dir.c_str(), &dir_info) != 0 || !S_ISDIR(dir_info.st_mode) || ::access(dir.c_str(), W_OK | X_OK) != 0)
      throw run_time_error("cannot create " + path);
    return false;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  // Another node may delete the file in between (the node lock): gone is
  // absent, not an error.
  if (fd < 0 && errno == ENOENT) return false;
  if (fd < 0) throw run_time_error("cannot open " + path + ": " + std::strerror(errno));
  struct stat info {};
  const bool stat_ok = ::fstat(fd, &info) == 0;
  ::close(fd);
  if (!stat_ok) throw run_time_error("cannot examine " + path);
  if (info.st_size > 0) return true;
  ::unlink(path.c_str());
  return false;
}

void timed_wait(program& p, long long seconds) {
  if (seconds <= 0) throw run_time_error("timed wait of " + int_text(seconds) + " seconds");
  // Counted on the door's tick clock from this wait's own start.
  const tick_count start = p.door.clock.ticks();
  const double length = static_cast<double>(seconds) * ticks_per_second;
  for (;;) {
    poll_call(p.door);
    // Once the door has let go of a pty or pipe line there is no caller to
    // wait for: the BBS gets its line back at once.
    if (line_given_up(p.door)) return;
    if (static_cast<double>(p.door.clock.ticks() - start) >= length) return;
    idle_wait(p.door);
  }
}

void list_screen_file(program& p, const std::string& name) {
  if (!file_present(name)) {
    clear_screen(p.door);
    show_line(p.door, name + " File Not Found! - Report To Sysop.");
    timed_wait(p, 2);
    program_end(p);
  }
  dos_text_reader reader(dos_name(name));
  // Lines go out as stored: ANSI codes in them reach the caller and the
  // local screen unchanged.
  while (!reader.at_end()) show_line(p.door, reader.read_line());
}

void show_check_screen(program& p) {
  if (!file_present("VELMORAN.ANS")) {
    show_line(p.door, "Please Place VELMORAN.ANS/ASC in the same directory as VELMORAN");
    program_end(p);
  }
  list_screen_file(p, "VELMORAN.ANS");
}

void exit_path(program& p) {
  // The lock goes whichever node wrote it.
  if (file_present(std::string(node_lock_name))) delete_file(dos_name(std::string(node_lock_name)));
  p.run.lock_taken = false;
  if (p.run.lamer_pass) program_end(p);

  if (p.run.disconnect && p.cfg.hang_up_duplicates == "Y") {
    use_colour(p, p.cfg.fail_colour);
    move_cursor(p.door, disconnect_row, disconnect_column);
    show_line(p.door, "Yes");
    write_log_entry(p, "User Was Disconnected.");
    if (file_present("HANGUP.ANS")) {
      show_file(p.door, dos_name("HANGUP.ANS"));
      timed_wait(p, 5);
    }
    hang_up(p.door);
    timed_wait(p, 2);
    hang_up(p.door);
    timed_wait(p, 2);
    hang_up(p.door);
  }
  move_cursor(p.door, closing_row, closing_column);
  use_colour(p, p.cfg.prompt_colour);
  if (!p.run.disconnect) {
    use_colour(p, p.cfg.pass_colour);
    move_cursor(p.door, disconnect_row, disconnect_column);
    show_line(p.door, "No!");
    write_log_entry(p, "Velmoran Exited..");
    move_cursor(p.door, closing_row, closing_column);
    use_colour(p, p.cfg.prompt_colour);
    show_line(p.door, "Now Returning To " + p.cfg.bbs_name + ", Please Wait..");
  }
  timed_wait(p, leading_number_rounded(p.cfg.exit_delay));
  clear_screen(p.door);
  program_end(p);
}

void program_end(program& p) {
  close_activity_log(p);
  release_own_node_lock(p);
  door_exit(p.door);
}

void setup_failure(program& p, const std::string& what) {
  if (p.setup_error_text.empty()) p.setup_error_text = what;
  p.door.outcome = exit_status::setup_error;
  // The log may be what failed (a full disk): the stop goes on regardless.
  try {
    write_log_entry(p, "Set-Up Error: " + what);
  } catch (...) {
  }
  program_end(p);
}

void release_own_node_lock(program& p) {
  if (!p.run.lock_taken) return;
  p.run.lock_taken = false;
  // Called on every way out, from exception handlers too: nothing here may
  // throw. Another node's lock is left alone.
  try {
    const std::string path = dos_name(std::string(node_lock_name));
    if (!regular_file_exists(path)) return;
    dos_text_reader reader(path);
    const std::string holder = trim_leading_spaces(reader.read_line());
    reader.close();
    if (holder == trim_leading_spaces(p.caller.node_number)) delete_file(path);
  } catch (...) {
  }
}

}  // namespace vel
