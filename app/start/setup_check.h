// VELMORAN --check-setup, which looks over the node directory, the drop
// files and the environment as a check run would use them, one line per
// file, and changes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vel {

enum class finding_kind {
  ok,    // as a check run needs it
  info,  // how the door will behave; nothing to mend
  warn,  // a check run proceeds, but something is amiss
  fail,  // a check run would not proceed (or would not screen)
};

struct setup_finding {
  finding_kind kind = finding_kind::ok;
  std::string subject;  // the file, the variable or the program
  std::string text;
};

// The environment variables the door reads, each unset or its value.
struct setup_environment {
  std::optional<std::string> ra;       // RA
  std::optional<std::string> line;     // VELMORAN_LINE
  std::optional<std::string> console;  // VELMORAN_CONSOLE
  std::optional<std::string> charset;  // VELMORAN_CHARSET
};
setup_environment read_setup_environment();

// Looks over the current directory as the node a check run would use,
// with the drop file named (empty: none, local mode). Files are only
// looked at and read, never opened for writing, created or deleted.
std::vector<setup_finding> check_setup(const std::string& drop_file_path, const setup_environment& environment);

// "ok   VELMORAN.CFG: 27 lines", "FAIL AREACODE.DAT: missing (...)".
std::string finding_line(const setup_finding& finding);

// --check-setup: the findings and a closing line on standard output; the
// exit status is 0 when a check run would proceed, 1 when it would not.
int run_setup_check(const std::string& drop_file_path);

}  // namespace vel
