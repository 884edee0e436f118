// VELMORAN, the door: reads its drop file, starts the door layer and runs
// the mode that VELMODE handed it. Every way out (the program end, carrier
// loss, the time limit, the sysop's keys, a run-time error) unwinds to here
// as an exception, releases this node's lock and leaves the terminal
// restored. The exit status tells the BBS how the call ended.
#include <cstdio>
#include <exception>
#include <string>

#include "app/frame/activity_log.h"
#include "app/frame/door_texts.h"
#include "app/frame/frame_services.h"
#include "app/frame/program.h"
#include "app/start/sysop_options.h"
#include "app/start/startup.h"
#include "door/door.h"
#include "door/posix/console_note.h"
#include "door/posix/environment.h"
#include "door/posix/file_paths.h"
#include "door/posix/trace.h"
#include "build_settings.h"

namespace {

constexpr int setup_error_status = static_cast<int>(vel::exit_status::setup_error);

// A line for the sysop on stderr: the caller's line may be standard output.
void tell_sysop(const std::string& text) { std::fprintf(stderr, "VELMORAN: %s\n", text.c_str()); }

// The maintainer's trace, when VELMORAN_TRACE names a file: one that cannot
// be written is said once, and the door goes on untraced.
void start_trace_when_asked(const std::string& command_line) {
  const auto path = vel::environment_value("VELMORAN_TRACE");
  if (!path || path->empty()) return;
  const std::string problem = vel::start_trace(*path, "VELMORAN " + std::string(vel::build::version));
  if (!problem.empty()) {
    tell_sysop("no trace written: cannot open " + vel::full_path(*path) + ": " + problem);
    return;
  }
  vel::trace(vel::trace_topic::start, "command line: ", command_line);
}

// How the run ended, as the trace's last line; the status handed on.
int traced_end(int status, std::string_view why) {
  vel::trace(vel::trace_topic::end, "exit status ", status, ": ", why);
  return status;
}

const char* reason_name(vel::end_reason reason) {
  switch (reason) {
    case vel::end_reason::program_end: return "the program's end";
    case vel::end_reason::carrier_lost: return "carrier lost";
    case vel::end_reason::time_limit: return "time limit";
    case vel::end_reason::inactivity: return "inactivity limit";
    case vel::end_reason::sysop_hang_up: return "the sysop hung up";
    case vel::end_reason::sysop_return: return "the sysop returned the caller";
    case vel::end_reason::terminate_signal: return "the BBS's signal";
  }
  return "";
}

// The log entry for a call the door layer ended, or "" for the program's
// own end, whose entries the program wrote itself.
const char* end_entry(vel::end_reason reason) {
  switch (reason) {
    case vel::end_reason::program_end: return "";
    case vel::end_reason::carrier_lost: return "Carrier Lost - The Caller Hung Up.";
    case vel::end_reason::time_limit: return "Time Limit Exceeded - Caller Disconnected.";
    case vel::end_reason::inactivity: return "Inactivity Timeout - Caller Disconnected.";
    case vel::end_reason::sysop_hang_up: return "Sysop Hung Up On The Caller.";
    case vel::end_reason::sysop_return: return "Sysop Returned The Caller To The BBS.";
    case vel::end_reason::terminate_signal: return "Ended By A Signal From The BBS.";
  }
  return "";
}

// After the door has ended: how it ended goes into the log, which is then
// closed, and what the sysop must be told reaches him on stderr.
int finish(vel::program& p, const vel::door_ended& ended) {
  vel::release_own_node_lock(p);
  const std::string entry = end_entry(ended.reason);
  try {
    if (!entry.empty()) vel::write_log_entry(p, entry);
  } catch (...) {
  }
  vel::close_activity_log(p);
  for (const std::string& text : p.sysop_texts) {
    tell_sysop(text);
    vel::trace(vel::trace_topic::end, "told the sysop: ", text);
  }
  return traced_end(ended.exit_status, reason_name(ended.reason));
}

// The end for a way out that escaped before door_exit ran.
int end_door(vel::program& p) {
  vel::release_own_node_lock(p);
  try {
    vel::door_exit(p.door);
  } catch (const vel::door_ended& ended) {
    return finish(p, ended);
  } catch (...) {
  }
  return traced_end(setup_error_status, "set-up error, the door could not end in order");
}

}  // namespace

int main(int argc, char** argv) {
  // The sysop's --help, --version and --check-setup, before any drop file
  // is read.
  if (const auto status = vel::run_sysop_option(argc, argv)) return *status;
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  start_trace_when_asked(command_line);
  // A directory's names are read once (the modes that wait for the sysop
  // read them afresh at every look).
  vel::remember_directory_names(true);
  vel::drop_file_outcome outcome;
  try {
    outcome = vel::read_drop_file(command_line);
  } catch (const std::exception& error) {
    tell_sysop(error.what());
    return traced_end(setup_error_status, error.what());
  }
  if (outcome.result == vel::drop_file_result::not_recognised) {
    // Standard output may be the caller's line: the sysop is told on stderr
    // (the path as he gave it, and why) and on his console. The caller's
    // line is not open: he sees nothing.
    vel::note_on_console(outcome.message);
    tell_sysop(outcome.sysop_message);
    return traced_end(setup_error_status, outcome.sysop_message);
  }
  if (outcome.result == vel::drop_file_result::too_short) {
    tell_sysop(outcome.sysop_message);
    return traced_end(setup_error_status, outcome.sysop_message);
  }

  vel::door_state door;
  try {
    vel::door_init(door, vel::make_door_texts(outcome.record), vel::door_parameters{},
                   outcome.record, vel::read_door_environment());
  } catch (const vel::door_ended& end) {
    // The layer may already end the call while it starts (no time left).
    return traced_end(end.exit_status, reason_name(end.reason));
  } catch (const std::exception& error) {
    if (door.initialised) {
      try {
        vel::door_exit(door);
      } catch (...) {
      }
    }
    tell_sysop(error.what());
    return traced_end(setup_error_status, error.what());
  }

  vel::program p(door);
  p.record = outcome.record;
  try {
    // The error trap: a run-time error anywhere is a set-up error. The
    // caller's screen shows nothing more; the sysop reads the reason on
    // stderr and in the log.
    try {
      vel::start_program(p);
    } catch (const vel::run_time_error& error) {
      vel::trace(vel::trace_topic::end, "run-time error: ", error.what());
      // A wait the BBS's signal broke off (a file lock another node held)
      // ends as that signal asks.
      vel::end_if_signalled(p.door);
      vel::setup_failure(p, error.what());
    } catch (const std::exception& error) {
      vel::trace(vel::trace_topic::end, "failure: ", error.what());
      // std::bad_alloc or any other failure: the door still ends in order,
      // and never as if the caller had been screened.
      vel::setup_failure(p, error.what());
    }
  } catch (const vel::door_ended& ended) {
    return finish(p, ended);
  } catch (...) {
    p.door.outcome = vel::exit_status::setup_error;
    if (p.sysop_texts.empty()) p.sysop_texts.emplace_back("unexpected failure");
    return end_door(p);
  }
  p.door.outcome = vel::exit_status::setup_error;
  return end_door(p);
}
