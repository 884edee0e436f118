// The activity log. It is only ever appended to, one write() per entry
// under the log's lock, so nodes sharing one log never tear or interleave
// each other's lines; an entry that cannot be written whole is not written
// at all, and ends the run as a set-up error.
#include "app/frame/activity_log.h"

#include <cstring>

#include "app/frame/day_and_time.h"
#include "app/frame/frame_services.h"

namespace vel {

namespace {

constexpr std::string_view separator_line =
    "----------------------------------------------------------------------------";
static_assert(separator_line.size() == 76);

// The one append path: a line end the file lacks is supplied first, and a
// log another process replaced meanwhile is opened afresh. After a failure
// the log is closed.
void write_whole(activity_log& log, std::string_view bytes) {
  append_to_open_file(log.file, log.path, bytes, file_access::everyone);
}

}  // namespace

std::string log_header_line(const std::string& version_long, const std::tm& now, const std::string& today_text) {
  return "Velmoran Version " + version_long + " Log File. Created: " + time_of_day_text(now) + " " + today_text;
}

std::string log_entry_line(const std::string& today_text, const std::tm& now, const std::string& node_stem,
                           std::string_view text) {
  std::string line = today_text;
  line += ' ';
  line += time_of_day_text(now);
  line += ' ';
  line += node_stem;
  line += ' ';
  line += text;
  return line;
}

void open_activity_log(program& p) {
  close_activity_log(p);
  const std::string path = dos_name(p.cfg.log_file);
  p.log.path = path;
  // Opened once for all the run's entries. A log that cannot be appended to
  // is told as the presence test tells it, when that finds it wanting.
  bool existed = false;
  try {
    existed = open_for_appends(p.log.file, path);
  } catch (const run_time_error&) {
    (void)file_present(path);
    throw;
  }
  // An empty log is deleted (under its lock, while still empty) and begun
  // afresh, as a missing one.
  if (!existed) existed = file_present(path);
  p.log.on = true;

  // A new log is created holding its header and separators, in one step:
  // another node never finds it empty (and deletes it as empty).
  std::string opening;
  if (!existed) {
    opening += log_header_line(p.values.version_long, wall_time(p.door.clock), p.values.today_text);
    opening += line_end;
  }
  for (int i = 0; i < 2; ++i) {
    opening += separator_line;
    opening += line_end;
  }
  write_whole(p.log, opening);
  std::vector<std::string> waiting = std::move(p.log.waiting);
  p.log.waiting.clear();
  for (const std::string& entry : waiting) write_log_entry(p, entry);
}

void note_for_log(program& p, std::string text) {
  if (p.log.on && p.log.file.fd) return write_log_entry(p, text);
  p.log.waiting.push_back(std::move(text));
}

void close_activity_log(program& p) { p.log.file.fd.reset(); }

void write_log_entry(program& p, std::string_view text) {
  if (!p.log.on || !p.log.file.fd) return;
  const std::tm now = wall_time(p.door.clock);
  std::string entry = log_entry_line(p.values.today_text, now, p.values.node_stem, text);
  entry += line_end;
  if (append_while_at_path(p.log.file, p.log.path, entry)) return;
  // A log rotated away during the run (renamed by logrotate, or deleted):
  // the entry goes to the log now at the path, and a log this entry starts
  // begins with its header as every new log does.
  std::string bytes;
  if (!file_present(p.log.path)) {
    bytes += log_header_line(p.values.version_long, now, p.values.today_text);
    bytes += line_end;
  }
  bytes += entry;
  write_whole(p.log, bytes);
}

}  // namespace vel
