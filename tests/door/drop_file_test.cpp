// Drop files: detection by name, every kind's fields, short files refused.
#include "door/drop_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "door/dos_text.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::crlf;
using test::temp_dir;

// Lines "L1".."Ln" with the given lines replaced.
std::vector<std::string> lines_with(std::size_t count, std::initializer_list<std::pair<std::size_t, std::string>> set) {
  std::vector<std::string> lines;
  // The filler names its own line, so a field read from the wrong line shows up as, say, "L7".
  for (std::size_t i = 1; i <= count; ++i) lines.push_back("L" + std::to_string(i));
  // Line numbers count from 1 and must lie in 1..count, since the index is not checked.
  for (const auto& [n, text] : set) lines[n - 1] = text;
  return lines;
}

TEST(DropFileDetection, LaterTestsOverrideEarlierOnes) {
  struct row { const char* name; bbs_type type; };
  // The whole path is examined, so "/PCBOARD/DOOR.SYS" is taken as pcboard for its directory,
  // although the file name alone would give door_sys. Text after a known ending spoils the match,
  // as in "INFO.BBS.OLD".
  const row rows[] = {
      {"D:/BBS/DORINFO1.DEF", bbs_type::dorinfo},  {"/BBS/DOOR.SYS", bbs_type::door_sys},
      {"/BBS/EXITINFO.BBS", bbs_type::info_bbs},   {"/BBS/CALLINFO.BBS", bbs_type::callinfo},
      {"/SPITFIRE/SFDOORS.DAT", bbs_type::sf_dat}, {"/BBS/CHAIN.TXT", bbs_type::chain_txt},
      {"/PCB/PCBOARD.SYS", bbs_type::pcboard},     {"/PCBOARD/DOOR.SYS", bbs_type::pcboard},
      {"/BBS/DOOR32.SYS", bbs_type::door32},       {"/BBS/INFO.BBS.OLD", bbs_type::none},
      {"/BBS/USERS.TXT", bbs_type::none},
  };
  for (const auto& r : rows) EXPECT_EQ(detect_bbs_type(r.name), r.type) << r.name;
}

TEST(DropFile, NoCommandLineGivesLocalDefaults) {
  // A blank argument counts as a successful read, not as a missing file: port "0" then starts the
  // door in local mode, with AVATAR graphics and 180 minutes.
  auto o = read_drop_file("   ");
  ASSERT_EQ(o.result, drop_file_result::read);
  const auto& r = o.record;
  EXPECT_EQ(r.drop_file_name, "No file Name");
  EXPECT_EQ(r.user_name, "Unknown");
  EXPECT_EQ(r.location, "Nowhere");
  EXPECT_EQ(r.baud_text, "0 BAUD,N,8,1");
  EXPECT_EQ(r.com_port, "0");
  EXPECT_EQ(r.graphics, "2");
  EXPECT_EQ(r.time_left, "180");
  EXPECT_EQ(r.access_level, "32768");
  EXPECT_EQ(r.node, "0");
  EXPECT_EQ(r.alias, "Unknown");
}

TEST(DropFile, MissingUnknownOrDirectoryIsNotRecognised) {
  temp_dir dir;
  ::mkdir(dir.file("DOOR.SYS").c_str(), 0755);
  dir.write("USERS.TXT", "x\r\n");
  // The wording of message is the same for the three failures; only sysop_message tells them
  // apart. DOOR.SYS is a directory here, so its name passes and the read itself fails.
  const std::pair<std::string, std::string> rows[] = {
      {dir.file("DOOR.SYS"), "cannot read the drop file " + dir.file("DOOR.SYS") + ": Is a directory"},
      {dir.file("missing/door.sys"),
       "cannot read the drop file " + dir.file("missing/door.sys") + ": No such file or directory"},
      {dir.file("USERS.TXT"), "the drop file " + dir.file("USERS.TXT") + " is of no kind the door knows by its name"},
  };
  for (const auto& [name, sysop] : rows) {
    // The blanks in front must be trimmed: the messages below give the name without them.
    auto o = read_drop_file("  " + name);
    EXPECT_EQ(o.result, drop_file_result::not_recognised) << name;
    EXPECT_EQ(o.message, "ERROR: " + upper_case(name) + " not found or BBS type not recognized");
    EXPECT_TRUE(o.sysop_message.starts_with(sysop)) << o.sysop_message;
  }
}

