// VELMORAN --check-setup. The set-up check follows a check
// run's path through the node (the program, the drop files, the settings,
// the screens, the lists, the lock, the database and the reports) and says
// for each file whether the door can use it as it will. It only looks:
// files are read through the door's own readers, and the door's presence
// test (which deletes an empty file) is judged from a look at the path
// instead of being run. The one exception is the door's reader of
// DORINFO1.DEF and DOOR.SYS, which makes that test itself: it is called
// only once both files are known to be there, readable and non-empty,
// when the test only reads them and deletes nothing.
#include "app/start/setup_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

#include "app/frame/caller_details.h"
#include "app/frame/frame_services.h"
#include "app/frame/node_lock.h"
#include "app/frame/settings.h"
#include "app/frame/settings_table.h"
#include "app/verdict/userdb.h"
#include "door/door_init.h"
#include "door/dos_text.h"
#include "door/drop_file.h"
#include "door/errors.h"
#include "door/file_facts.h"
#include "door/posix/console_survey.h"
#include "door/posix/environment.h"
#include "door/text_file.h"

namespace vel {

namespace {

constexpr int foreground_colours = 16;
constexpr int background_colours = 8;

// The facts of a DOS-named file as the door finds it: the exact name (its
// trailing blanks left off), or a match in another letter case.
file_facts look_at(const std::string& name) { return look_at_path(dos_name(name)); }

std::string mode_text(unsigned mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", mode & 07777u);
  return text;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// "line 21, exit_delay \"0\"": a setting as the sysop finds it in VELMORAN.CFG.
std::string setting_text(const settings& cfg, std::string settings::* field) {
  const settings_line& row = settings_line_of(field);
  return "line " + int_text(row.line) + ", " + std::string(row.name) + " " + quoted(cfg.*field);
}

std::string count_text(std::size_t n, const char* one, const char* many) {
  return int_text(static_cast<long long>(n)) + " " + (n == 1 ? one : many);
}

// The number of lines of a DOS text, counting at most limit.
std::size_t count_lines(const std::string& path, std::size_t limit = static_cast<std::size_t>(-1)) {
  dos_text_reader reader(path);
  std::size_t n = 0;
  while (n < limit && !reader.at_end()) {
    reader.read_line_view();
    ++n;
  }
  return n;
}

struct node_check {
  setup_environment environment;
  std::vector<setup_finding> findings;
  bool directory_writable = false;
  bool at_console = true;  // no caller line: the dialogues are the sysop's
  bool settings_read = false;
  settings cfg;
  caller_record record;
  std::string node_number;  // DOOR.SYS line 4, once read

  void add(finding_kind kind, const std::string& subject, const std::string& text) {
    findings.push_back({kind, subject, text});
  }
};

// A missing file as the sysop sees it in ls: a symbolic link that names
// nothing is missing to the door too.
std::string missing_text(const file_facts& f) {
  if (f.symbolic_link) return "missing: a symbolic link to " + f.link_target + ", which names nothing";
  return "missing";
}

// What stops the door at a file it looks for with its presence test and
// then reads; "" when nothing does. Reading is all the test needs, and a
// link is followed.
std::string presence_problem(const file_facts& f) {
  if (f.directory) return "a directory, not a file";
  if (!f.regular) return "not a regular file";
  if (!f.readable) return "not readable by this user";
  return {};
}

// A file the door looks for with its presence test. Missing or empty (the
// door deletes an empty one where it may): the finding of kind
// `missing_kind` with the reason given. A file that would stop the door (or
// a path the door cannot even look through): a failure. True when the file
// is there for the door to read.
bool look_for(node_check& c, const file_facts& f, const std::string& subject, finding_kind missing_kind,
              const std::string& when_missing) {
  if (f.unreachable) {
    c.add(finding_kind::fail, subject, "cannot be looked at: " + f.missing_reason);
    return false;
  }
  if (!f.exists) {
    c.add(missing_kind, subject, missing_text(f) + " " + when_missing);
    return false;
  }
  if (f.regular && f.size == 0) {
    c.add(missing_kind, subject, "empty: the door deletes an empty file and takes it for missing " + when_missing);
    return false;
  }
  const std::string problem = presence_problem(f);
  if (!problem.empty()) {
    c.add(finding_kind::fail, subject, problem);
    return false;
  }
  return true;
}

// A file holding passwords or callers' numbers should be the door user's
// alone, as the door creates it.
void check_private(node_check& c, const file_facts& f, const std::string& subject, const char* holds) {
  if ((f.mode & 077) == 0) return;
  c.add(finding_kind::warn, subject,
        "mode " + mode_text(f.mode) + ": other users may read " + holds + "; chmod 600 " + f.path);
}

// A file the door appends to, as the one append path opens it: never
// through a symbolic link, read (its last line is looked at) and written,
// and created in its directory when missing. With `presence_test`, the
// door deletes an empty one first (where the directory lets it) and starts
// it afresh. True when it is there to be appended to; a missing one it may
// create is judged ok here.
bool check_written(node_check& c, const file_facts& f, const std::string& created_when, bool presence_test = false) {
  const bool deleted = presence_test && f.regular && f.size == 0 && !f.symbolic_link &&
                       directory_writable(directory_of(f.path));
  if (deleted) {
    c.add(finding_kind::ok, f.path, "empty: the door deletes it (" + created_when + " afresh)");
    return false;
  }
  if (!f.exists && !f.symbolic_link && !f.unreachable) {
    const std::string dir = directory_of(f.path);
    if (directory_writable(dir)) c.add(finding_kind::ok, f.path, "not there yet (" + created_when + ")");
    else
      c.add(finding_kind::fail, f.path,
            "missing, and its directory " + (dir == "." ? std::string("(the node directory)") : dir) +
                " is not one this user can create it in");
    return false;
  }
  std::string problem;
  if (f.symbolic_link) problem = "a symbolic link (to " + f.link_target + "), which the door does not write through";
  else if (f.unreachable) problem = "cannot be looked at: " + f.missing_reason;
  else if (f.directory) problem = "a directory, not a file";
  else if (!f.regular) problem = "not a regular file";
  else if (!f.writable) problem = "not writable by this user (the door appends to it)";
  else if (!f.readable) problem = "not readable by this user (the door reads its end before it appends)";
  if (problem.empty()) return true;
  c.add(finding_kind::fail, f.path, problem);
  return false;
}

// A file the door only appends to (created when first needed).
void check_appended(node_check& c, const std::string& name, const char* created_when, const char* holds) {
  const file_facts f = look_at(name);
  if (!check_written(c, f, created_when)) return;
  c.add(finding_kind::ok, f.path, int_text(f.size) + " bytes, appended to");
  if (holds != nullptr) check_private(c, f, f.path, holds);
}

// What the door does when its settings or area-code list are not there or
// not whole: the dialogues are the sysop's, at the console; a caller on a
// line is only told the door is not set up.
std::string not_set_up_advice(const node_check& c, const char* at_console) {
  if (c.at_console) return std::string("(") + at_console + ")";
  return "(with a caller on the line the door only tells him it is not set up: run VELMODE CONFIG at the console)";
}

void check_directory(node_check& c) {
  const process_user user = effective_user();
  const std::string user_text =
      (user.name.empty() ? std::string("uid") : user.name) + " (uid " + int_text(user.uid) + ")";
  c.add(finding_kind::info, "user",
        user_text + (user.uid == 0 ? ": root may read and write every file, so run this check as the user the "
                                          "BBS runs the door as"
                                        : ": run this check as the user the BBS runs the door as"));
  const std::string dir = working_directory();
  c.directory_writable = directory_writable(".");
  if (c.directory_writable) c.add(finding_kind::ok, "node directory", dir + ": writable");
  else
    c.add(finding_kind::fail, "node directory",
          dir + ": not writable by this user (VELMODE writes VELMODE.TMP here, the door IN-USE.TMP and the files it "
                "creates)");

  // VELMODE runs exactly ./VELMORAN: no other letter case will do.
  if (const file_facts door = look_at_path("VELMORAN"); door.regular && door.runnable)
    c.add(finding_kind::ok, "VELMORAN", "./VELMORAN can be run (VELMODE starts it from this directory)");
  else
    c.add(finding_kind::fail, "VELMORAN",
          "no ./VELMORAN that this user can run here (VELMODE starts it from the current directory: copy or link it)");

  // VELMODE puts a new VELMODE.TMP in place of the old by a rename, which
  // a directory of that name stops.
  if (const file_facts mode_file = look_at_path("VELMODE.TMP"); mode_file.directory)
    c.add(finding_kind::fail, "VELMODE.TMP", "a directory, which VELMODE cannot replace with the mode file");
}

const char* kind_name(bbs_type type) {
  switch (type) {
    case bbs_type::none: return "no drop file";
    case bbs_type::dorinfo: return "DORINFOx.DEF";
    case bbs_type::door_sys: return "DOOR.SYS";
    case bbs_type::info_bbs: return "INFO.BBS";
    case bbs_type::callinfo: return "CALLINFO.BBS";
    case bbs_type::sf_dat: return "SF*.DAT";
    case bbs_type::chain_txt: return "CHAIN.TXT";
    case bbs_type::pcboard: return "PCBOARD.SYS";
    case bbs_type::door32: return "DOOR32.SYS";
  }
  return "?";
}

void check_drop_file(node_check& c, const std::string& path) {
  c.record = read_drop_file("").record;  // local mode's record until the file is read
  if (path.empty()) {
    c.add(finding_kind::info, "drop file", "none named: a check run is then in local mode, for the caller \"Unknown\"");
    return;
  }
  const std::string subject = "drop file " + path;
  const file_facts f = look_at(path);
  // A named pipe would hold the reader: only regular files are read.
  if (f.exists && !f.regular && !f.directory) return c.add(finding_kind::fail, subject, "not a regular file");
  try {
    const drop_file_outcome outcome = read_drop_file(path);
    if (outcome.result != drop_file_result::read) {
      // The door's own words for the sysop, the file named once.
      std::string text = outcome.sysop_message;
      const std::string named = "the drop file " + trim_leading_spaces(path);
      if (const std::size_t at = text.find(named); at != std::string::npos) text.replace(at, named.size(), "it");
      return c.add(finding_kind::fail, subject, text);
    }
    c.record = outcome.record;
  } catch (const std::exception& error) {
    return c.add(finding_kind::fail, subject, error.what());
  }
  std::string text = std::string(kind_name(c.record.type)) + ", caller " + quoted(c.record.user_name);
  if (!c.record.line_spec.empty()) text += ", line " + c.record.line_spec;
  else text += ", com port " + quoted(c.record.com_port);
  text += ", " + c.record.time_left + " minutes left";
  c.add(finding_kind::ok, subject, text);
}

// Where the door's start-up finds the line named, for the sysop.
std::string source_text(line_source source, const caller_record& record) {
  switch (source) {
    case line_source::environment: return "VELMORAN_LINE";
    case line_source::drop_file: return "the DOOR32.SYS";
    case line_source::com_port: return "com port " + int_text(parse_int(record.com_port)) + " of the drop file";
    case line_source::none: break;
  }
  return {};
}

void check_line(node_check& c) {
  // The door's own choice of line decides.
  const line_choice line = choose_line(c.environment.line.value_or(""), c.record);
  const std::string& spec = line.spec;
  const std::string source = source_text(line.source, c.record);
  const std::string subject = "caller line";
  c.at_console = spec.empty();
  if (spec.empty())
    return c.add(finding_kind::info, subject, "local mode (com port 0 and no VELMORAN_LINE): no caller line");
  if (spec == "stdio")
    return c.add(finding_kind::ok, subject, "stdio (" + source + "): the caller on standard input/output");
  if (const std::string problem = line_spec_problem(spec); !problem.empty())
    return c.add(finding_kind::fail, subject, spec + " (" + source + "): " + problem + " (the door stops at once)");
  if (line_handed_over(spec))
    return c.add(finding_kind::info, subject, spec + " (" + source + "): handed over by the BBS when it runs the door");
  const file_facts device = look_at_path(spec);
  if (!device.exists)
    return c.add(finding_kind::fail, subject, spec + " (" + source + "): no such device (the door stops at once)");
  if (!device.character_device)
    return c.add(finding_kind::fail, subject, spec + " (" + source + "): not a serial device");
  if (!device.readable || !device.writable)
    return c.add(finding_kind::fail, subject,
                 spec + " (" + source + "): this user cannot open it (the dialout group gives access to serial ports)");
  c.add(finding_kind::ok, subject, spec + " (" + source + "): a serial device this user can open");
}

void check_console(node_check& c) {
  const std::string subject = "console";
  const bool named = c.environment.console && !c.environment.console->empty();
  if (named && *c.environment.console == "none")
    return c.add(finding_kind::info, subject, "none (VELMORAN_CONSOLE): no local screen");
  // The door's own judgement of the console decides: what it notes here is
  // what a run says on stderr, and does.
  const bool stdio_is_caller_line = choose_line(c.environment.line.value_or(""), c.record).spec == "stdio";
  const console_survey survey = survey_console(named ? *c.environment.console : "", named, stdio_is_caller_line);
  if (!survey.wanted)
    return c.add(finding_kind::info, subject,
                 "VELMORAN_CONSOLE not set: the door's own terminal when it has one that is not the caller's line, "
                 "otherwise none");
  const std::string from_here = named ? "" : "VELMORAN_CONSOLE not set, run from this terminal: ";
  if (survey.usable && survey.notes.empty())
    c.add(finding_kind::ok, subject,
          from_here + survey.device + ": " + int_text(survey.columns) + " x " + int_text(survey.rows) + ", drawn as " +
              survey.terminal_type);
  // Each fallback leaves the run going (headless at worst): a warning.
  for (const std::string& note : survey.notes) c.add(finding_kind::warn, subject, from_here + note);
}

void check_charset(node_check& c) {
  const std::string subject = "VELMORAN_CHARSET";
  if (!c.environment.charset || c.environment.charset->empty())
    return c.add(finding_kind::info, subject, "not set: the caller gets code page 437");
  const std::string& value = *c.environment.charset;
  // The door's own reading of the name decides.
  try {
    const bool utf8 = charset_named(value) == line_charset::utf8;
    c.add(finding_kind::ok, subject, value + (utf8 ? ": the caller gets UTF-8" : ": the caller gets code page 437"));
  } catch (const std::exception& error) {
    // The door's text names the variable itself, as this line does.
    std::string text = error.what();
    if (text.starts_with(subject + ": ")) text.erase(0, subject.size() + 2);
    c.add(finding_kind::fail, subject, text + " (the door stops at once)");
  }
}

void check_settings(node_check& c) {
  const file_facts f = look_at(settings_file_name);
  if (!look_for(c, f, f.path, finding_kind::fail,
                not_set_up_advice(c, "the door runs the configuration dialogue instead of a check")))
    return;
  try {
    const std::size_t lines = count_lines(f.path, settings_line_count);
    if (lines < settings_line_count)
      return c.add(finding_kind::fail, f.path,
                   "only " + int_text(static_cast<long long>(lines)) + " of its " + int_text(settings_line_count) +
                       " lines " + not_set_up_advice(c, "the door shows the configuration-error screen"));
    std::vector<std::string> values;
    read_first_dos_lines(f.path, settings_line_count, values);
    set_settings_from_lines(c.cfg, values);
  } catch (const std::exception& error) {
    return c.add(finding_kind::fail, f.path, std::string("cannot be read: ") + error.what());
  }
  c.settings_read = true;
  // The closing wait of a check run lasts exit_delay seconds; none at all
  // is a failure of every run at its very end.
  if (leading_number_rounded(c.cfg.exit_delay) <= 0)
    c.add(finding_kind::fail, f.path,
          setting_text(c.cfg, &settings::exit_delay) +
              ": the closing wait must last at least a second (every check run would end as a set-up error)");
  // The log is opened by this name (trailing blanks name the same file):
  // with none at all, every run stops there.
  if (dos_name(c.cfg.log_file).empty())
    c.add(finding_kind::fail, f.path,
          setting_text(c.cfg, &settings::log_file) +
              ", names no file: the door cannot open the log (every check run would end as a set-up error)");
  c.add(finding_kind::ok, f.path,
        int_text(settings_line_count) + " lines, BBS name " + quoted(c.cfg.bbs_name) + ", log " +
            quoted(c.cfg.log_file));
  check_private(c, f, f.path, "the passwords it holds in the clear");
}

void check_colours(node_check& c) {
  const file_facts f = look_at(colours_file_name);
  // A missing one is written in its place (a link that names nothing is
  // replaced by the file).
  if (!f.unreachable && (!f.exists || (f.regular && f.size == 0))) {
    const std::string what = f.exists ? std::string("empty") : missing_text(f);
    if (c.directory_writable) c.add(finding_kind::ok, f.path, what + ": the door writes the default colours");
    else c.add(finding_kind::fail, f.path, what + ", and the door cannot write the default colours here");
    return;
  }
  if (!look_for(c, f, f.path, finding_kind::fail, "")) return;
  settings colours;
  try {
    std::vector<std::string> lines;
    if (!read_first_dos_lines(f.path, colours_line_count, lines)) {
      const std::size_t n = count_lines(f.path, colours_line_count);
      return c.add(finding_kind::fail, f.path,
                   "only " + int_text(static_cast<long long>(n)) + " of its " + int_text(colours_line_count) +
                       " lines " + not_set_up_advice(c, "the door shows the configuration-error screen"));
    }
    set_colours_from_lines(colours, lines);
  } catch (const std::exception& error) {
    return c.add(finding_kind::fail, f.path, std::string("cannot be read: ") + error.what());
  }
  // Only the pairs the door colours with are judged.
  std::size_t odd = 0;
  for (const colour_pair_line& row : colour_pair_lines()) {
    if (row.spare) continue;
    const colour_pair& p = colours.*row.field;
    if (p.fg < 0 || p.fg >= foreground_colours || p.bg < 0 || p.bg >= background_colours) ++odd;
  }
  c.add(finding_kind::ok, f.path,
        int_text(colours_line_count) + " lines, words " + quoted(colours.passed_word) + " and " +
            quoted(colours.failed_word) + ", " + int_text(colour_pair_count) + " colour pairs");
  if (odd != 0)
    c.add(finding_kind::warn, f.path,
          count_text(odd, "colour pair", "colour pairs") + " outside foreground 0-15, background 0-7");
}

void check_ra(node_check& c) {
  if (!c.environment.ra || c.environment.ra->empty()) {
    c.add(finding_kind::fail, "RA", "not set (the door stops with \"Environment Variable 'RA' Not Set!\")");
    return;
  }
  // The door's own reader judges the files, only looking (an empty file
  // stays where the door would delete it), so the check's verdict is the
  // door's.
  const std::string dir = trim_spaces(*c.environment.ra);
  if (dir.empty()) {
    c.add(finding_kind::fail, "RA",
          "only blanks, which name no drop-file directory (the door stops with \"Vital File Read Failure: "
          "/DORINFO1.DEF\")");
    return;
  }
  const file_facts facts = look_at_path(dir);
  if (facts.directory && facts.runnable) c.add(finding_kind::ok, "RA", dir);
  caller_details_outcome outcome;
  try {
    outcome = read_caller_details(dir, drop_file_look::look_only);
  } catch (const std::exception& error) {
    return c.add(finding_kind::fail, "RA", dir + ": " + error.what());
  }
  if (outcome.result != caller_details_result::read) {
    const std::string stop = " (the door stops with \"Vital File Read Failure: " + outcome.failed_path + "\")";
    if (!facts.directory)
      return c.add(finding_kind::fail, "RA",
                   dir + ": " + (facts.exists ? std::string(std::strerror(ENOTDIR)) : facts.missing_reason) + stop);
    return c.add(finding_kind::fail, look_at(outcome.failed_path).path, outcome.problem + stop);
  }
  const caller_details& d = outcome.details;
  c.node_number = d.node_number;
  const file_facts dorinfo = look_at(join_path(dir, "DORINFO1.DEF"));
  if (outcome.names_from_door_sys)
    c.add(finding_kind::info, dorinfo.path,
          (dorinfo.exists ? std::string("empty: the door deletes it") : missing_text(dorinfo)) +
              ": the first and last name come from DOOR.SYS line 10, split at its first blank");
  const std::string names = "first name " + quoted(d.first_name) + ", last name " + quoted(d.last_name);
  if (!outcome.names_from_door_sys) c.add(finding_kind::ok, dorinfo.path, names);
  c.add(finding_kind::ok, look_at(join_path(dir, "DOOR.SYS")).path,
        "node " + quoted(d.node_number) + ", voice " + quoted(d.voice_number) + ", data " + quoted(d.data_number) +
            ", screen length " + d.screen_length + ", alias " + quoted(d.alias) +
            (outcome.names_from_door_sys ? ", " + names : std::string()));
}

// A text file the door types or reads line by line, found by its presence
// test; how many lines it holds.
void check_read_file(node_check& c, const std::string& name, finding_kind missing_kind, const std::string& when_missing,
                     const char* one, const char* many) {
  const file_facts f = look_at(name);
  if (!look_for(c, f, f.path, missing_kind, when_missing)) return;
  try {
    c.add(finding_kind::ok, f.path, count_text(count_lines(f.path), one, many));
  } catch (const std::exception& error) {
    c.add(finding_kind::fail, f.path, std::string("cannot be read: ") + error.what());
  }
}

void check_log(node_check& c) {
  if (!c.settings_read || dos_name(c.cfg.log_file).empty()) return;
  const file_facts f = look_at(c.cfg.log_file);
  if (!check_written(c, f, "the first check run starts it", true)) return;
  c.add(finding_kind::ok, f.path, int_text(f.size) + " bytes, appended to");
}

void check_lock(node_check& c) {
  const file_facts f = look_at(std::string(node_lock_name));
  if (f.symbolic_link)
    return c.add(finding_kind::fail, f.path,
                 "a symbolic link (to " + f.link_target + "), which the door does not take for its lock");
  if (!f.exists) return c.add(finding_kind::ok, f.path, "free");
  if (!f.regular) return c.add(finding_kind::fail, f.path, "not a regular file");
  if (!f.readable)
    return c.add(finding_kind::fail, f.path, "not readable by this user (the door reads which node holds it)");
  std::string holder;
  try {
    std::vector<std::string> lines;
    if (read_first_dos_lines(f.path, 1, lines)) holder = trim_leading_spaces(lines[0]);
  } catch (const std::exception& error) {
    return c.add(finding_kind::fail, f.path, std::string("cannot be read: ") + error.what());
  }
  // A running door holds an flock() on its lock; a file that nobody holds
  // was left by a door that was killed and is taken over at once.
  if (!flock_held(f.path))
    return c.add(finding_kind::ok, f.path,
                 "names node " + quoted(holder) + " but no running door holds it: the next check run takes it over");
  c.add(finding_kind::warn, f.path,
        "held by a running door of node " + quoted(holder) +
            ": a check run waits for it, and after five tries returns the caller unscreened");
}

void check_database(node_check& c) {
  // Read for every caller, appended to for every new one.
  const file_facts f = look_at(userdb_file);
  if (!check_written(c, f, "the first check run starts it", true)) return;
  try {
    const std::size_t lines = count_lines(f.path);
    if (lines % 4 != 0)
      return c.add(finding_kind::fail, f.path,
                   "ends inside a record (" + count_text(lines, "line", "lines") +
                       "): callers are returned to the BBS unchecked until it is mended");
    // The header reads as the first record.
    c.add(finding_kind::ok, f.path, count_text(lines / 4 - (lines > 0 ? 1 : 0), "user", "users"));
  } catch (const std::exception& error) {
    return c.add(finding_kind::fail, f.path, std::string("cannot be read: ") + error.what());
  }
  check_private(c, f, f.path, "the callers' numbers");
}

void check_node(node_check& c, const std::string& drop_file_path) {
  check_directory(c);
  check_drop_file(c, drop_file_path);
  check_line(c);
  check_console(c);
  check_charset(c);
  check_settings(c);
  check_colours(c);
  check_ra(c);
  check_read_file(c, "VELMORAN.ANS", finding_kind::fail,
                  "(a check run ends with \"Please Place VELMORAN.ANS/ASC in the same directory as VELMORAN\")", "line",
                  "lines");
  check_read_file(c, "AREACODE.DAT", finding_kind::fail,
                  not_set_up_advice(c, "the door runs the configuration dialogue, which writes it, instead of a check"),
                  "area code", "area codes");
  check_log(c);
  check_read_file(c, "AUTOPASS.CTL", finding_kind::ok, "(no auto-pass list)", "name", "names");
  check_read_file(c, "NUMBERS.CTL", finding_kind::ok, "(no bad-number list: the check screen shows N/A...)", "number",
                  "numbers");
  check_read_file(c, "LAMERS.CTL", finding_kind::ok, "(no lamer list: the check screen shows N/A...)", "name", "names");
  check_lock(c);
  check_database(c);
  check_appended(c, "ALLUSERS.DAT", "the first new user starts it", "the callers' names");
  check_appended(c, "BADUSERS.ASC", "the first failed caller starts it", "the callers' names");
  check_appended(c, "BADUSERS.INF", "the first failed caller starts it", "the callers' numbers");
  check_appended(c, "BADUSER.MSG", "the first failed caller starts it", "the callers' numbers");
  check_read_file(c, "HANGUP.ANS", finding_kind::ok, "(a failed caller is hung up on without a screen)", "line",
                  "lines");
  for (const char* screen : {"TITLE.ANS", "MAIN.ANS", "LAMER.ANS", "HELP.ANS", "ADD.ANS", "REMOVE.ANS"})
    check_read_file(c, screen, finding_kind::warn,
                    std::string("(LAMER mode shows \"") + screen + " File Not Found! - Report To Sysop.\")", "line",
                    "lines");
}

}  // namespace

setup_environment read_setup_environment() {
  return {environment_value("RA"), environment_value("VELMORAN_LINE"), environment_value("VELMORAN_CONSOLE"),
          environment_value("VELMORAN_CHARSET")};
}

std::vector<setup_finding> check_setup(const std::string& drop_file_path, const setup_environment& environment) {
  node_check c;
  c.environment = environment;
  check_node(c, drop_file_path);
  return std::move(c.findings);
}

std::string finding_line(const setup_finding& finding) {
  const char* label = "ok  ";
  if (finding.kind == finding_kind::info) label = "info";
  if (finding.kind == finding_kind::warn) label = "warn";
  if (finding.kind == finding_kind::fail) label = "FAIL";
  return std::string(label) + " " + finding.subject + ": " + finding.text;
}

int run_setup_check(const std::string& drop_file_path) {
  const std::vector<setup_finding> findings = check_setup(drop_file_path, read_setup_environment());
  std::size_t failures = 0, warnings = 0;
  std::string out;
  for (const setup_finding& finding : findings) {
    out += finding_line(finding) + "\n";
    if (finding.kind == finding_kind::fail) ++failures;
    if (finding.kind == finding_kind::warn) ++warnings;
  }
  if (failures == 0)
    out += "A check run would proceed" +
           (warnings == 0 ? std::string(".") : " (" + count_text(warnings, "warning", "warnings") + ").") + "\n";
  else out += "A check run would not proceed: " + count_text(failures, "problem", "problems") + " above.\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return failures == 0 ? 0 : static_cast<int>(exit_status::setup_error);
}

}  // namespace vel
