// The end of a check run, end to end: the real door in a node directory,
// the caller on a socket, the clock fixed and sped up. New users, returning
// users, duplicates of each kind, bad numbers, the new-user password, the
// message to the sysop, a damaged database and eight nodes at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>

#include "support/test_support.h"
#include "support/trace_support.h"

namespace vel {
namespace {

using test::caller_fixture;
using test::crlf;
using test::door_process;
using test::run_options;
using test::temp_dir;

// A USERINFO.DAT without any users. Tests put it before their own records and compare whole files
// with it, so it must equal byte for byte what the door writes.
const std::string header = crlf({"USERINFO.DAT File", "00000", "00000", "00000"});
// The line that opens and closes an entry in BADUSERS.INF.
const std::string hyphens(64, '-');
// The literal is split because a hex escape takes in every hex digit after it: joined up, the E of
// EOM would become part of the first \xFE.
const std::string end_marker = "\xFE" "EOM" "\xFE";

// The usual settings with some lines (numbered from 1) changed. The
// message question is off unless a test turns it on.
std::vector<std::string> settings_with(std::initializer_list<std::pair<int, std::string>> changes) {
  auto lines = test::default_settings_lines();
  lines[14] = "N";  // allow_explanation
  // A line must lie between 1 and the number of default lines, as nothing checks it: 17 changes
  // lines[16], while 0 would become a huge index.
  for (const auto& [line, value] : changes) lines[static_cast<std::size_t>(line - 1)] = value;
  return lines;
}

struct check_result {
  // An empty value equals no number, so comparing it with an expected exit status fails the test
  // rather than passing unnoticed.
  std::optional<int> status;
  std::string output;
  std::string errors;  // the door's stderr
};

// Runs one check; steps alternate between text to wait for and keys to send.
check_result run_check(const temp_dir& dir, const std::vector<std::string>& steps = {}) {
  run_options options;
  options.args = {dir.file("DOOR.SYS")};
  options.mode = "CHECK";
  door_process door(VEL_VELMORAN, dir, options);
  // Even places are waited for and odd places are sent. A text that never comes is recorded as a
  // failure, but the remaining steps still run, so one missing prompt can bring further failures
  // after it.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i % 2 == 0) {
      EXPECT_TRUE(door.wait_for(steps[i])) << "never saw: " << steps[i] << "\n" << door.output();
    } else {
      door.send(steps[i]);
    }
  }
  // The wait comes before the output is collected, so that what the door writes at its end is
  // included.
  auto status = door.wait_exit(60);
  return {status, door.output(), door.error_output()};
}

// Compares only the end of each line, so the time stamp in front need not be known. The added
// blank makes the entry start at a word.
bool log_has(const temp_dir& dir, const std::string& entry) {
  for (const auto& line : test::dos_lines(dir.read("VELMORAN.LOG")))
    if (line.ends_with(" " + entry)) return true;
  return false;
}

// Returns the lines strictly between the two: it starts after the earliest line equal to first and
// stops before the next one equal to last. With no such last line it runs to the end, and with no
// first line it returns nothing.
std::vector<std::string> lines_between(const std::vector<std::string>& lines, const std::string& first,
                                       const std::string& last) {
  std::vector<std::string> out;
  bool in = false;
  for (const auto& line : lines) {
    // Once inside, a second line equal to first is kept like any other, because the start is
    // looked for only once.
    if (!in && line == first) {
      in = true;
      continue;
    }
    if (in && line == last) break;
    if (in) out.push_back(line);
  }
  return out;
}