// want is filled by position, so the rows depend on the order in which caller_record declares its
// members.
struct kind_case {
  const char* file;
  std::vector<std::string> lines;
  caller_record want;  // drop_file_name and type are checked apart
};

TEST(DropFile, EveryKindFillsItsFields) {
  const kind_case cases[] = {
      {"DORINFO1.DEF",
       lines_with(12, {{4, "COM2"}, {5, "2400 BAUD,N,8,1"}, {7, "JOHN"}, {8, "SMITH"}, {10, "1"}, {11, "20"}, {12, "45"}}),
       {"", {}, "John Smith", "", "2400 BAUD,N,8,1", "2", "1", "45", "20", "", "", ""}},
      {"DOOR.SYS",
       lines_with(36, {{1, "COM1:"}, {2, "14400"}, {4, "3"}, {10, "mary o'brien-jones"}, {15, "50"}, {19, "30"}, {20, "GR"}, {36, "Maz"}}),
       {"", {}, "Mary O'Brien-Jones", "", "14400 Baud", "1", "1", "30", "50", "3", "Maz", ""}},
      {"EXITINFO.BBS", lines_with(9, {{1, "ANN LEE"}, {2, "9600"}, {3, "2"}, {4, "10"}, {5, "TRUE"}, {7, "15"}, {8, "TRUE"}}),
       {"", {}, "Ann Lee", "", "9600", "0", "1", "15", "10", "", "", ""}},
      {"CALLINFO.BBS", lines_with(29, {{1, "BOB"}, {2, "4"}, {5, "25"}, {6, "COLOR"}, {28, "REMOTE"}, {29, "COM3"}}),
       {"", {}, "Bob", "", "2400 Baud", "3", "1", "25", "", "", "", ""}},
      {"SFDOORS.DAT", lines_with(11, {{2, "CY NG"}, {5, "1200"}, {6, "1"}, {7, "12"}, {10, "FALSE"}}),
       {"", {}, "Cy Ng", "", "1200 Baud", "1", "", "12", "", "", "", ""}},
      {"CHAIN.TXT", lines_with(32, {{2, "handle"}, {3, "DEE"}, {11, "5"}, {14, "1"}, {16, "3600"}, {20, "2400"}, {21, "1"}}),
       {"", {}, "Dee", "", "2400", "1", "1", " 60", "5", "", "", ""}},
      {"DOOR32.SYS", lines_with(11, {{1, "2"}, {2, "5"}, {3, "38400"}, {6, "EVE ADAMS"}, {7, "Evie"}, {8, "30"}, {9, "90"}, {10, "1"}, {11, "2"}}),
       {"", {}, "Eve Adams", "", "38400 Baud", "1", "1", "90", "30", "2", "Evie", "telnet:5"}},
  };
  for (const auto& c : cases) {
    temp_dir dir;
    dir.write(c.file, crlf(c.lines));
    auto o = read_drop_file(dir.file(c.file));
    ASSERT_EQ(o.result, drop_file_result::read) << c.file << ": " << o.message;
    const auto& r = o.record;
    EXPECT_EQ(r.drop_file_name, upper_case(dir.file(c.file)));
    EXPECT_EQ(r.user_name, c.want.user_name) << c.file;
    EXPECT_EQ(r.baud_text, c.want.baud_text) << c.file;
    EXPECT_EQ(r.com_port, c.want.com_port) << c.file;
    EXPECT_EQ(r.graphics, c.want.graphics) << c.file;
    EXPECT_EQ(r.time_left, c.want.time_left) << c.file;
    EXPECT_EQ(r.access_level, c.want.access_level) << c.file;
    EXPECT_EQ(r.node, c.want.node) << c.file;
    EXPECT_EQ(r.alias, c.want.alias) << c.file;
    EXPECT_EQ(r.line_spec, c.want.line_spec) << c.file;

    // One line short: refused, no partial record.
    auto shorter = c.lines;
    // Each case lists just the lines its kind reads, so one fewer must fail, as 35 lines do for
    // DOOR.SYS; spare lines in the table would hide that.
    shorter.pop_back();
    dir.write(c.file, crlf(shorter));
    auto s = read_drop_file(dir.file(c.file));
    EXPECT_EQ(s.result, drop_file_result::too_short) << c.file;
    EXPECT_TRUE(s.record.user_name.empty()) << c.file;
    EXPECT_NE(s.message.find(upper_case(dir.file(c.file))), std::string::npos);
  }
}

