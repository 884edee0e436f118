// Phone numbers: punctuation, area codes, the local prefix and the digit
// tests, with the sysop's usual settings and the starting AREACODE.DAT.
#include <gtest/gtest.h>

#include "app/verdict/phone.h"

namespace vel {
namespace {

using enum digit_test;

const std::vector<std::string> starting_area_codes = {"03", "003", "059", "613", "612", "6159", "0359", "61359", "59"};

settings usual_settings() {
  settings s;
  s.min_phone_length = "6";
  s.max_phone_length = "12";
  s.max_same_digits = "5";
  s.local_prefix_digit = "9";
  s.area_code_lead_digits = "0";
  s.add_prefix_without_area_code = "Y";
  return s;
}

std::string normalised(std::string_view raw, const settings& s) {
  return normalise_number(raw, starting_area_codes, s);
}

TEST(Phone, StripPunctuationKeepsEverythingButTheFiveMarks) {
  EXPECT_EQ(strip_punctuation("(03) 9876-5432"), "0398765432");
  EXPECT_EQ(strip_punctuation("+61 3 9876 5432"), "61398765432");
  EXPECT_EQ(strip_punctuation("555-CALL ext.2/3"), "555CALLext.2/3");
  EXPECT_EQ(strip_punctuation("(-+ )"), "");
  EXPECT_EQ(strip_punctuation(std::string("\xB0" "1\t2", 4)), std::string("\xB0" "1\t2", 4));
}

TEST(Phone, AreaCodeLinesApplyInFileOrderToTheShortenedValue) {
  struct row {
    std::string work;
    std::vector<std::string> lines;
    std::string expected;
  };
  const row rows[] = {
      {"0359987654321", starting_area_codes, "987654321"},  // 03, then 59
      {"0398765432", starting_area_codes, "98765432"},
      {"61398765432", starting_area_codes, "98765432"},
      {"0298765432", starting_area_codes, "0298765432"},
      {"0303", {"03", "03"}, ""},       // a repeated line applies again to what is left
      {"0303", {"03"}, "03"},           // each line at most once
      {"5903", {"03", "59"}, "03"},     // a later line does not let an earlier one apply again
      {"98765", {"", "98"}, "765"},     // empty lines do nothing
      {"03", starting_area_codes, ""},
      {"3", {"03"}, "3"},
      {"0398", {"03 "}, "0398"},       // lines are used untrimmed
  };
  for (const auto& r : rows) EXPECT_EQ(remove_area_code(r.work, r.lines), r.expected) << r.work;
}

TEST(Phone, LocalPrefixComparesTheFirstCharacterWithEachWholeSetting) {
  struct row {
    std::string work, prefix, lead, add, expected;
  };
  const row rows[] = {
      {"8765432", "9", "0", "Y", "98765432"},
      {"8765432", "9", "0", "N", "8765432"},
      {"98765432", "9", "0", "Y", "98765432"},
      {"0298765432", "9", "0", "Y", "0298765432"},
      {"", "9", "0", "Y", "9"},
      {"", "", "0", "Y", ""},              // an empty setting matches an empty value
      {"8765432", "", "0", "Y", "8765432"},  // the empty prefix is added: no change
      {"98765432", "98", "0", "Y", "9898765432"},  // a longer setting never matches
      {"0298765432", "9", "02", "Y", "90298765432"},
      {"8765432", "9", "0", "y", "8765432"},
  };
  for (const auto& r : rows) {
    settings s = usual_settings();
    s.local_prefix_digit = r.prefix;
    s.area_code_lead_digits = r.lead;
    s.add_prefix_without_area_code = r.add;
    EXPECT_EQ(add_local_prefix(r.work, s), r.expected) << r.work << " prefix " << r.prefix;
  }
}

TEST(Phone, NormalisationAndTestsOfTheUsualNumbers) {
  struct row {
    std::string raw;
    std::string normalised;
    digit_test digits;
    bool is_long;
  };
  const row rows[] = {
      {"(03) 9876-5432", "98765432", none, false},
      {"+61 3 9876 5432", "98765432", none, false},
      {"8765432", "98765432", none, false},
      {"02 9876 5432", "0298765432", none, false},
      {"0359 9876 5432", "98765432", none, false},
      {"555-5555", "95555555", fake, false},
      {"55-5555", "9555555", fake, false},
      {"5-5555", "955555", none, false},  // five equal digits are allowed
      {"1234", "91234", too_short, false},
      {"0123456789012", "0123456789012", none, true},
      {"012345678901", "012345678901", none, false},  // exactly 12
      {"12345", "912345", none, false},               // exactly 6
      {"555-CALL", "9555CALL", none, false},
      {"( ) - +", "9", too_short, false},
      {"0359", "9", too_short, false},
      {"", "9", too_short, false},
      {"0111111111111111", "0111111111111111", fake, true},  // long and fake
      {"11111", "911111", none, false},
      {"111", "9111", too_short, false},
  };
  const settings s = usual_settings();
  for (const auto& r : rows) {
    std::string n = normalised(r.raw, s);
    EXPECT_EQ(n, r.normalised) << r.raw;
    number_test t = test_number(n, s);
    EXPECT_EQ(t.digits, r.digits) << r.raw;
    EXPECT_EQ(t.is_long, r.is_long) << r.raw;
  }
  settings no_prefix = s;
  no_prefix.add_prefix_without_area_code = "N";
  EXPECT_EQ(normalised("8765432", no_prefix), "8765432");
}

TEST(Phone, SettingsAreReadByTheirLeadingNumber) {
  struct row {
    std::string work, min, max, same;
    digit_test digits;
    bool is_long;
  };
  const row rows[] = {
      {"00000", "6", "12", "3", fake, false},   // short and fake: the fake result replaces the short one
      {"98765", "x", "12", "5", none, false},   // a non-number is 0: nothing is short
      {"9", "6", "none", "5", too_short, true},      // max 0: every non-empty number is long
      {"", "0", "0", "5", none, false},         // the empty value has no length and no digits
      {"98765", "6", "12", "0", fake, false},   // max_same 0: any digit is too many
      {"CALLME", "6", "12", "0", none, false},  // letters are not digits
      {"987654", " 6.5", "12", "5", too_short, false},  // 6 < 6.5
      {"9876543", "6.5", "6.5", "5", none, true},
      {"9555", "2", "12", "2.5", fake, false},     // three 5s > 2.5
  };
  for (const auto& r : rows) {
    settings s = usual_settings();
    s.min_phone_length = r.min;
    s.max_phone_length = r.max;
    s.max_same_digits = r.same;
    number_test t = test_number(r.work, s);
    EXPECT_EQ(t.digits, r.digits) << r.work << " " << r.min << "/" << r.max << "/" << r.same;
    EXPECT_EQ(t.is_long, r.is_long) << r.work;
  }
}

// The phone-number work of a run: each number its switch checks is
// normalised and tested, its failures named as that kind of number's; a
// number not checked comes back as it came, untested.
TEST(Phone, ProcessedNumbersAndTheirFailures) {
  using enum failure_reason;
  struct row {
    const char* what;
    caller_numbers numbers;
    number_switches checks;
    caller_numbers expected;
    std::vector<failure_reason> failures;
  };
  const row rows[] = {
      {"both good", {"(03) 9876-5432", "(03) 9123-4567"}, {"Y", "Y"}, {"98765432", "91234567"}, {}},
      {"fake voice, short data", {"95555555", "1234"}, {"Y", "Y"}, {"95555555", "91234"}, {fake_voice, short_data}},
      {"long data", {"98765432", "0123456789012"}, {"Y", "Y"}, {"98765432", "0123456789012"}, {long_data}},
      {"long and fake voice, short voice apart", {"0111111111111111", "1"}, {"Y", "N"},
       {"0111111111111111", "1"}, {long_voice, fake_voice}},
      {"short voice, fake and long data", {"12", "08888888888888"}, {"X", "Y"}, {"912", "08888888888888"},
       {short_voice, fake_data, long_data}},
      {"neither checked", {"(03) 1", "()"}, {"N", "N"}, {"(03) 1", "()"}, {}},
      {"data only", {"(03) 1", "(03) 9123-4567"}, {"N", "Y"}, {"(03) 1", "91234567"}, {}},
  };
  const settings s = usual_settings();
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const processed_numbers done = process_numbers(r.numbers, r.checks, starting_area_codes, s);
    EXPECT_EQ(done.numbers.voice, r.expected.voice);
    EXPECT_EQ(done.numbers.data, r.expected.data);
    reason_set expected;
    for (failure_reason reason : r.failures) expected.add(reason);
    EXPECT_TRUE(done.failures == expected);
    for (failure_reason reason : {duplicate, new_user_password}) EXPECT_FALSE(done.failures.has(reason));
  }
}

}  // namespace
}  // namespace vel
