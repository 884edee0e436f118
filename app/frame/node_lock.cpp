// IN-USE.TMP. A new lock is written and flocked under a private name and
// moved into place only where no file is: testing for the lock and taking
// it are one step, and no other node ever sees the file empty or unheld.
// The holder keeps its descriptor and the flock until it lets the lock go;
// a node that finds a lock file it can flock knows that its holder is dead,
// and whoever holds that flock is the one node that may replace the file.
// The file operations are the platform's lock files; the rules of whose
// lock may be taken over are here.
#include "app/frame/node_lock.h"

#include "app/frame/activity_log.h"
#include "app/frame/frame_services.h"
#include "app/frame/status_panel.h"

namespace vel {

namespace {

constexpr unsigned lock_file_mode = 0644;

// The wait's prompt on the panel; the count of waits follows it.
constexpr std::string_view lock_wait_prompt = "Another Node Is Using This Software, Attempt:";

}  // namespace

std::string node_lock_text(std::string_view node_number) {
  std::string text = trim_leading_spaces(node_number);
  text += line_end;
  return text;
}

bool create_node_lock_in_place(const std::string& path, std::string_view node_number, node_lock_hold& hold) {
  if (!create_lock_file_in_place(path, node_lock_text(node_number), lock_file_mode, hold.file)) return false;
  hold.node_number = trim_leading_spaces(node_number);
  return true;
}

node_lock_result take_node_lock(const std::string& path, std::string_view node_number, node_lock_hold& hold,
                                const std::function<void()>& found) {
  release_node_lock(hold);
  const std::string own = trim_leading_spaces(node_number);
  const std::string text = node_lock_text(own);
  bool reported = false;
  const auto taken = [&](node_lock_result result) {
    hold.node_number = own;
    return result;
  };
  // Every round starts from what is at the path now; a lock that changes
  // under this node's eyes (let go, taken over) is simply looked at again.
  constexpr int rounds = 64;
  for (int round = 0; round < rounds; ++round) {
    const std::string current = dos_name(path);
    const found_lock_file old = open_lock_file(current);
    if (!old.fd) {
      switch (place_new_lock_file(path, text, lock_file_mode, hold.file)) {
        case lock_placing::placed: return taken(node_lock_result::taken);
        case lock_placing::exists: continue;
        case lock_placing::no_exclusive_placing:
          if (create_node_lock_in_place(path, own, hold)) return node_lock_result::taken;
          continue;
      }
      continue;
    }
    // An empty lock file names nobody and counts as none.
    if (old.size > 0 && found && !reported) {
      found();
      reported = true;
    }
    // A live process holds it, whichever node it names (a door of this
    // node that hangs, boards that give every node one number), or another
    // node is taking a dead one over this moment: busy either way.
    if (!lock_exclusively(old.fd.get(), current)) return node_lock_result::busy;
    // No live process holds it: its node was killed, or has just let it
    // go. The flock on the old file is kept until the new lock stands in
    // its place. A node that took it over before this one got the flock
    // has renamed its own lock over it, and one that let it go has deleted
    // it: either way the path no longer names this file, which is looked
    // at again.
    if (!still_at_path(old.fd.get(), current)) continue;
    if (replace_lock_file(current, old.fd.get(), text, lock_file_mode, hold.file))
      return taken(node_lock_result::taken_over);
  }
  return node_lock_result::busy;
}

void release_node_lock(node_lock_hold& hold) noexcept {
  let_go_of_lock_file(hold.file,
                      [&](std::string_view first_line) { return trim_leading_spaces(first_line) == hold.node_number; });
}

bool take_run_node_lock(program& p) {
  return take_node_lock(std::string(node_lock_name), p.caller.node_number, p.run.node_lock, [&] {
           write_log_entry(p, "Checking IF Another Node Is Using Velmoran.");
         }) != node_lock_result::busy;
}

bool wait_for_node_lock(program& p, int& waits) {
  if (waits >= max_node_lock_waits) return false;
  ++waits;
  if (waits == 1)
    show_panel_cell(p, panel::prompt_lines, p.cfg.prompt_colour, lock_wait_prompt, false);
  else
    move_to(p, panel::prompt_lines.after(lock_wait_prompt));
  use_colour(p, p.cfg.pass_colour);
  show_text(p.door, " " + int_text(waits) + "/5");
  timed_wait(p, 2);
  return true;
}

bool take_node_lock_again(program& p) {
  int waits = 0;
  while (!take_run_node_lock(p))
    if (!wait_for_node_lock(p, waits)) return false;
  return true;
}

}  // namespace vel
