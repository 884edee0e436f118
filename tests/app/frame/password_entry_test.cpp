// The password dialogue every password prompt shares: the attempt limit,
// each wrong attempt logged and its mask taken back at a cell or with
// backspaces, the attempts counted on across dialogues, and the typed text
// never shown.
#include <gtest/gtest.h>

#include <optional>

#include "app/frame/activity_log.h"
#include "app/frame/frame_fixture.h"
#include "app/frame/password_entry.h"

namespace vel {
namespace {

TEST(PasswordDialogue, OnlyAWholePositiveLimitEndsTheAttempts) {
  struct row {
    const char* setting;
    int attempts;
    bool exhausted;
  };
  const row rows[] = {
      {"3", 2, false}, {"3", 3, true},  {"3 tries", 3, true}, {"1", 1, true},
      {"0", 0, false}, {"0", 1, false}, {"-3", 3, false},     {"2.5", 2, false},
      {"2.5", 3, false}, {"", 0, false}, {"abc", 0, false},  {"4", 5, false},
  };
  for (const row& r : rows)
    EXPECT_EQ(password_attempts_exhausted(r.attempts, r.setting), r.exhausted)
        << "\"" << r.setting << "\" after " << r.attempts;
}

TEST(PasswordDialogue, WrongAttemptsAreLoggedAndTakenBack) {
  const std::string incorrect = "Incorrect Password: ";
  struct row {
    const char* what;
    std::optional<screen_spot> blank_from;
    bool log_limit;
    int attempts_before;
    const char* keys;
    bool given;
    int attempts_after;
    const char* taken_back;  // what takes the wrong attempt's mask back
    std::vector<std::string> entries;
  };
  const row rows[] = {
      {"blanked at a cell", screen_spot{11, 18}, true, 0, "ab\rsecret\r", true, 2, "\x1b[11;18H  ",
       {incorrect}},
      {"an empty answer erases one cell", std::nullopt, true, 0, "\rSECRET\r", true, 2, "\b \b", {incorrect}},
      {"an empty answer blanks one cell", screen_spot{11, 18}, true, 0, "\rSECRET\r", true, 2, "\x1b[11;18H \xFE", {incorrect}},
      {"the limit, logged", std::nullopt, true, 0, "a\rb\rc\r", false, 3, "\xFE\b \b",
       {incorrect, incorrect, incorrect, "Maximum Attempts Exceeded!"}},
      {"the limit, not logged, counted on", std::nullopt, false, 2, "wrong\r", false, 3, "", {incorrect}},
      // Today's Backspace key sends DEL; an arrow or Delete key is no key of a password.
      {"DEL takes a typo back", std::nullopt, true, 0, "secrex\x7f\x1b[Dt\x1b[3~\r", true, 1, "\xFE\b \b\xFE", {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    test::in_node_dir node;
    test::program_rig rig;
    open_activity_log(rig.p);
    rig.rig.send(r.keys);
    const password_prompt prompt{.wanted = "Secret", .max_keys = 20, .blank_from = r.blank_from, .log_limit = r.log_limit};
    int attempts = r.attempts_before;
    EXPECT_EQ(password_dialogue(rig.p, prompt, attempts), r.given);
    EXPECT_EQ(attempts, r.attempts_after);
    const std::string shown = rig.rig.received();
    EXPECT_NE(shown.find(r.taken_back), std::string::npos);
    for (const char* typed : {"ab", "ecret", "ECRET", "wrong"})
      EXPECT_EQ(shown.find(typed), std::string::npos) << typed;
    close_activity_log(rig.p);
    std::vector<std::string> entries;
    for (const std::string& line : read_dos_lines(node.dir.file("VELMORAN.LOG")))
      if (line.starts_with("05-03-2024 ")) entries.push_back(line.substr(29));
    EXPECT_EQ(entries, r.entries);
  }
}

}  // namespace
}  // namespace vel
