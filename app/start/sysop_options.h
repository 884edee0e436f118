// VELMORAN's own options for the sysop at a shell: --help, --version and
// --check-setup, taken before any drop file is read.
#pragma once

#include <optional>
#include <string>

namespace vel {

// The usage text of --help: the command lines, the modes, the options, the
// environment and the exit statuses, each line "\n"-ended and at most 79
// columns wide.
const std::string& door_usage_text();

// --help or -h, --version or --check-setup as the first argument: runs it
// and gives the exit status; nullopt for any other command line (a
// drop-file path).
std::optional<int> run_sysop_option(int argc, const char* const* argv);

}  // namespace vel
