// VELMORAN's start-up once the door layer runs: the program-wide values,
// the settings, the RA directory, the caller details, the mode handed over
// by VELMODE and the dispatch to CHECK, LAMER or CONFIG, and the
// configuration-error screen.
#include "app/start/startup.h"

#include <optional>

#include "app/check/check_run.h"
#include "app/config/config_program.h"
#include "app/frame/activity_log.h"
#include "app/frame/caller_details.h"
#include "app/frame/day_and_time.h"
#include "app/frame/frame_services.h"
#include "app/lamers/lamer_manager.h"
#include "door/posix/environment.h"

namespace vel {

namespace {

// A stop of start-up: the caller's text, the wait, then the sysop's text
// on stderr (and in the log, had it been opened) and exit status 1.
[[noreturn]] void message_and_stop(program& p, const std::string& text, const std::string& sysop_text) {
  show_line(p.door, text);
  timed_wait(p, 2);
  setup_failure(p, sysop_text);
}

[[noreturn]] void ra_not_set(program& p) {
  for (const char* line : {"Environment Variable 'RA' Not Set!",
                           "",
                           "To Set This Variable, Do The Following:",
                           "",
                           "Add SET RA=C:\\BBS\\NODE1 To Your BBS Batch File or Autoexec.Bat File.",
                           "",
                           "The RA Environment variable is only a path to your BBS's drop files,",
                           "You do NOT have to be running RA to use this program, but you MUST",
                           "set the RA environment variable before running Velmoran!"})
    show_line(p.door, line);
  timed_wait(p, 10);
  setup_failure(p, "RA is not set: it must name the directory of the node's drop files (DORINFO1.DEF, DOOR.SYS)");
}

struct mode_word {
  std::string word;    // upper-cased
  std::string source;  // where it came from, for the sysop
};

// The mode word VELMODE handed over in VELMODE_MODE, upper-cased; nullopt
// when it is unset or empty.
std::optional<std::string> handed_over_mode() {
  const auto handed_over = environment_value("VELMODE_MODE");
  if (!handed_over || handed_over->empty()) return std::nullopt;
  return upper_case(*handed_over);
}

// The mode word, upper-cased: VELMODE hands it over in VELMODE_MODE, and in
// VELMODE.TMP for a door started without the variable. Two nodes starting
// at once in one directory share VELMODE.TMP, so the environment comes
// first.
mode_word read_mode(program& p) {
  if (const auto handed_over = handed_over_mode()) return {*handed_over, "VELMODE_MODE"};
  const file_presence presence = presence_of("VELMODE.TMP");
  if (presence != file_presence::present)
    message_and_stop(p, "Use VELMODE To Run Velmoran.",
                     absence_text("VELMODE.TMP", presence) + " and VELMODE_MODE is not set: start the door through VELMODE");
  const std::string path = dos_name("VELMODE.TMP");
  dos_text_reader mode_file(path);
  if (mode_file.at_end())
    message_and_stop(p, "Corrupt VELMODE.TMP File!", full_path(path) + " holds no mode word");
  return {upper_case(mode_file.read_line()), full_path(path)};
}

// True when VELMODE was told CONFIG: the sysop's own menu, which may run
// the dialogue with a caller on the line. Looked at before the settings,
// quietly: the mode file's own stops come later, in their place.
bool config_named() {
  if (const auto handed_over = handed_over_mode()) return *handed_over == "CONFIG";
  try {
    if (examine_file("VELMODE.TMP") != file_presence::present) return false;
    dos_text_reader mode_file(dos_name("VELMODE.TMP"));
    return !mode_file.at_end() && upper_case(mode_file.read_line()) == "CONFIG";
  } catch (const run_time_error&) {
    return false;
  }
}

}  // namespace

std::string make_node_stem(const std::string& node_text) {
  const std::string node = node_text.empty() || node_text == "0" ? "LOCAL" : node_text;
  if (node.size() > 5) return {};
  return "VEL" + std::string(5 - node.size(), '0') + node;
}

void start_program(program& p) {
  p.values.today_text = date_text(wall_time(p.door.clock));
  p.values.node_stem = make_node_stem(p.record.node);

  settings_load_details loaded;
  const settings_load_result result = load_settings(p.cfg, loaded);
  p.loaded_settings_lines = loaded.settings_lines;
  // The settings' values are never traced: VELMORAN.CFG holds passwords.
  trace(trace_topic::start, "settings: ", result == settings_load_result::loaded ? "loaded" : "not loaded");
  if (result != settings_load_result::loaded) {
    remember_directory_names(false);  // the dialogue waits for the sysop
    // The dialogue starts by itself only for the sysop: at the console, or
    // from his own CONFIG menu. A caller on a line is never handed it.
    const std::string problem = settings_problem(result, loaded);
    if (!dialogue_at_console(p) && !config_named()) refuse_not_set_up(p, problem);
    if (result == settings_load_result::too_short) config_error_screen(p, problem);
    config_program(p);
    program_end(p);
  }

  const auto ra = environment_value("RA");
  if (!ra || ra->empty()) ra_not_set(p);
  p.values.drop_file_dir = *ra;
  load_caller_details(p);

  const mode_word mode = read_mode(p);
  trace(trace_topic::start, "mode ", mode.word, " from ", mode.source);
  // Only a check run takes none of the sysop's time.
  if (mode.word != "CHECK") remember_directory_names(false);
  if (mode.word == "LAMER") {
    open_activity_log(p);
    lamer_manager(p);
  }
  if (mode.word == "CONFIG") {
    config_program(p);
    program_end(p);
  }
  if (mode.word == "CHECK") run_check(p);
  message_and_stop(p, "Invalid Command Line/Mode. Available: LAMER, CONFIG, CHECK",
                   "invalid mode \"" + mode.word + "\" from " + mode.source + ": it must be LAMER, CONFIG or CHECK");
}

void config_error_screen(program& p, const std::string& problem) {
  clear_screen(p.door);
  set_colour(p.door, 7, 0);
  const std::string lines[] = {
      "",
      "There has been an error reading the Configuration file VELMORAN.CFG",
      "",
      "Reason:",
      "",
      "If you have just upgraded from another version of Velmoran to this",
      "version you will have to reconfigure this program. Just a quick note,",
      "if you wish to upgrade all of your files you will have to DELETE all",
      "of the files that exist then copy this version back over to where you",
      "had Velmoran Version 1.00 or better, This is Velmoran Version " + p.values.version_short,
      "",
      "Reason:",
      "",
      "Your configuration files may be corrupted. To Re-Configure Velmoran",
      "Delete VELMORAN.CFG and any other corrupted files that Velmoran uses,",
      "Then Run VEL" + p.values.version_number + ".EXE",
      "",
      "Would you like to reconfigure Velmoran (Y/N): ",
  };
  for (const auto& line : lines) show_line(p.door, line);
  // Call supervision runs between keys as in every other wait, so a caller
  // who hangs up here, or the BBS's SIGTERM, still ends the door in order;
  // the wait between keys blocks for at most a tick.
  for (;;) {
    poll_call(p.door);
    const std::string key = upper_case(read_key(p.door));
    // Declined: the door still cannot run.
    if (key == "N") setup_failure(p, problem);
    if (key == "Y") {
      config_program(p);
      program_end(p);
    }
    idle_wait(p.door);
  }
}

}  // namespace vel
