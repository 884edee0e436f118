// The console's note before start-up.
#include "door/posix/console_note.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "door/posix/environment.h"
#include "door/posix/unique_fd.h"
#include "door/posix/write_all.h"

namespace vel {

void note_on_console(const std::string& text) {
  const auto console = environment_value("VELMORAN_CONSOLE");
  if (!console || console->empty() || *console == "none") return;
  const unique_fd fd(::open(console->c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd || !::isatty(fd.get())) return;
  struct stat terminal {}, error_output {};
  const bool is_error_output = ::fstat(fd.get(), &terminal) == 0 && ::fstat(2, &error_output) == 0 &&
                               S_ISCHR(error_output.st_mode) && terminal.st_rdev == error_output.st_rdev;
  // The local screen is cleared first, then an empty line and the text
  // (which stderr writes there itself when the console is its terminal).
  std::string line = "\x1b[0m\x1b[2J\x1b[H\r\n";
  if (!is_error_output) {
    for (char c : text) line += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
    line += "\r\n";
  }
  // Best effort: a terminal that takes no more now is not waited for.
  std::size_t sent = 0;
  write_from(fd.get(), line, sent);
}

}  // namespace vel
