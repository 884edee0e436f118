// Fuzz target: the caller's key stream. The first byte chooses the line
// (raw socket or telnet) and the dialogue: the input field, the lamer
// password dialogue, or the whole lamer manager with its add and remove
// passwords and name field. The rest is what the caller types before he
// hangs up; every dialogue must end (on carrier loss at the latest)
// without a crash, and a field never holds more than it allows.
#include <cstdint>
#include <string>

#include "app/check/lamer_password.h"
#include "app/lamers/lamer_manager.h"
#include "door/input.h"
#include "fuzz/fuzz_door.h"
#include "fuzz/fuzz_support.h"

namespace {

void write_lamer_files() {
  using vel::fuzz::write_bytes;
  static const std::uint8_t screen[] = "\x1b[2J\x1b[1;1HSCREEN\r\n";
  for (const char* name : {"MAIN.ANS", "HELP.ANS", "TITLE.ANS", "LAMER.ANS", "ADD.ANS", "REMOVE.ANS"})
    write_bytes(name, screen, sizeof screen - 1);
  static const std::uint8_t list[] = "LAMERS\r\nJOE BLOGGS\r\nBAD GUY\r\n";
  write_bytes("LAMERS.CTL", list, sizeof list - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 16384) return 0;
  const std::uint8_t choice = data[0];
  const std::string_view keys(reinterpret_cast<const char*>(data) + 1, size - 1);
  (void)vel::fuzz::scratch_dir();
  vel::fuzz::caller_door rig(keys, (choice & 1) != 0);
  switch ((choice >> 1) % 3) {
    case 0: {
      const int maxlen = 1 + (choice >> 3);  // 1 to 32
      std::string result;
      rig.run([&] { vel::input_field(rig.door, "Name: ", result, 14, 1, maxlen); });
      if (result.size() > static_cast<std::size_t>(maxlen)) __builtin_trap();
      break;
    }
    case 1: {
      vel::program p(rig.door);
      vel::fuzz::set_fuzz_settings(p);
      if ((choice & 8) != 0) p.cfg.max_password_attempts = "X";  // unlimited attempts
      write_lamer_files();
      // The dialogue only answers whether the right password was typed:
      // the run's values are the lamer step's to change.
      rig.run([&] { vel::lamer_password_dialogue(p); });
      if (p.run.lamer_pass) __builtin_trap();
      break;
    }
    default: {
      vel::program p(rig.door);
      vel::fuzz::set_fuzz_settings(p);
      write_lamer_files();
      if (!rig.run([&] { vel::lamer_manager(p); })) __builtin_trap();  // never returns
      break;
    }
  }
  // What was typed as a password never comes back to the caller.
  if (rig.received.find("LAMER") != std::string::npos && keys.find("LAMER") != std::string_view::npos &&
      ((choice >> 1) % 3) == 1)
    __builtin_trap();
  return 0;
}