TEST(DropFile, LineValuesThatChangeTheField) {
  struct row { const char* file; std::size_t count; std::size_t line; const char* text; std::string caller_record::*field; const char* want; };
  // CHAIN.TXT seconds are divided by 60 and the fraction is dropped: 59 gives " 0", and -120 gives
  // "-2" with the minus in the blank's place. A CALLINFO.BBS speed that is no known code is kept
  // as a number, and "fast" reads as 0. In DOOR32.SYS a large time is taken as seconds, 5400 / 60
  // = 90, whereas the 90 of the table above stays 90. Its emulation values 0 and 2 pass through;
  // 3, 4 and -1 become 1 (ANSI).
  const row rows[] = {
      {"DOOR.SYS", 36, 20, "NG", &caller_record::graphics, ""},
      {"DOOR.SYS", 36, 20, "RIP", &caller_record::graphics, "1"},
      {"DOOR.SYS", 36, 1, "COM0:", &caller_record::com_port, "0"},
      {"DOOR.SYS", 36, 1, "CO", &caller_record::com_port, ""},
      {"CHAIN.TXT", 32, 16, "59", &caller_record::time_left, " 0"},
      {"CHAIN.TXT", 32, 16, "-120", &caller_record::time_left, "-2"},
      {"CALLINFO.BBS", 29, 2, "2", &caller_record::baud_text, "1200 Baud"},
      {"CALLINFO.BBS", 29, 2, "19200", &caller_record::baud_text, "19200"},
      {"CALLINFO.BBS", 29, 2, "fast", &caller_record::baud_text, "0"},
      {"CALLINFO.BBS", 29, 6, "MONO", &caller_record::graphics, ""},
      {"CALLINFO.BBS", 29, 28, "LOCAL", &caller_record::com_port, "0"},
      {"DOOR32.SYS", 11, 1, "0", &caller_record::com_port, "0"},
      {"DOOR32.SYS", 11, 2, "-1", &caller_record::line_spec, "stdio"},
      {"DOOR32.SYS", 11, 9, "5400", &caller_record::time_left, "90"},
      {"DOOR32.SYS", 11, 10, "0", &caller_record::graphics, "0"},
      {"DOOR32.SYS", 11, 10, "2", &caller_record::graphics, "2"},
      {"DOOR32.SYS", 11, 10, "3", &caller_record::graphics, "1"},
      {"DOOR32.SYS", 11, 10, "4", &caller_record::graphics, "1"},
      {"DOOR32.SYS", 11, 10, "-1", &caller_record::graphics, "1"},
  };
  for (const auto& r : rows) {
    temp_dir dir;
    auto lines = lines_with(r.count, {{r.line, r.text}});
    if (std::string(r.file) == "DOOR32.SYS" && r.line != 1) lines[0] = "2";
    if (std::string(r.file) == "DOOR32.SYS" && r.line != 2) lines[1] = "7";
    dir.write(r.file, crlf(lines));
    auto o = read_drop_file(dir.file(r.file));
    ASSERT_EQ(o.result, drop_file_result::read) << r.file;
    EXPECT_EQ(o.record.*r.field, r.want) << r.file << " line " << r.line << " " << r.text;
  }
}

TEST(DropFile, DorinfoNeverFillsNodeOrAlias) {
  temp_dir dir;
  dir.write("DORINFO1.DEF", crlf(lines_with(12, {{4, "COM2"}})));
  auto o = read_drop_file(dir.file("DORINFO1.DEF"));
  EXPECT_EQ(o.record.com_port, "2");
  EXPECT_EQ(o.record.node, "");
  EXPECT_EQ(o.record.alias, "");
}

