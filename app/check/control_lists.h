// The three sysop lists that decide a caller's fate before any phone-number
// work: AUTOPASS.CTL, NUMBERS.CTL and LAMERS.CTL, their matching rules and
// the check run's steps that read them.
#pragma once

#include <string>
#include <string_view>

#include "app/frame/check_step.h"
#include "app/frame/program.h"

namespace vel {

// A line of AUTOPASS.CTL or LAMERS.CTL names the caller when, upper-cased,
// it equals the upper-cased alias or full name: whole line, no trimming.
bool name_line_matches(std::string_view line, std::string_view alias, std::string_view full_name);
// A line of NUMBERS.CTL matches the voice or else the data number exactly.
bool number_line_matches(std::string_view line, std::string_view voice_number, std::string_view data_number);

// The first line of a list file naming the caller, read to the end
// otherwise.
bool name_list_contains(const std::string& path, std::string_view alias, std::string_view full_name,
                        const read_options& options = {});
bool number_list_contains(const std::string& path, std::string_view voice_number, std::string_view data_number);

// The auto-pass step: a listed caller has passed.
step_result auto_pass_step(program& p);
// The bad-number step: a caller with a listed number is sent away.
step_result bad_number_step(program& p);
// The lamer step: a listed lamer must give the lamer password (the run's
// lamer pass), or is sent away.
step_result lamer_step(program& p);

}  // namespace vel
