// VELMORAN --help, --version and --check-setup.
#include "app/start/sysop_options.h"

#include <cstdio>
#include <string_view>

#include "app/start/setup_check.h"
#include "build_settings.h"

namespace vel {

// Answers a command line typed at a shell and hands back an exit status, so that these options end
// before the door's own start-up. The first argument alone picks the option; the arguments after
// it count for the setup check and are ignored for the others. The usage text is built on the
// first call and lives until the program ends, so the reference handed out stays valid.
const std::string& door_usage_text() {
  static const std::string text =
      "Usage: VELMORAN [drop file]                 the door, as VELMODE starts it\n"
      "       VELMORAN --check-setup [drop file]   look the node over\n"
      "       VELMORAN --version | --help\n"
      "\n"
      "Run VELMODE, not VELMORAN, from the BBS: VELMODE CHECK /srv/bbs/node1/DOOR.SYS\n"
      "hands the door its mode. Run it in the Velmoran directory.\n"
      "\n"
      "Modes (from VELMODE_MODE, else VELMODE.TMP):\n"
      "  CHECK   screens the caller: the lists, his phone numbers, duplicate accounts\n"
      "  LAMER   the lamer-list manager\n"
      "  CONFIG  the configuration dialogue\n"
      "\n"
      "Options:\n"
      "  --check-setup [drop file]  looks over the node as a check run would use it,\n"
      "                             one line per file, changing nothing; status 0 when\n"
      "                             a check run as this user would proceed\n"
      "  --version                  shows the release\n"
      "  --help, -h                 shows this text\n"
      "\n"
      "Environment:\n"
      "  RA                the node's drop-file directory: DOOR.SYS, and DORINFO1.DEF\n"
      "                    (without it the names come from DOOR.SYS line 10)\n"
      "  VELMORAN_LINE     the caller's line: stdio, fd:N, telnet:N, listen:HOST:PORT\n"
      "                    or a serial device (unset: the drop file's com port)\n"
      "  VELMORAN_CONSOLE  the sysop's console: a terminal device, or none\n"
      "  VELMORAN_CHARSET  cp437 (the default) or utf-8, for the caller's terminal\n"
      "  VELMORAN_TRACE    a file for a timestamped trace of the run, for a bug report\n"
      "                    (off when unset; never a password, but callers' names)\n"
      "  VELMODE_MODE      the mode word, set by VELMODE\n"
      "\n"
      "Exit status: 0 the caller was screened, 1 the door could not run (the reason\n"
      "is on standard error), 2 the call is over, 3 returned unscreened.\n";
  return text;
}

// The comparison is exact and case-sensitive, and only argv[1] is looked at: an option placed
// after a drop-file path is not recognised.
std::optional<int> run_sysop_option(int argc, const char* const* argv) {
  // argv[1] may be read as an option only once argc shows there is one.
  if (argc < 2) return std::nullopt;
  const std::string_view option = argv[1];
  if (option == "--help" || option == "-h") {
    // Written by length, so nothing in the text is taken as a format.
    std::fwrite(door_usage_text().data(), 1, door_usage_text().size(), stdout);
    return 0;
  }
  if (option == "--version") {
    std::printf("VELMORAN %s\n", build::version);
    return 0;
  }
  if (option == "--check-setup") {
    std::string drop_file_path;
    // A path with spaces arrives split by the shell, so the pieces are joined again: "/srv/my" and
    // "bbs/DOOR.SYS" give "/srv/my bbs/DOOR.SYS". With no further argument the path stays empty.
    for (int i = 2; i < argc; ++i) {
      if (i > 2) drop_file_path += ' ';
      drop_file_path += argv[i];
    }
    return run_setup_check(drop_file_path);
  }
  // A mistyped option ends here too and gives the same answer as a drop-file path.
  return std::nullopt;
}

}  // namespace vel
