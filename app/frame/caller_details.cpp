// The program's own reading of the caller details: first and last name from
// DORINFO1.DEF (lines 7 and 8), node, voice and data numbers, screen length
// and alias from DOOR.SYS (lines 4, 12, 13, 21 and 36), both in the RA
// directory whatever drop file the BBS named. Boards that write one drop
// file per door write DOOR.SYS alone: the names then come from its line 10.
#include "app/frame/caller_details.h"

#include "app/frame/activity_log.h"
#include "app/frame/frame_services.h"

namespace vel {

namespace {

constexpr double longest_screen = 23;
constexpr std::size_t door_sys_name_line = 10;

// What is at path (its DOS name found, into `found`): with the presence
// test an empty file is deleted, as presence_of does.
file_presence look_for(const std::string& path, drop_file_look look, std::string& found) {
  const file_presence presence = examine_dos_file(path, found);
  if (look == drop_file_look::presence_test && presence == file_presence::empty && present_unless_empty(found))
    return file_presence::present;
  return presence;
}

const char* absence_word(file_presence presence) { return presence == file_presence::empty ? "empty" : "missing"; }

caller_details_outcome& failed(caller_details_outcome& outcome, const std::string& path, const std::string& reason,
                               const std::string& problem) {
  outcome.result = caller_details_result::read_failure;
  outcome.failed_path = path;
  outcome.reason = reason;
  outcome.problem = problem;
  return outcome;
}

// The first `count` lines of a drop file found at `found`, which the
// presence test found present: "" when they are there, otherwise how many
// there are, for the sysop.
std::string short_file_problem(const std::string& found, std::size_t count, std::vector<std::string>& lines) {
  if (read_first_dos_lines(open_examined_file(found), found, count, lines, read_options{}.byte_limit)) return {};
  return "only " + std::to_string(lines.size()) + " of the " + std::to_string(count) + " lines the door reads";
}

// A DOOR32.SYS in dir: a board that hands over that one alone gives the
// door no phone numbers, and the sysop must choose DOOR.SYS instead.
std::string door32_advice(const std::string& dir) {
  const std::string door32 = find_dos_file(join_path(dir, "DOOR32.SYS"));
  if (!path_exists(door32)) return {};
  return "; " + full_path(door32) +
         " holds no phone numbers: choose DOOR.SYS as this door's drop file in the BBS (DORINFO1.DEF as well, or "
         "the names come from DOOR.SYS line 10)";
}

// The caller's names from DOOR.SYS line 10, split at its first blank.
void names_from_door_sys(const std::string& line, caller_details& details) {
  const std::size_t blank = line.find(' ');
  details.first_name = line.substr(0, blank);
  details.last_name = blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

}  // namespace

caller_details_outcome read_caller_details(const std::string& drop_file_dir, drop_file_look look) {
  caller_details_outcome outcome;
  const std::string dir = trim_spaces(drop_file_dir);
  if (dir.empty()) {
    // The directory and "/" + the name, as the path is always built: an
    // RA of blanks names no directory, least of all the working one.
    const std::string problem = "RA holds only blanks, so it names no drop-file directory";
    return failed(outcome, "/DORINFO1.DEF", "/DORINFO1.DEF: " + problem, problem);
  }
  const std::string dorinfo_path = join_path(dir, "DORINFO1.DEF");
  const std::string door_sys_path = join_path(dir, "DOOR.SYS");
  std::vector<std::string> lines;

  std::string dorinfo;
  const file_presence dorinfo_presence = look_for(dorinfo_path, look, dorinfo);
  if (dorinfo_presence == file_presence::present) {
    if (const std::string problem = short_file_problem(dorinfo, dorinfo_lines_read, lines); !problem.empty())
      return failed(outcome, dorinfo_path, full_path(dorinfo) + " has " + problem, problem);
    outcome.details.first_name = lines[6];
    outcome.details.last_name = lines[7];
  } else {
    if (const std::string problem = directory_problem(dir); !problem.empty()) {
      const std::string text = "the RA directory " + full_path(dir) + ": " + problem;
      return failed(outcome, dorinfo_path, full_path(dorinfo_path) + " cannot be read: " + text, text);
    }
    outcome.names_from_door_sys = true;
    outcome.dorinfo_absence = absence_word(dorinfo_presence);
  }

  std::string door_sys;
  const file_presence door_sys_presence = look_for(door_sys_path, look, door_sys);
  if (door_sys_presence != file_presence::present) {
    const std::string advice = door32_advice(dir);
    if (outcome.names_from_door_sys) {
      // Neither file: the first one the door reads is the one it names.
      const std::string problem = std::string(outcome.dorinfo_absence) + ", and " + full_path(door_sys) + " is " +
                                  absence_word(door_sys_presence) + advice;
      return failed(outcome, dorinfo_path, full_path(dorinfo) + " is " + problem, problem);
    }
    const std::string problem = absence_word(door_sys_presence) + advice;
    return failed(outcome, door_sys_path, full_path(door_sys) + " is " + problem, problem);
  }
  if (const std::string problem = short_file_problem(door_sys, door_sys_lines_read, lines); !problem.empty())
    return failed(outcome, door_sys_path, full_path(door_sys) + " has " + problem, problem);

  caller_details& details = outcome.details;
  if (outcome.names_from_door_sys) names_from_door_sys(lines[door_sys_name_line - 1], details);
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
  if (outcome.names_from_door_sys)
    note_for_log(p, "No DORINFO1.DEF In RA: First And Last Name Taken From DOOR.SYS Line 10.");
  p.caller = std::move(outcome.details);
  p.record.alias = p.caller.alias;
}

}  // namespace vel