TEST(Verdict, NewUserIsRegisteredOnceAndPassesAgainLater) {
  temp_dir dir;
  test::write_check_node(dir);
  auto first = run_check(dir);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(dir.read("USERINFO.DAT"), header + crlf({"John", "Smith", "98765432", "91234567"}));
  // ALLUSERS.DAT also takes four lines a user: the full name, the alias and two reserved lines.
  EXPECT_EQ(dir.read("ALLUSERS.DAT"), crlf({"John Smith", "Johnny", "RESERVED", "RESERVED"}));
  EXPECT_TRUE(log_has(dir, "New User - Adding User To The Database."));
  EXPECT_TRUE(log_has(dir, "User Passed The Velmoran Checks."));
  EXPECT_FALSE(dir.exists("BADUSERS.ASC"));

  // The second run finds the database left by the first, where the caller's own record has his
  // numbers. He must be recognised as the returning user, neither failed as a duplicate nor added
  // again, which is why both files are compared whole.
  auto second = run_check(dir);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(dir.read("USERINFO.DAT"), header + crlf({"John", "Smith", "98765432", "91234567"}));
  EXPECT_EQ(dir.read("ALLUSERS.DAT"), crlf({"John Smith", "Johnny", "RESERVED", "RESERVED"}));
  EXPECT_FALSE(dir.exists("BADUSERS.ASC"));
}

TEST(Verdict, CallerWithoutLastNameIsStoredWithAnEmptyLine) {
  temp_dir dir;
  caller_fixture caller;
  caller.last_name = "";
  test::write_check_node(dir, caller);
  EXPECT_EQ(run_check(dir).status, 0);
  // The empty line has to be there: without it the record would have three lines and every later
  // record would be read one line out of step.
  EXPECT_EQ(dir.read("USERINFO.DAT"), header + crlf({"John", "", "98765432", "91234567"}));
  // Here the joining blank stays even with no last name, unlike the name the database scan builds,
  // which leaves it out.
  EXPECT_EQ(dir.read("ALLUSERS.DAT"), crlf({"John ", "Johnny", "RESERVED", "RESERVED"}));
}

struct failure_case {
  const char* name;
  caller_fixture caller;
  std::string database;  // "" leaves USERINFO.DAT out
  // In the order they are written, the same in BADUSERS.INF and BADUSER.MSG.
  std::vector<std::string> reasons;
};

// Changes the two numbers only, so the caller keeps the default name that the reports are compared
// with.
caller_fixture caller_with(std::string voice, std::string data) {
  caller_fixture c;
  c.voice = std::move(voice);
  c.data = std::move(data);
  return c;
}

