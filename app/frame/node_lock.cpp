// IN-USE.TMP. A new lock is written and flocked under a private name and
// linked into place, which fails when the file exists: testing for the lock
// and taking it are one step, and no other node ever sees the file empty.
// The holder keeps its descriptor and the flock until it lets the lock go;
// a node that finds a lock file it can flock knows that its holder is dead.
// The file operations are the door layer's lock files; the rules of whose
// lock may be taken over are here.
#include "app/frame/node_lock.h"

#include "app/frame/activity_log.h"
#include "app/frame/frame_services.h"
#include "app/frame/status_panel.h"

namespace vel {

namespace {

constexpr unsigned lock_file_mode = 0644;
// How long a lock of this node's own must stay held before it is believed
// held by an earlier run of this node: a node taking over a dead run's
// lock holds the old file for a moment too.
constexpr int takeover_moment_ms = 10;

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
      switch (link_new_lock_file(path, text, lock_file_mode, hold.file)) {
        case lock_placing::placed: return taken(node_lock_result::taken);
        case lock_placing::exists: continue;
        case lock_placing::no_hard_links:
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
    if (lock_exclusively(old.fd.get(), current)) {
      // No live process holds it: its node was killed, or has just let it
      // go. The flock on the old file is kept until the new lock stands in
      // its place, so a second node that comes for it finds the file
      // changed and looks again.
      if (!still_at_path(old.fd.get(), current)) continue;
      if (replace_lock_file(current, old.fd.get(), text, lock_file_mode, hold.file))
        return taken(node_lock_result::taken_over);
      continue;
    }
    std::string holder;
    if (!read_first_line(old.fd.get(), holder) || trim_leading_spaces(holder) != own) return node_lock_result::busy;
    // A lock of this node's own, held by an earlier run of this node that
    // still lives (stopped, or hung): taken over. One that is let go within
    // the moment of a takeover is looked at afresh.
    if (lock_exclusively_within(old.fd.get(), current, takeover_moment_ms)) continue;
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
    show_panel_cell(p, 11, 2, p.cfg.prompt_colour, "Another Node Is Using This Software, Attempt:", false);
  else
    move_cursor(p.door, 11, 47);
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
