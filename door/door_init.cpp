// Door start-up: the program's texts and parameters taken over, the caller
// line and the console opened, the caller's clock started, the status rows
// drawn and the caller's screen cleared. Also the two status-banner tags.
#include "door/door_init.h"

#include "door/dos_text.h"
#include "door/output.h"
#include "door/posix/console.h"
#include "door/posix/line.h"
#include "door/posix/signals.h"
#include "door/supervision.h"

namespace vel {

namespace {

// A connection the BBS hands over (as a FOSSIL driver would give it) rather
// than a serial device the door drives itself.
bool handed_over(const std::string& spec) {
  return spec == "stdio" || spec.starts_with("fd:") || spec.starts_with("telnet:") || spec.starts_with("listen:");
}

void fill_from_record(std::string& text, const std::string& field) {
  if (text.empty()) text = field;
}

}  // namespace

void door_init(door_state& door, const door_texts& texts, const door_parameters& parameters,
               const caller_record& record, const door_environment& environment) {
  clear_whole_screen(door.screen);
  door.texts = texts;
  door.params = parameters;
  fill_from_record(door.texts.user_name, record.user_name);
  fill_from_record(door.texts.location, record.location);
  fill_from_record(door.texts.baud_text, record.baud_text);
  fill_from_record(door.texts.com_port, record.com_port);
  fill_from_record(door.texts.graphics, record.graphics);
  fill_from_record(door.texts.time_left, record.time_left);
  door.multitasker = detect_multitasker();
  reset_emulator(door.screen);
  door.port = parse_int(record.com_port);
  door.emulation = parse_int(record.graphics);

  // VELMORAN_LINE decides whatever the drop file says; then DOOR32.SYS's
  // line; then the com port: 0 is local mode, n the serial device of COMn.
  std::string spec;
  if (environment.line_spec_set && !environment.line_spec.empty()) {
    spec = environment.line_spec;
  } else if (!record.line_spec.empty()) {
    spec = record.line_spec;
  } else if (door.port != 0) {
    spec = serial_device_for_port(door.port);
  }
  // Signals first: a listening line can then be given up with SIGTERM.
  install_signal_handlers();
  if (spec.empty()) {
    door.mode = comm_mode::local;
  } else {
    door.line = open_caller_line(spec);
    if (handed_over(spec)) {
      door.mode = comm_mode::fossil;
      door.texts.baud_text += " (Fossil)";
    } else {
      door.mode = comm_mode::uart;
    }
  }
  door.console = open_console(environment.console_spec, environment.console_spec_set,
                              door.mode != comm_mode::local && door.line.kind == line_kind::stdio);

  door.time_allowance = static_cast<std::int64_t>(parse_int(record.time_left)) * 60;
  door.start_time = units_now(door.clock) - 1;
  door.low_time_warning_given = false;
  door.initialised = true;
  update_status(door, 1);
  poll_call(door);
  clear_screen(door);
}

std::string emulation_tag(const std::string& graphics) {
  if (graphics == "0") return "(ASCII)";
  if (graphics == "1") return " (ANSI)";
  if (graphics >= "2") return "  (AVT)";
  return {};
}

std::string multitasker_tag(multitasker_kind kind) {
  switch (kind) {
    case multitasker_kind::dos:
      return " (LNX)";  // kind 0 on this platform: no DOS underneath
    case multitasker_kind::windows:
      return " (WIN)";
    case multitasker_kind::desqview:
      return "  (DV)";
    case multitasker_kind::doubledos:
      return "(DDOS)";
    case multitasker_kind::pc_mos:
      return " (PCM)";
    case multitasker_kind::os2:
      return "(OS/2)";
  }
  return {};
}

}  // namespace vel
