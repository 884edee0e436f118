// The report builders: reason lines in their fixed order, the action text,
// the BADUSERS.INF block and the BADUSER.MSG entries.
#include <gtest/gtest.h>

#include "app/verdict/report.h"
#include "support/test_support.h"

namespace vel {
namespace {

// Calls the report builders with fixed input and compares the text they return, so a changed word,
// blank line or order fails a test. A failure goes through reason_lines to become text, while the
// block and entry builders take reason lines ready made and can be tested apart from it. Blocks
// and entries come back as lines without line ends; crlf joins them where the file's bytes matter.
TEST(Report, ReasonLinesFollowTheFixedOrder) {
  using enum failure_reason;
  struct row {
    const char* name;
    failure why;
    std::vector<std::string> expected;
  };
  // Reasons are added in the order a row lists them, yet {short_data, fake_voice} must give the
  // fake voice line first: the order comes from reason_lines, not from whoever collected the
  // reasons.
  auto because = [](std::initializer_list<failure_reason> reasons, std::string record = "",
                    duplicate_match kind = duplicate_match::name_only) {
    failure why;
    for (failure_reason reason : reasons) why.reasons.add(reason);
    // The record name shows only together with the duplicate reason: new_user_password with "Last
    // One" gives the password line alone.
    why.matched_record_name = std::move(record);
    // With name_only a duplicate gives just the "Same As" line; the four number kinds add a second
    // line telling which numbers met.
    why.duplicate_kind = kind;
    return why;
  };
  // Fake comes before short and short before long, voice before data within each, and the password
  // line ends the list. A failure without reasons gives an empty list, not a blank line.
  const row rows[] = {
      {"nothing", {}, {}},
      {"long voice only", because({long_voice}), {"Caught By Having A Long Voice Number."}},
      {"name only", because({duplicate}, "JOHN smith"), {"Phone Number(s) Are The Same As: JOHN smith"}},
      {"kind 1", because({duplicate}, "A", duplicate_match::same_data),
       {"Phone Number(s) Are The Same As: A", "Caught By Having Same Data Number."}},
      {"kind 2", because({duplicate}, "A", duplicate_match::voice_as_data),
       {"Phone Number(s) Are The Same As: A", "Caught By Switching Data/Voice Number."}},
      {"kind 3", because({duplicate}, "A", duplicate_match::data_as_voice),
       {"Phone Number(s) Are The Same As: A", "Caught By Switching Voice/Data Number."}},
      {"kind 4", because({duplicate}, "A", duplicate_match::same_voice),
       {"Phone Number(s) Are The Same As: A", "Caught By Having Same Voice Number."}},
      {"fake voice and short data", because({short_data, fake_voice}),
       {"Caught By Having Possibly Fake Voice Number.", "Caught By Having A Short Data Number."}},
      {"every flag", because({new_user_password, long_data, long_voice, short_data, short_voice, fake_data, fake_voice}),
       {"Caught By Having Possibly Fake Voice Number.", "Caught By Having Possibly Fake Data Number.",
        "Caught By Having A Short Voice Number.", "Caught By Having A Short Data Number.",
        "Caught By Having A Long Voice Number.", "Caught By Having A Long Data Number.",
        "New User Password (NUP) Failure."}},
      {"new-user password", because({new_user_password}, "Last One"), {"New User Password (NUP) Failure."}},
  };
  for (const auto& r : rows) EXPECT_EQ(reason_lines(r.why), r.expected) << r.name;
}

// The action names what the run does: a caller it does not hang up (the
// lamer password given) gets "None." even with hang_up_duplicates "Y".
TEST(Report, ActionTextForEachHangUpSetting) {
  struct row {
    bool hung_up;
    const char* setting;
    const char* action;
  };
  // The setting is compared exactly. "Y" and "N" give "None." for a caller who stays on, but "y"
  // or an empty setting gives an empty text.
  const row rows[] = {
      {true, "Y", "User Was Hung Up."}, {false, "Y", "None."}, {false, "N", "None."},
      {false, "y", ""},                 {false, "", ""},
  };
  for (const row& r : rows) EXPECT_EQ(action_text(r.hung_up, r.setting), r.action) << r.setting << r.hung_up;
}

// The fields are name, alias, voice number and data number, in that order. Both numbers appear in
// the BADUSERS.INF block but not in the message entries.
const reported_caller john{"John Smith", "Johnny", "98765432", "1234"};

TEST(Report, TwoBlocksAreSeparatedByTwoHyphenLines) {
  const std::string hyphens(64, '-');
  // Each block carries its own opening and closing hyphen line, so two of them meet where one
  // block is appended to another.
  std::string file = test::crlf(bad_users_block(john, {"Caught By Having A Short Data Number."})) +
                     test::crlf(bad_users_block(john, {}));
  // The second block has no reasons: the empty line after the numbers stays, and the closing
  // hyphens follow it at once.
  EXPECT_EQ(file, test::crlf({hyphens, "Bad Users Name: John Smith", "Bad Users Alias: Johnny",
                              "Bad Users Voice Phone Number: 98765432", "Bad Users Data Phone Number: 1234", "",
                              "Caught By Having A Short Data Number.", hyphens, hyphens, "Bad Users Name: John Smith",
                              "Bad Users Alias: Johnny", "Bad Users Voice Phone Number: 98765432",
                              "Bad Users Data Phone Number: 1234", "", hyphens}));
}

TEST(Report, ReportEntryHasHeaderBodyAndEndMarker) {
  auto entry = report_entry(john, "09:07:03", "05-03-2024", "2.72/Pro",
                            {"Phone Number(s) Are The Same As: Bob", "Caught By Having Same Voice Number."}, "None.");
  // Six header lines come first: name, alias, time, date and two reserved. The body follows, and
  // the marker line closes the entry.
  const std::vector<std::string> expected = {"John Smith",
                                             "Johnny",
                                             "09:07:03",
                                             "05-03-2024",
                                             "RESERVED",
                                             "RESERVED",
                                             "Message From Velmoran Version 2.72/Pro, John Smith",
                                             "Has Failed The Velmoran Checks!",
                                             "",
                                             "Reason(s):",
                                             "Phone Number(s) Are The Same As: Bob",
                                             "Caught By Having Same Voice Number.",
                                             "",
                                             "Action Taken: None.",
                                             "\xFE" "EOM" "\xFE"};
  EXPECT_EQ(entry, expected);
  // Counted back from the end, this is the line before the marker. An empty action keeps its label
  // and trailing blank, so the line is still there.
  EXPECT_EQ(report_entry(john, "t", "d", "v", {}, "").end()[-2], "Action Taken: ");
}

TEST(Report, MessageEntryStoresCleanLinesOrNoneAtAll) {
  // The literals are split after \xFE because the E of EOM is itself a hex digit and would be read
  // as part of the escape.
  const std::vector<std::string> typed = {"Hello\x1b[2J sysop", "\xFE" "EOM" "\xFE", "tab\there\x7f", "\xFE" "EOM" "\xFE" "!"};
  auto entry = message_entry(john, "23:59:59", "05-03-2024", typed, true);
  // Control characters are dropped, not replaced: the escape goes but "[2J" stays, and the tab and
  // \x7f vanish. A typed line equal to the marker gets a leading blank, as it would otherwise look
  // like the entry's end; one with "!" after the marker differs already and stays as typed.
  const std::vector<std::string> expected = {"John Smith", "Johnny",        "23:59:59",     "05-03-2024",
                                             "RESERVED",   "RESERVED",      "Hello[2J sysop", " \xFE" "EOM" "\xFE",
                                             "tabhere",    "\xFE" "EOM" "\xFE" "!",  "\xFE" "EOM" "\xFE"};
  EXPECT_EQ(entry, expected);
  auto without_body = message_entry(john, "23:59:59", "05-03-2024", typed, false);
  // Without the body the typed lines are left out altogether: six header lines and the marker make
  // seven.
  EXPECT_EQ(without_body.size(), 7u);
  EXPECT_EQ(without_body.back(), message_end_marker);
}

}  // namespace
}  // namespace vel
