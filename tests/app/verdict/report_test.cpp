// The report builders: reason lines in their fixed order, the action text,
// the BADUSERS.INF block and the BADUSER.MSG entries.
#include <gtest/gtest.h>

#include "app/verdict/report.h"
#include "support/test_support.h"

namespace vel {
namespace {

TEST(Report, ReasonLinesFollowTheFixedOrder) {
  struct row {
    const char* name;
    check_run_values run;
    std::vector<std::string> expected;
  };
  auto run_with = [](auto change) {
    check_run_values run;
    change(run);
    return run;
  };
  const row rows[] = {
      {"nothing", {}, {}},
      {"long voice only", run_with([](auto& r) { r.long_voice = true; }),
       {"Caught By Having A Long Voice Number."}},
      {"name only", run_with([](auto& r) { r.duplicate_failure = true; r.matched_record_name = "JOHN smith"; }),
       {"Phone Number(s) Are The Same As: JOHN smith"}},
      {"kind 1", run_with([](auto& r) { r.duplicate_failure = true; r.duplicate_kind = duplicate_match::same_data; r.matched_record_name = "A"; }),
       {"Phone Number(s) Are The Same As: A", "Caught By Having Same Data Number."}},
      {"kind 2", run_with([](auto& r) { r.duplicate_failure = true; r.duplicate_kind = duplicate_match::voice_as_data; r.matched_record_name = "A"; }),
       {"Phone Number(s) Are The Same As: A", "Caught By Switching Data/Voice Number."}},
      {"kind 3", run_with([](auto& r) { r.duplicate_failure = true; r.duplicate_kind = duplicate_match::data_as_voice; r.matched_record_name = "A"; }),
       {"Phone Number(s) Are The Same As: A", "Caught By Switching Voice/Data Number."}},
      {"kind 4", run_with([](auto& r) { r.duplicate_failure = true; r.duplicate_kind = duplicate_match::same_voice; r.matched_record_name = "A"; }),
       {"Phone Number(s) Are The Same As: A", "Caught By Having Same Voice Number."}},
      {"fake voice and short data", run_with([](auto& r) { r.short_data = true; r.fake_voice = true; }),
       {"Caught By Having Possibly Fake Voice Number.", "Caught By Having A Short Data Number."}},
      {"every flag", run_with([](auto& r) {
         r.fake_voice = r.fake_data = r.short_voice = r.short_data = r.long_voice = r.long_data = r.nup_failure = true;
       }),
       {"Caught By Having Possibly Fake Voice Number.", "Caught By Having Possibly Fake Data Number.",
        "Caught By Having A Short Voice Number.", "Caught By Having A Short Data Number.",
        "Caught By Having A Long Voice Number.", "Caught By Having A Long Data Number.",
        "New User Password (NUP) Failure."}},
      {"new-user password", run_with([](auto& r) { r.nup_failure = true; r.matched_record_name = "Last One"; }),
       {"New User Password (NUP) Failure."}},
  };
  for (const auto& r : rows) EXPECT_EQ(reason_lines(r.run), r.expected) << r.name;
}

// The action names what the run does: a caller it does not hang up (the
// lamer password given) gets "None." even with hang_up_duplicates "Y".
TEST(Report, ActionTextForEachHangUpSetting) {
  struct row {
    bool hung_up;
    const char* setting;
    const char* action;
  };
  const row rows[] = {
      {true, "Y", "User Was Hung Up."}, {false, "Y", "None."}, {false, "N", "None."},
      {false, "y", ""},                 {false, "", ""},
  };
  for (const row& r : rows) EXPECT_EQ(action_text(r.hung_up, r.setting), r.action) << r.setting << r.hung_up;
}

const reported_caller john{"John Smith", "Johnny", "98765432", "1234"};

TEST(Report, TwoBlocksAreSeparatedByTwoHyphenLines) {
  const std::string hyphens(64, '-');
  std::string file = test::crlf(bad_users_block(john, {"Caught By Having A Short Data Number."})) +
                     test::crlf(bad_users_block(john, {}));
  EXPECT_EQ(file, test::crlf({hyphens, "Bad Users Name: John Smith", "Bad Users Alias: Johnny",
                              "Bad Users Voice Phone Number: 98765432", "Bad Users Data Phone Number: 1234", "",
                              "Caught By Having A Short Data Number.", hyphens, hyphens, "Bad Users Name: John Smith",
                              "Bad Users Alias: Johnny", "Bad Users Voice Phone Number: 98765432",
                              "Bad Users Data Phone Number: 1234", "", hyphens}));
}

TEST(Report, ReportEntryHasHeaderBodyAndEndMarker) {
  auto entry = report_entry(john, "09:07:03", "05-03-2024", "2.72/Pro",
                            {"Phone Number(s) Are The Same As: Bob", "Caught By Having Same Voice Number."}, "None.");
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
  EXPECT_EQ(report_entry(john, "t", "d", "v", {}, "").end()[-2], "Action Taken: ");
}

TEST(Report, MessageEntryStoresCleanLinesOrNoneAtAll) {
  const std::vector<std::string> typed = {"Hello\x1b[2J sysop", "\xFE" "EOM" "\xFE", "tab\there\x7f", "\xFE" "EOM" "\xFE" "!"};
  auto entry = message_entry(john, "23:59:59", "05-03-2024", typed, true);
  const std::vector<std::string> expected = {"John Smith", "Johnny",        "23:59:59",     "05-03-2024",
                                             "RESERVED",   "RESERVED",      "Hello[2J sysop", " \xFE" "EOM" "\xFE",
                                             "tabhere",    "\xFE" "EOM" "\xFE" "!",  "\xFE" "EOM" "\xFE"};
  EXPECT_EQ(entry, expected);
  auto without_body = message_entry(john, "23:59:59", "05-03-2024", typed, false);
  EXPECT_EQ(without_body.size(), 7u);
  EXPECT_EQ(without_body.back(), message_end_marker);
}

}  // namespace
}  // namespace vel
