// The program's own reading of the caller details: first and last name from
// DORINFO1.DEF (lines 7 and 8), node, voice and data numbers, screen length
// and alias from DOOR.SYS (lines 4, 12, 13, 21 and 36), both in the RA
// directory whatever drop file the BBS named.
#include "app/frame/caller_details.h"

#include "app/frame/frame_services.h"

namespace vel {

namespace {

constexpr double longest_screen = 23;

// The first `count` lines of a drop file found (in either letter case) at
// path: "" when they are there, otherwise what is wrong, for the sysop.
std::string read_drop_lines(const std::string& dir, const std::string& path, std::size_t count,
                            std::vector<std::string>& lines) {
  const std::string found = find_dos_file(path);
  const file_presence presence = presence_of(found);
  if (presence == file_presence::absent) {
    const std::string problem = directory_problem(dir);
    if (!problem.empty()) return full_path(path) + " cannot be read: the RA directory " + full_path(dir) + ": " + problem;
  }
  if (presence != file_presence::present) return absence_text(found, presence);
  if (read_first_dos_lines(found, count, lines)) return {};
  return full_path(found) + " has only " + std::to_string(lines.size()) + " of the " + std::to_string(count) +
         " lines the door reads";
}

}  // namespace

caller_details_outcome read_caller_details(const std::string& drop_file_dir) {
  caller_details_outcome outcome;
  const std::string dir = trim_spaces(drop_file_dir);
  if (dir.empty()) {
    // The directory and "/" + the name, as the path is always built: an
    // RA of blanks names no directory, least of all the working one.
    outcome.result = caller_details_result::read_failure;
    outcome.failed_path = "/DORINFO1.DEF";
    outcome.reason = "/DORINFO1.DEF: RA holds only blanks, so it names no drop-file directory";
    return outcome;
  }
  const std::string dorinfo_path = join_path(dir, "DORINFO1.DEF");
  const std::string door_sys_path = join_path(dir, "DOOR.SYS");
  std::vector<std::string> lines;

  outcome.reason = read_drop_lines(dir, dorinfo_path, dorinfo_lines_read, lines);
  if (!outcome.reason.empty()) {
    outcome.result = caller_details_result::read_failure;
    outcome.failed_path = dorinfo_path;
    return outcome;
  }
  outcome.details.first_name = lines[6];
  outcome.details.last_name = lines[7];

  outcome.reason = read_drop_lines(dir, door_sys_path, door_sys_lines_read, lines);
  if (!outcome.reason.empty()) {
    outcome.result = caller_details_result::read_failure;
    outcome.failed_path = door_sys_path;
    return outcome;
  }
  caller_details& details = outcome.details;
  details.node_number = lines[3];
  details.voice_number = lines[11];
  details.data_number = lines[12];
  details.screen_length = lines[20];
  details.alias = lines[35];
  if (leading_number(details.screen_length) == 0) details.screen_length = "23";
  if (leading_number(details.screen_length) > longest_screen) details.screen_length = "23";
  return outcome;
}

void load_caller_details(program& p) {
  caller_details_outcome outcome = read_caller_details(p.values.drop_file_dir);
  if (outcome.result == caller_details_result::read_failure) {
    show_line(p.door, "Vital File Read Failure: " + outcome.failed_path);
    timed_wait(p, 2);
    setup_failure(p, "Vital File Read Failure: " + outcome.reason);
  }
  p.caller = std::move(outcome.details);
  p.record.alias = p.caller.alias;
}

}  // namespace vel
