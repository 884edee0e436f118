// VELMORAN, the door: reads its drop file, starts the door layer and runs
// the mode that VELMODE handed it. Every way out (the program end, carrier
// loss, the time limit, the sysop's keys, a run-time error) unwinds to here
// as an exception, releases this node's lock and leaves the terminal
// restored.
#include <cstdio>
#include <exception>
#include <string>

#include "app/frame/frame_services.h"
#include "app/frame/program.h"
#include "app/frame/startup.h"
#include "door/door.h"

namespace {

// The end for a way out that escaped before door_exit ran.
int end_door(vel::program& p) {
  vel::release_own_node_lock(p);
  try {
    vel::door_exit(p.door);
  } catch (const vel::door_ended& ended) {
    return ended.exit_status;
  } catch (...) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  vel::drop_file_outcome outcome;
  try {
    outcome = vel::read_drop_file(command_line);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "VELMORAN: %s\n", error.what());
    return 1;
  }
  if (outcome.result == vel::drop_file_result::not_recognised) {
    std::printf("\n%s\n", outcome.message.c_str());
    return 0;
  }
  if (outcome.result == vel::drop_file_result::too_short) {
    std::fprintf(stderr, "%s\n", outcome.message.c_str());
    return 1;
  }

  vel::door_state door;
  try {
    vel::door_init(door, vel::make_door_texts(outcome.record, vel::detect_multitasker()), vel::make_door_parameters(),
                   outcome.record, vel::read_door_environment());
  } catch (const vel::door_ended& ended) {
    // The layer may already end the call while it starts (no time left).
    return ended.exit_status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "VELMORAN: %s\n", error.what());
    if (door.initialised) {
      try {
        vel::door_exit(door);
      } catch (...) {
      }
    }
    return 1;
  }

  vel::program p(door);
  p.record = outcome.record;
  try {
    // The error trap: a run-time error anywhere ends the program as any
    // program end does, without a message.
    try {
      vel::start_program(p);
    } catch (const vel::run_time_error&) {
      vel::program_end(p);
    }
  } catch (const vel::door_ended& ended) {
    vel::release_own_node_lock(p);
    return ended.exit_status;
  } catch (...) {
    // std::bad_alloc, any other std::exception, anything else: the door
    // still ends in order.
    return end_door(p);
  }
  return end_door(p);
}
