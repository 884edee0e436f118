// Door start-up: the program's texts and parameters taken over, the caller
// line and the console opened, the caller's clock started, the status rows
// drawn and the caller's screen cleared. Also the two status-banner tags.
#include "door/door_init.h"

#include "door/dos_text.h"
#include "door/output.h"
#include "door/posix/console.h"
#include "door/posix/line.h"
#include "door/posix/signals.h"
#include "door/posix/trace.h"
#include "door/supervision.h"

namespace vel {

namespace {

void fill_from_record(std::string& text, const std::string& field) {
  if (text.empty()) text = field;
}

// While a listening line waits, the sysop's console says where, and his
// Alt-X, Alt-R, Esc or Ctrl-C gives up the wait (the console's keyboard is
// raw, so Ctrl-C is a key there, not a signal).
listen_watch console_watch(door_state& door) {
  listen_watch watch;
  watch.listening = [&door](const std::string& address) {
    status_message(door, "Waiting for a caller on " + address + "...");
    console_draw(door.console, view_of(door.screen), true);
  };
  watch.wake_fd = [&door] { return console_poll_fd(door.console); };
  watch.keep_waiting = [&door] {
    console_poll_keys(door.console);
    bool give_up = false;
    while (console_sysop_key_waiting(door.console)) {
      const int code = console_read_sysop_key(door.console);
      give_up = give_up || code == alt_x || code == alt_r;
    }
    while (console_key_waiting(door.console)) {
      const std::string key = console_read_key(door.console);
      give_up = give_up || key == "\x03" || key == "\x1b";
    }
    return !give_up;
  };
  return watch;
}

// The line's kind where the drop file gives no speed ("Telnet", not
// "0 BAUD"); a real speed keeps its text with " (Fossil)" after it.
std::string handed_over_line_text(const std::string& baud_text, const caller_line& line) {
  if (parse_int(baud_text) <= 0) return line_name(line);
  return baud_text + " (Fossil)";
}

// An AVATAR caller on a UTF-8 line is spoken to in ANSI: AVATAR codes carry
// binary parameter bytes that the UTF-8 encoding would change. The banner's
// tag says what he gets.
void speak_ansi_for_utf8(door_state& door) {
  if (door.line.charset != line_charset::utf8 || door.emulation != terminal_emulation::avatar) return;
  door.emulation = terminal_emulation::ansi;
  std::string& banner = door.texts.status_banner;
  const std::string avatar_tag = emulation_tag("2");
  constexpr std::size_t at = emulation_tag_column - 1;
  if (banner.size() >= at + avatar_tag.size() && banner.compare(at, avatar_tag.size(), avatar_tag) == 0)
    banner.replace(at, avatar_tag.size(), emulation_tag("1"));
}

std::string_view line_source_name(line_source source) {
  switch (source) {
    case line_source::environment: return "VELMORAN_LINE";
    case line_source::drop_file: return "the drop file's line";
    case line_source::com_port: return "the drop file's com port";
    case line_source::none: break;
  }
  return "none";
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
  reset_emulator(door.screen);
  door.emulation = emulation_of_graphics(parse_int(record.graphics));

  const line_choice choice = choose_line(environment.line_spec_set ? environment.line_spec : "", record);
  const std::string& spec = choice.spec;
  // Signals first: a listening line can then be given up with SIGTERM.
  install_signal_handlers();
  // A handed-over line is opened before the console, while the descriptors
  // the BBS passed are the only ones: the console's own must never take a
  // number the line names. A listening line waits with the console open,
  // which shows the sysop where it listens.
  const bool listening = spec.starts_with("listen:");
  const auto open_console_now = [&] {
    open_console(door.console, environment.console_spec, environment.console_spec_set, spec == "stdio");
  };
  if (listening) open_console_now();
  if (spec.empty()) {
    door.mode = comm_mode::local;
    trace(trace_topic::line, "none: local mode");
  } else {
    try {
      door.line = open_caller_line(spec, listening ? console_watch(door) : listen_watch{});
    } catch (...) {
      close_console(door.console);
      throw;
    }
    door.line.charset = environment.charset;
    if (line_handed_over(spec)) {
      door.mode = comm_mode::fossil;
      door.texts.baud_text = handed_over_line_text(door.texts.baud_text, door.line);
    } else {
      door.mode = comm_mode::uart;
    }
    speak_ansi_for_utf8(door);
    if (tracing())
      trace(trace_topic::line, "chosen: ", spec, " (", line_source_name(choice.source), "), ", line_name(door.line),
            door.line.charset == line_charset::utf8 ? ", UTF-8" : "");
  }
  if (!listening) open_console_now();

  door.time_allowance = static_cast<std::int64_t>(parse_int(record.time_left)) * 60;
  door.start_time = units_now(door.clock) - 1;
  door.low_time_warning_given = false;
  door.initialised = true;
  draw_status_rows_then_time(door);
  poll_call(door);
  clear_screen(door);
}

line_choice choose_line(const std::string& environment_line, const caller_record& record) {
  if (!environment_line.empty()) return {environment_line, line_source::environment};
  if (!record.line_spec.empty()) return {record.line_spec, line_source::drop_file};
  if (const int port = parse_int(record.com_port); port != 0) return {serial_device_for_port(port), line_source::com_port};
  return {};
}

bool line_handed_over(const std::string& spec) {
  return spec == "stdio" || spec.starts_with("fd:") || spec.starts_with("telnet:") || spec.starts_with("listen:");
}

terminal_emulation emulation_of_graphics(int graphics) {
  if (graphics >= 2) return terminal_emulation::avatar;
  return graphics == 1 ? terminal_emulation::ansi : terminal_emulation::ascii;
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