TEST(DropFile, FoundWhateverTheLetterCaseAndLineEnds) {
  temp_dir dir;
  auto lines = lines_with(36, {{1, "COM2:"}, {10, "ZED"}});
  std::string lf;
  for (const auto& l : lines) lf += l + "\n";
  // The 36 lines are complete before the Ctrl-Z, which ends the text, so what follows it must not
  // matter. The name on disk is lower case and is looked up in upper case below.
  dir.write("door.sys", lf + "\x1aGARBAGE");
  auto o = read_drop_file(dir.file("DOOR.SYS"));
  ASSERT_EQ(o.result, drop_file_result::read) << o.message;
  EXPECT_EQ(o.record.user_name, "Zed");
  EXPECT_EQ(o.record.com_port, "2");
  EXPECT_EQ(o.record.drop_file_name, upper_case(dir.file("DOOR.SYS")));
}

TEST(DropFile, ControlZBeforeTheLastLineMakesItShort) {
  temp_dir dir;
  auto lines = lines_with(36, {});
  std::string text = crlf(lines);
  // 29 lines remain before the Ctrl-Z, short of the 36 that DOOR.SYS needs, though the file itself
  // is longer.
  text.insert(text.find("L30"), "\x1a");
  dir.write("DOOR.SYS", text);
  EXPECT_EQ(read_drop_file(dir.file("DOOR.SYS")).result, drop_file_result::too_short);
}

// Builds the fixed 127-byte record, with blanks wherever no field is set. Offsets count from 0,
// and baud and name must fit their places, because a longer text would run over what follows.
std::string pcboard_record(char graphics, const std::string& baud, const std::string& name, std::int16_t minutes, char port) {
  std::string r(127, ' ');
  r[11] = graphics;
  r.replace(18, baud.size(), baud);
  r.replace(84, name.size(), name);
  // The unsigned copy lets negative minutes be split into low and high byte like positive ones:
  // 300 is 0x012C, stored as 2C 01, and -5 is 0xFFFB, stored as FB FF.
  auto m = static_cast<std::uint16_t>(minutes);
  r[109] = static_cast<char>(m & 0xFF);
  r[110] = static_cast<char>(m >> 8);
  r[125] = port;
  return r;
}

TEST(DropFile, PcboardRawRecord) {
  struct row { std::int16_t minutes; const char* want; };
  for (const auto& r : {row{300, "300"}, row{-5, "-5"}}) {
    temp_dir dir;
    dir.write("PCBOARD.SYS", pcboard_record('Y', "9600", "FRED BLOGGS", r.minutes, '2') + "tail");
    auto o = read_drop_file(dir.file("PCBOARD.SYS"));
    ASSERT_EQ(o.result, drop_file_result::read);
    EXPECT_EQ(o.record.graphics, "1");
    EXPECT_EQ(o.record.baud_text, "9600");
    EXPECT_EQ(o.record.user_name, "Fred Bloggs");
    EXPECT_EQ(o.record.time_left, r.want);
    EXPECT_EQ(o.record.com_port, "2");
  }
  temp_dir dir;
  // Only the blank after the port, at offset 126, is cut off; the record is refused although the
  // fields set above are complete.
  dir.write("PCBOARD.SYS", pcboard_record('N', "9600", "X", 1, '1').substr(0, 126));
  const drop_file_outcome o = read_drop_file(dir.file("PCBOARD.SYS"));
  EXPECT_EQ(o.result, drop_file_result::too_short);
  EXPECT_EQ(o.message, "ERROR: " + upper_case(dir.file("PCBOARD.SYS")) + ": input past end of file (its kind reads 127 characters)");
}

TEST(CapitaliseName, Table) {
  struct row { const char* in; const char* out; };
  // A letter is raised at the start and after a blank, apostrophe, hyphen or dot; other letters
  // are lowered. A digit or a byte above 127 takes the first place itself, so "3rd" and "\x82lan"
  // keep their letters small. Repeated blanks are kept.
  const row rows[] = {{"", ""},
                      {"o'BRIEN-SMITH jr.", "O'Brien-Smith Jr."},
                      {"JOHN  SMITH", "John  Smith"},
                      {"ends-", "Ends-"},
                      {"3rd st.john", "3rd St.John"},
                      {"\x82LAN", "\x82lan"}};
  for (const auto& r : rows) {
    std::string name = r.in;
    EXPECT_EQ(capitalise_name(name), r.out);
    EXPECT_EQ(name, r.out);  // changed in place as well
  }
}

}  // namespace
}  // namespace vel
