// The frame's shared services: the presence test for files, the timed
// wait, typing a screen file, the check screen, the exit path that ends a
// check run, and the program end where every path finishes.
#include "app/frame/frame_services.h"

#include "app/frame/activity_log.h"
#include "app/frame/node_lock.h"
#include "app/frame/settings_table.h"
#include "app/frame/status_panel.h"

namespace vel {

namespace {

std::string without_trailing_blanks(const std::string& name) {
  std::size_t length = name.size();
  while (length > 0 && name[length - 1] == ' ') --length;
  return name.substr(0, length);
}

}  // namespace

std::string dos_name(const std::string& name) { return find_dos_file(without_trailing_blanks(name)); }

file_presence examine_file(const std::string& name) {
  if (name.empty()) return file_presence::absent;
  std::string found;
  return examine_dos_file(without_trailing_blanks(name), found);
}

file_presence presence_of(const std::string& name) {
  const file_presence presence = examine_file(name);
  // A missing file is not created for the test: another node could
  // meanwhile find it empty (the node lock, a list being appended to). An
  // empty one that cannot be deleted is left; reading was all that was
  // asked.
  // The empty file is deleted under the lock appenders take, so that one
  // about to write sees it gone and creates it afresh.
  if (presence == file_presence::empty && present_unless_empty(dos_name(name))) return file_presence::present;
  return presence;
}

bool file_present(const std::string& name) { return presence_of(name) == file_presence::present; }

std::string absence_text(const std::string& name, file_presence presence) {
  const std::string path = full_path(dos_name(name));
  return path + (presence == file_presence::empty ? " is empty" : " is missing");
}

void timed_wait(program& p, long long seconds) {
  // Only exit_delay is a wait the sysop sets.
  if (seconds <= 0) {
    const settings_line& delay = settings_line_of(&settings::exit_delay);
    throw run_time_error("a wait of " + int_text(seconds) + " seconds: " + std::string(delay.name) + " (line " +
                         int_text(delay.line) + " of " + settings_file_name + ") must be 1 or more");
  }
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

namespace {

// Types a screen file the presence test found present.
void type_screen_file(program& p, const std::string& name) {
  const std::string path = dos_name(name);
  dos_text_reader reader(open_examined_file(path), path, read_options{}.byte_limit);
  // Lines go out as stored: ANSI codes in them reach the caller and the
  // local screen unchanged.
  while (!reader.at_end()) show_line(p.door, reader.read_line());
}

}  // namespace

void list_screen_file(program& p, const std::string& name) {
  const file_presence presence = presence_of(name);
  if (presence != file_presence::present) {
    clear_screen(p.door);
    show_line(p.door, name + " File Not Found! - Report To Sysop.");
    timed_wait(p, 2);
    setup_failure(p, "screen file " + absence_text(name, presence));
  }
  type_screen_file(p, name);
}

void show_check_screen(program& p) {
  const file_presence presence = presence_of("VELMORAN.ANS");
  if (presence != file_presence::present) {
    show_line(p.door, "Please Place VELMORAN.ANS/ASC in the same directory as VELMORAN");
    setup_failure(p, "the check screen " + absence_text("VELMORAN.ANS", presence));
  }
  type_screen_file(p, "VELMORAN.ANS");
}

bool hangs_up(const leaving& how, std::string_view hang_up_duplicates) {
  return how.sent_away && !how.lamer_pass && hang_up_duplicates == "Y";
}

namespace {

// Runs part of the hang-up; a set-up fault in it is told, and the hang-up
// goes on.
template <typename part>
void despite_faults(program& p, part&& run) {
  try {
    run();
  } catch (const run_time_error& error) {
    note_run_time_error(p, error);
  }
}

void hang_up_on_caller(program& p) {
  show_panel_cell(p, panel::disconnected, p.cfg.fail_colour, "Yes", true);
  despite_faults(p, [&] {
    if (file_present("HANGUP.ANS")) {
      show_file(p.door, dos_name("HANGUP.ANS"));
      timed_wait(p, 5);
    }
  });
  hang_up(p.door);
  // Logged once it has happened: a caller who dropped carrier during the
  // hang-up screen was never disconnected by the door.
  despite_faults(p, [&] { write_log_entry(p, "User Was Disconnected."); });
  timed_wait(p, 2);
  hang_up(p.door);
  timed_wait(p, 2);
  hang_up(p.door);
}

}  // namespace

void exit_path(program& p, const leaving& how) {
  // Only a lock this run holds goes; another node's lock is never touched.
  // Released before any wait, so no node waits on this caller.
  release_own_node_lock(p);
  if (how.lamer_pass) program_end(p);
  if (hangs_up(how, p.cfg.hang_up_duplicates)) hang_up_on_caller(p);
  // After a set-up fault the caller is shown nothing more.
  if (setup_fault_noted(p)) program_end(p);
  move_to(p, panel::prompt_lines);
  use_colour(p, p.cfg.prompt_colour);
  if (!how.sent_away) {
    show_panel_cell(p, panel::disconnected, p.cfg.pass_colour, "No!", true);
    write_log_entry(p, "Velmoran Exited..");
    move_to(p, panel::prompt_lines);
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
  note_setup_fault(p, what);
  program_end(p);
}

void note_setup_fault(program& p, const std::string& what) {
  // Names come from files and settings: no byte of them may reach the
  // sysop's terminal as a code, and a damaged one stays one line.
  constexpr std::size_t longest = 1024;
  std::string text;
  for (char c : what.substr(0, longest)) {
    const auto byte = static_cast<unsigned char>(c);
    text += byte < 32 || byte == 127 ? '?' : c;
  }
  if (what.size() > longest) text += "...";
  if (p.sysop_texts.empty() || p.sysop_texts.back() != text) p.sysop_texts.push_back(text);
  p.door.outcome = exit_status::setup_error;
  // The log may be what failed (a full disk): the run goes on regardless.
  try {
    write_log_entry(p, "Set-Up Error: " + text);
  } catch (...) {
  }
}

void note_run_time_error(program& p, const run_time_error& error) {
  end_if_signalled(p.door);
  note_setup_fault(p, error.what());
}

bool setup_fault_noted(const program& p) { return p.door.outcome == exit_status::setup_error; }

void release_own_node_lock(program& p) { release_node_lock(p.run.node_lock); }

}  // namespace vel