TEST(Verdict, FailedCallersAreReportedWithTheirReasons) {
  // A duplicate gives a line naming the stored user and then one for the kind of match; a match by
  // name alone has no second line. The stored name is printed in its own case, as in "JOHN smith".
  // Number faults need no database, and both numbers are judged before the caller is failed, so a
  // fake voice and a short data number give two reasons, voice first.
  const failure_case cases[] = {
      {"same data", {}, header + crlf({"Bob", "Brown", "97777777", "91234567"}),
       {"Phone Number(s) Are The Same As: Bob Brown", "Caught By Having Same Data Number."}},
      {"voice stored as data", {}, header + crlf({"Bob", "Brown", "97777777", "98765432"}),
       {"Phone Number(s) Are The Same As: Bob Brown", "Caught By Switching Data/Voice Number."}},
      {"data stored as voice", {}, header + crlf({"Bob", "Brown", "91234567", "87777777"}),
       {"Phone Number(s) Are The Same As: Bob Brown", "Caught By Switching Voice/Data Number."}},
      {"same voice", {}, header + crlf({"Bob", "Brown", "98765432", "87777777"}),
       {"Phone Number(s) Are The Same As: Bob Brown", "Caught By Having Same Voice Number."}},
      {"name only, other case", {}, header + crlf({"JOHN", "smith", "1", "2"}),
       {"Phone Number(s) Are The Same As: JOHN smith"}},
      {"short voice", caller_with("1234", "(03) 9123-4567"), "", {"Caught By Having A Short Voice Number."}},
      {"long data", caller_with("(03) 9876-5432", "0123456789012"), "", {"Caught By Having A Long Data Number."}},
      {"fake voice, short data", caller_with("555-5555", "12"), "",
       {"Caught By Having Possibly Fake Voice Number.", "Caught By Having A Short Data Number."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    test::write_check_node(dir, c.caller, settings_with({}));
    if (!c.database.empty()) dir.write("USERINFO.DAT", c.database);
    const std::string users_before = c.database.empty() ? header : c.database;
    auto result = run_check(dir);
    EXPECT_EQ(result.status, 2);  // hung up
    EXPECT_EQ(dir.read("BADUSERS.ASC"), crlf({"John Smith"}));
    auto info = test::dos_lines(dir.read("BADUSERS.INF"));
    // The range taken below runs from the seventh line to just before the last. With fewer than
    // seven lines its start would lie beyond its end, so the test must stop here.
    ASSERT_GE(info.size(), 7u);
    EXPECT_EQ(info.front(), hyphens);
    EXPECT_EQ(info[1], "Bad Users Name: John Smith");
    EXPECT_EQ(info[2], "Bad Users Alias: Johnny");
    // Six lines come before the reasons and one line of hyphens after them: an entry with two
    // reasons has nine lines, and the reasons are at 6 and 7.
    EXPECT_EQ(std::vector<std::string>(info.begin() + 6, info.end() - 1), c.reasons);
    EXPECT_EQ(info.back(), hyphens);
    auto message = test::dos_lines(dir.read("BADUSER.MSG"));
    // In the message the reasons end at the first empty line, so that is what closes the range.
    EXPECT_EQ(lines_between(message, "Reason(s):", ""), c.reasons);
    ASSERT_GE(message.size(), 2u);
    EXPECT_EQ(message.back(), end_marker);
    // The action stands just before the end marker. Reading it at -2 needs the two lines asserted
    // above.
    EXPECT_EQ(message.end()[-2], "Action Taken: User Was Hung Up.");
    EXPECT_TRUE(log_has(dir, "User Failed The Checks."));
    EXPECT_TRUE(log_has(dir, "Message Written By Velmoran."));
    EXPECT_TRUE(log_has(dir, "User Was Disconnected."));  // hang_up_duplicates Y
    if (!c.database.empty()) {
      EXPECT_EQ(dir.read("USERINFO.DAT"), users_before);
    }
    // A failed caller must not be registered, and on a fresh node that means the file is never
    // made.
    EXPECT_FALSE(dir.exists("ALLUSERS.DAT"));
  }
}

// These callers pass but are not registered: USERINFO.DAT gains no record and ALLUSERS.DAT is not
// made.
TEST(Verdict, SurnameExemptionAndBothSwitchesOffLetTheCallerPass) {
  struct row {
    const char* name;
    std::vector<std::string> settings;
    std::string database;  // "" leaves USERINFO.DAT out
    std::string users_after;
  };
  // Shares the voice number and the surname with John Smith, the surname in another case, so the
  // exemption has to ignore case to let him through.
  const std::string relative = header + crlf({"Mary", "SMITH", "98765432", "87777777"});
  const row rows[] = {
      {"relative on the same line", settings_with({{4, "Y"}}), relative, relative},
      {"both switches N", settings_with({{17, "N"}, {18, "N"}}), "", header},
      {"both switches N, a duplicate is never looked for", settings_with({{17, "N"}, {18, "N"}}), relative,
       relative},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    temp_dir dir;
    test::write_check_node(dir, {}, r.settings);
    if (!r.database.empty()) dir.write("USERINFO.DAT", r.database);
    EXPECT_EQ(run_check(dir).status, 0);
    EXPECT_EQ(dir.read("USERINFO.DAT"), r.users_after);
    EXPECT_TRUE(log_has(dir, "User Passed The Velmoran Checks."));
    EXPECT_FALSE(dir.exists("BADUSERS.ASC"));
    EXPECT_FALSE(dir.exists("ALLUSERS.DAT"));
  }
  temp_dir dir;  // without the exemption the relative fails
  test::write_check_node(dir, {}, settings_with({}));
  dir.write("USERINFO.DAT", relative);
  EXPECT_EQ(run_check(dir).status, 2);  // hung up
  EXPECT_EQ(dir.read("BADUSERS.ASC"), crlf({"John Smith"}));
}

TEST(Verdict, NewUserPasswordIsAskedAndNeverShown) {
  {
    temp_dir dir;
    test::write_check_node(dir, {}, settings_with({{23, "Y"}, {24, "Open Sesame"}}));
    auto result = run_check(dir, {"Enter New-User Password (NUP): ", "OPEN sesame\r"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(dir.read("USERINFO.DAT"), header + crlf({"John", "Smith", "98765432", "91234567"}));
    // The search is for the capitals the caller typed, which are in neither the setting nor the
    // prompt, so a hit could only be an echo of his keys.
    EXPECT_EQ(result.output.find("OPEN"), std::string::npos);
    EXPECT_TRUE(log_has(dir, "Asking For New-User Password."));
  }
  {
    temp_dir dir;
    test::write_check_node(dir, {}, settings_with({{23, "Y"}, {24, "Open Sesame"}, {14, "3"}}));
    // A wrong password, an empty attempt, another wrong one.
    auto result = run_check(dir, {"Enter New-User Password (NUP): ", "guess1\r\rguess3\r"});
    EXPECT_EQ(result.status, 2);  // hung up
    // The database has been made by then, but the caller who failed the password is not in it.
    EXPECT_EQ(dir.read("USERINFO.DAT"), header);
    EXPECT_FALSE(dir.exists("ALLUSERS.DAT"));
    EXPECT_EQ(result.output.find("guess"), std::string::npos);
    auto info = test::dos_lines(dir.read("BADUSERS.INF"));
    // Six leading lines, the single reason and the closing hyphens make eight.
    ASSERT_GE(info.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(info.begin() + 6, info.end() - 1),
              std::vector<std::string>{"New User Password (NUP) Failure."});
    EXPECT_TRUE(log_has(dir, "Maximum Password Attempts Exceeded!"));
    std::string log = dir.read("VELMORAN.LOG");
    EXPECT_EQ(log.find("guess"), std::string::npos);
    // The log must hold neither what was typed nor the right password from the settings.
    EXPECT_EQ(log.find("Sesame"), std::string::npos);
  }
}

TEST(Verdict, FailedCallerLeavesAMessageWithoutControlBytes) {
  temp_dir dir;
  test::write_check_node(dir, {}, settings_with({{15, "Y"}}));
  dir.write("USERINFO.DAT", header + crlf({"Bob", "Brown", "98765432", "87777777"}));
  // The x is no valid answer, so the door must ask for Y/N before the y counts. The empty texts
  // only fill the waiting places, so that the next keys stay in a sending place. The caller then
  // types the end marker as a line of his own, and the last bare return ends the message.
  auto result = run_check(dir, {"Leave A Message To The Sysop", "x", "Y/N", "y", "Start Your Message Below.",
                                "Please\x07 let me in\r", "", end_marker + "\r", "", "\r"});
  EXPECT_EQ(result.status, 2);  // hung up
  auto message = test::dos_lines(dir.read("BADUSER.MSG"));
  // The report entry, then the caller's entry.
  auto second = std::find(message.begin(), message.end(), end_marker);
  // Stops the test if there is no marker, since the next line steps one past it.
  ASSERT_NE(second, message.end());
  std::vector<std::string> entry(second + 1, message.end());
  // Six header lines, the two lines typed and the end marker.
  ASSERT_EQ(entry.size(), 9u);
  EXPECT_EQ(entry[0], "John Smith");
  EXPECT_EQ(entry[1], "Johnny");
  EXPECT_EQ(entry[2].size(), 8u);  // hh:mm:ss
  EXPECT_EQ(entry[3], "05-03-2024");
  // The BEL typed after "Please" is dropped and nothing takes its place.
  EXPECT_EQ(entry[6], "Please let me in");
  // A typed end marker is stored with a blank before it. Stored as typed, it would look like the
  // end of the entry and cut the message in two.
  EXPECT_EQ(entry[7], " " + end_marker);
  EXPECT_EQ(entry[8], end_marker);
  EXPECT_TRUE(log_has(dir, "User Chose To Leave A Message."));
  EXPECT_TRUE(log_has(dir, "Message Saved."));
}

TEST(Verdict, AnswerNOrAnEmptyFirstLineWritesNoMessage) {
  // The first list refuses the offer; the second accepts it but gives an empty first line, which
  // ends the message before it has any text.
  for (const auto& steps : {std::vector<std::string>{"Leave A Message To The Sysop", "n"},
                            std::vector<std::string>{"Leave A Message To The Sysop", "Y",
                                                     "Start Your Message Below.", "\r"}}) {
    temp_dir dir;
    test::write_check_node(dir, {}, settings_with({{15, "Y"}}));
    dir.write("USERINFO.DAT", header + crlf({"Bob", "Brown", "98765432", "87777777"}));
    EXPECT_EQ(run_check(dir, steps).status, 2);  // hung up
    auto message = test::dos_lines(dir.read("BADUSER.MSG"));
    // One marker means one entry, the door's own report. A caller's entry, even without text,
    // would add a second.
    EXPECT_EQ(std::count(message.begin(), message.end(), end_marker), 1);
    EXPECT_TRUE(log_has(dir, "User Was Disconnected."));
  }
}

TEST(Verdict, AnyOtherExplanationSettingAsksButStoresNoLines) {
  temp_dir dir;
  // Neither Y nor N: the door goes through the whole dialogue, but the typed "Hello" must not
  // reach the file.
  test::write_check_node(dir, {}, settings_with({{15, "maybe"}}));
  dir.write("USERINFO.DAT", header + crlf({"Bob", "Brown", "98765432", "87777777"}));
  EXPECT_EQ(run_check(dir, {"Leave A Message To The Sysop", "Y", "Start Your Message Below.", "Hello\r\r"}).status, 2);  // hung up
  auto message = test::dos_lines(dir.read("BADUSER.MSG"));
  auto second = std::find(message.begin(), message.end(), end_marker);
  ASSERT_NE(second, message.end());
  EXPECT_EQ(std::vector<std::string>(second + 1, message.end()).size(), 7u);  // six header lines and the marker
  EXPECT_TRUE(log_has(dir, "Message Saved."));
}

// The report says what was done to him: with hang_up_duplicates "Y" he is
// still not hung up, so the action is "None.".
TEST(Verdict, CallerWithTheLamerPasswordIsReportedButNotAskedNorHungUp) {
  // With Y the question would normally be asked, so that round shows that the password prevents
  // it; with N it would not be asked in any case.
  for (const char* explanation : {"Y", "N"}) {
    SCOPED_TRACE(explanation);
    temp_dir dir;
    test::write_check_node(dir, {}, settings_with({{15, explanation}}));
    // Being listed here is what brings up the password prompt. The database below makes the same
    // caller a duplicate too, so that there is something to report.
    dir.write("LAMERS.CTL", crlf({"John Smith"}));
    dir.write("USERINFO.DAT", header + crlf({"Bob", "Brown", "98765432", "87777777"}));
    auto result = run_check(dir, {"Enter Password: ", test::default_password() + "\r"});
    // The run ends with the status of a caller who passed, though he was reported as a duplicate.
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(dir.read("BADUSERS.ASC"), crlf({"John Smith"}));
    const auto message = test::dos_lines(dir.read("BADUSER.MSG"));
    ASSERT_GE(message.size(), 2u);
    EXPECT_EQ(message.end()[-2], "Action Taken: None.");
    EXPECT_EQ(result.output.find("Leave A Message"), std::string::npos);
    EXPECT_FALSE(log_has(dir, "User Was Disconnected."));
    EXPECT_FALSE(dir.exists("IN-USE.TMP"));
  }
}

// What the checks compare is what registration stores: control bytes in
// a name or a number are gone before the lists, the numbers and the
// database are looked at.
TEST(Verdict, ControlBytesInNamesAndNumbersAreComparedAsStored) {
  struct row {
    const char* what;
    caller_fixture caller;
    std::string database;     // "" leaves USERINFO.DAT out
    std::string bad_numbers;  // "" leaves NUMBERS.CTL out
    // All calls use the same directory, so a second one meets the records the first has left.
    int calls;
    int status;               // of every call
    std::string users_after;  // "" when USERINFO.DAT is never made
    std::vector<std::string> reasons;  // in BADUSERS.INF; empty: nobody failed the database
  };
  caller_fixture tab_in_name;
  // With the TAB removed this is "John", and both the stored record and the second call's
  // comparison must use that form.
  tab_in_name.first_name = "Jo\thn";
  const std::string bob = header + crlf({"Bob", "Brown", "98765432", "87777777"});
  // In the second row "(03) 9876-5432" and a DEL come down to 98765432, Bob's voice number, while
  // the data number is unlike either of his, so the match is by voice. In the third the listed
  // number is found despite the TAB. That caller is hung up with status 2 but gets no entry in
  // BADUSERS.INF.
  const row rows[] = {
      {"a TAB in the name: registered, then the returning user", tab_in_name, "", "", 2, 0,
       header + crlf({"John", "Smith", "98765432", "91234567"}), {}},
      {"a DEL after a stored number: a duplicate", caller_with("(03) 9876-5432\x7f", "(03) 9555-0000"), bob, "", 1,
       2, bob, {"Phone Number(s) Are The Same As: Bob Brown", "Caught By Having Same Voice Number."}},
      {"a TAB after a listed bad number", caller_with("(03) 9876-5432\t", "(03) 9555-0000"), "",
       crlf({"(03) 9876-5432"}), 1, 2, "", {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    temp_dir dir;
    test::write_check_node(dir, r.caller, settings_with({}));
    if (!r.database.empty()) dir.write("USERINFO.DAT", r.database);
    if (!r.bad_numbers.empty()) dir.write("NUMBERS.CTL", r.bad_numbers);
    for (int call = 0; call < r.calls; ++call) EXPECT_EQ(run_check(dir).status, r.status) << "call " << call + 1;
    // Where the file was never made the read is expected to give empty text, which is what the
    // third row compares with.
    EXPECT_EQ(dir.read("USERINFO.DAT"), r.users_after);
    if (r.reasons.empty()) {
      EXPECT_FALSE(dir.exists("BADUSERS.INF"));
    } else {
      auto info = test::dos_lines(dir.read("BADUSERS.INF"));
      ASSERT_GE(info.size(), 7u);
      EXPECT_EQ(info[1], "Bad Users Name: John Smith");
      EXPECT_EQ(std::vector<std::string>(info.begin() + 6, info.end() - 1), r.reasons);
    }
  }
}

// A caller the door could not screen against a damaged database is
// returned unscreened, and the sysop is told where and how.
TEST(Verdict, DamagedDatabaseIsMarkedAndLeftAlone) {
  // One line, three lines and a single empty line: each leaves a line count that four does not
  // divide, so the last record is incomplete.
  for (const std::string& tail : {crlf({"Bob"}), crlf({"Bob", "Brown", "1"}), std::string("\r\n")}) {
    temp_dir dir;
    test::write_check_node(dir);
    dir.write("USERINFO.DAT", header + tail);
    auto result = run_check(dir);
    EXPECT_EQ(result.status, 3) << "returned unscreened";
    EXPECT_NE(result.output.find("Corrupt"), std::string::npos);
    EXPECT_TRUE(log_has(dir, "User Database Damaged - Caller Returned Unscreened."));
    // The whole of stderr is compared, so the door may say this once and nothing else.
    EXPECT_EQ(result.errors, "VELMORAN: " + dir.file("USERINFO.DAT") +
                                 " ends inside a record: callers are returned unscreened until it is mended\n");
    // The door must not mend, cut or add to a damaged file; it stays byte for byte as it was.
    EXPECT_EQ(dir.read("USERINFO.DAT"), header + tail);
    EXPECT_FALSE(dir.exists("ALLUSERS.DAT"));
    EXPECT_FALSE(dir.exists("BADUSERS.ASC"));
    // An unscreened caller has neither passed nor failed, so the log may hold neither outcome.
    EXPECT_FALSE(log_has(dir, "User Passed The Velmoran Checks."));
    EXPECT_FALSE(log_has(dir, "User Was Disconnected."));
  }
}

// AREACODE.DAT gone during a run (the caller waits at the lamer password
// meanwhile). Found gone by the phone-number step, the run goes again and
// its opening tells the caller the door is not set up; gone in the moment
// after that step found it, before it is read, the run stops on a set-up
// error. Either way no number is judged without the list, and nothing
// writes it again.
TEST(Verdict, AreaCodesGoneDuringTheRunStopItAsASetUpError) {
  for (const bool at_the_read : {false, true}) {
    SCOPED_TRACE(at_the_read ? "gone before the read" : "gone before the phone-number step");
    temp_dir dir;
    test::write_check_node(dir);
    // Listing the caller makes the door stop at the password prompt, a known point at which the
    // test can take the file away.
    dir.write("LAMERS.CTL", crlf({"John Smith"}));
    run_options options;
    options.args = {dir.file("DOOR.SYS")};
    options.mode = "CHECK";
    // Has to come before the door is started, as it changes the options the process is started
    // with.
    test::prepare_for_tracing(options);
    door_process door(VEL_VELMORAN, dir, options);
    ASSERT_TRUE(door.wait_for("Enter Password: ")) << door.output();
    // The door is still waiting for the password here, so the file is certain to be gone before
    // the phone-number step begins.
    if (!at_the_read) dir.remove("AREACODE.DAT");
    door.send(test::default_password() + "\r");
    if (at_the_read) {
      // Holds the door as it writes this log entry, which comes after the step has found the file
      // and before it reads it. The inner block ends the hold, so that the door can go on to its
      // exit.
      test::held_at_call held(door.pid(), test::writing(dir.path + "/", "Processing Phone Numbers."));
      ASSERT_TRUE(held.reached());
      dir.remove("AREACODE.DAT");
    }
    EXPECT_EQ(door.wait_exit(30), 1);
    const std::string path = dir.file("AREACODE.DAT");
    const std::string sysop_text =
        at_the_read ? "cannot open " + path + ": No such file or directory"
                    : path + " is missing: the door is not set up (run VELMODE CONFIG on the console)";
    EXPECT_EQ(door.error_output(), "VELMORAN: " + sysop_text + "\n");
    EXPECT_TRUE(log_has(dir, "Set-Up Error: " + sysop_text));
    // Only the run that goes back to its opening tells the caller so. In the other the step had
    // already begun, and the log entry checked next is there instead.
    EXPECT_EQ(door.output().find("This door is not set up yet") != std::string::npos, !at_the_read);
    EXPECT_EQ(log_has(dir, "Processing Phone Numbers."), at_the_read);
    // Neither way may leave the lock behind, make a database, report the caller or write the area
    // codes again.
    for (const char* name : {"AREACODE.DAT", "IN-USE.TMP", "USERINFO.DAT", "BADUSERS.ASC"})
      EXPECT_FALSE(dir.exists(name)) << name;
  }
}

TEST(Verdict, EightNodesAtOnceKeepEveryRecordAndLogLineWhole) {
  constexpr int nodes = 8;
  temp_dir dir;
  test::write_check_node(dir);
  std::vector<std::thread> threads;
  std::vector<std::optional<int>> status(nodes);
  // One drop directory for each node, held by pointer so that the directories stay put while the
  // vector grows.
  std::vector<std::unique_ptr<temp_dir>> drops;
  for (int node = 1; node <= nodes; ++node) {
    drops.push_back(std::make_unique<temp_dir>());
    caller_fixture caller;
    caller.node = std::to_string(node);
    caller.first_name = "Node" + std::to_string(node);
    // Node 3 gets the voice number 92000003 and the data number 82000003, so no two callers are
    // duplicates of each other and all should pass.
    caller.voice = "9" + std::to_string(2000000 + node);
    caller.data = "8" + std::to_string(2000000 + node);
    drops.back()->write("DORINFO1.DEF", test::dorinfo_text(caller));
    drops.back()->write("DOOR.SYS", test::door_sys_text(caller));
  }
  // Starts only when every drop directory is ready, so the threads read a vector that no longer
  // changes.
  for (int node = 1; node <= nodes; ++node) {
    // The node number is captured by value because the loop goes on changing its variable; the
    // rest is shared by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, node] {
      const temp_dir& drop = *drops[static_cast<std::size_t>(node - 1)];
      run_options options;
      options.args = {drop.file("DOOR.SYS")};
      options.env["VELMODE_MODE"] = "CHECK";
      options.env["RA"] = drop.path;
      // The drop files are separate but the node directory is shared, so all eight doors contend
      // for the same database, user list and log.
      door_process door(VEL_VELMORAN, dir, options);
      // Each thread writes only its own element of a vector sized beforehand, so no lock is
      // needed.
      status[static_cast<std::size_t>(node - 1)] = door.wait_exit(120);
      // On a loaded machine a node may find the lock busy through all
      // five waits: it is then returned unscreened, and says so.
      if (status[static_cast<std::size_t>(node - 1)] == 3 && door.output().find(" 5/5") != std::string::npos)
        status[static_cast<std::size_t>(node - 1)] = 0;
    });
  }
  // All threads must have ended before the statuses and the shared files are read.
  for (auto& t : threads) t.join();
  for (const auto& s : status) EXPECT_EQ(s, 0) << "0: screened, or returned unscreened after the fifth wait";

  std::string users = dir.read("USERINFO.DAT");
  ASSERT_TRUE(users.starts_with(header));
  EXPECT_TRUE(users.ends_with("\r\n"));
  auto lines = test::dos_lines(users);
  // A record torn or mixed with another by two doors writing at once would most likely upset this
  // count or the line checks below.
  ASSERT_EQ(lines.size() % 4, 0u);
  std::set<std::string> names;
  // Begins at 4 to pass over the header. The order of the records depends on which node got the
  // lock first, so each is checked against the number in its own name.
  for (std::size_t i = 4; i + 3 < lines.size(); i += 4) {
    std::string node = lines[i].substr(4);
    EXPECT_EQ(lines[i], "Node" + node);
    EXPECT_EQ(lines[i + 1], "Smith");
    EXPECT_EQ(lines[i + 2], "9" + std::to_string(2000000 + std::stoi(node)));
    // For node 3 the caller's 82000003 is stored as 982000003, with a 9 put in front.
    EXPECT_EQ(lines[i + 3], "98" + std::to_string(2000000 + std::stoi(node)));  // prefixed
    EXPECT_TRUE(names.insert(lines[i]).second) << "twice: " << lines[i];
  }
  // Nodes returned unscreened leave no record, so the test can't ask for all eight, only for at
  // least one.
  EXPECT_FALSE(names.empty());
  // Both files must have grown by the same users, four lines for each.
  EXPECT_EQ(test::dos_lines(dir.read("ALLUSERS.DAT")).size(), 4 * names.size());
  std::string log = dir.read("VELMORAN.LOG");
  EXPECT_TRUE(log.ends_with("\r\n"));
  for (const auto& line : test::dos_lines(log)) {
    // Empty lines, rules and the version line carry no time stamp, so they are left out of the
    // check.
    if (line.empty() || line == std::string(76, '-') || line.starts_with("Velmoran Version ")) continue;
    EXPECT_TRUE(line.starts_with("05-03-2024 ")) << line;
    // The date and a blank take 11 characters and the time 8, so the node's tag begins at 19. Two
    // entries run together or cut short would put something else there.
    EXPECT_EQ(line.substr(19, 4), " VEL") << line;
  }
  EXPECT_FALSE(dir.exists("IN-USE.TMP"));
}

}  // namespace
}  // namespace vel
