// The USERINFO.DAT scan over small databases: the four kinds of duplicate,
// the name test, the header record, files that end inside a record, and the
// edges of what the block search looks for (empty and cut lines, names
// that begin with a blank), by every way of searching.
#include <gtest/gtest.h>

#include "app/verdict/userdb.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::crlf;

// Puts the header record first and then the records exactly as given. Every part ends with a line
// end, so a test can append raw text to the result to build a file that stops inside a record.
std::string database(std::initializer_list<std::string> records) {
  std::string text = crlf(userdb_header_lines());
  for (const auto& r : records) text += r;
  return text;
}

// An empty field still makes a line of its own, so what comes back always has the four lines that
// the scan counts by.
std::string record(const std::string& first, const std::string& last, const std::string& voice,
                   const std::string& data) {
  return crlf({first, last, voice, data});
}

// The last name is left out when it is empty or exactly one blank; any other value is joined to
// the first name with one blank.
TEST(UserDatabase, RecordNameLeavesOutAnEmptyOrBlankLastName) {
  EXPECT_EQ(record_name("John", "Smith"), "John Smith");
  EXPECT_EQ(record_name("John", ""), "John");
  EXPECT_EQ(record_name("John", " "), "John");
  // Two blanks are not taken for a blank name: the joining blank plus the two stored ones leave
  // three after "John".
  EXPECT_EQ(record_name("John", "  "), "John   ");
  EXPECT_EQ(record_name("USERINFO.DAT File", "00000"), "USERINFO.DAT File 00000");
}

// Each row is a whole file and a query. The row is checked first through the overload that takes a
// path and then through every search the machine offers, all against the same expected values.
TEST(UserDatabase, ScanFindsTheFirstMatchingRecord) {
  // Neither number nor the name agrees with the caller below, so this record only gives the scan
  // something to pass over.
  const std::string others = record("Ann", "Jones", "91111111", "81111111");
  struct row {
    const char* name;
    std::string file;
    scan_query query;
    scan_end end;
    // Tells something only when the scan ends in a match. A new user and a damaged file are both
    // expected to leave it at name_only.
    duplicate_match kind;
    // The matched record's name as stored, not as the caller typed it. For a new user it is the
    // last record read, which is the header in a file with no others; for a damaged file it is
    // empty.
    std::string record_name;
  };
  // The fields are voice number, data number, full name, then the voice and data switches. The
  // switches go by the stored field: with the voice switch at N, the caller's voice number is
  // still looked for among stored data numbers, but no stored voice number is compared. Only a
  // capital Y turns a switch on.
  const scan_query john{"98765432", "91234567", "John Smith", "Y", "Y"};
  // Within a record the tests run in a fixed order: same data, voice as data, data as voice, same
  // voice, name. A stored 98765432/91234567 agrees with the caller in both numbers and is reported
  // as same data. Across records the earliest match wins, even over damage further on. Numbers
  // must equal the whole line, so 0398765432 does not match 98765432, and the header is compared
  // like any other record, so a voice number of 00000 matches it.
  const row rows[] = {
      {"new user", database({others}), john, scan_end::new_user, duplicate_match::name_only, "Ann Jones"},
      {"only the header", database({}), john, scan_end::new_user, duplicate_match::name_only, "USERINFO.DAT File 00000"},
      {"same data", database({others, record("Bob", "Brown", "97777777", "91234567")}), john, scan_end::matched, duplicate_match::same_data,
       "Bob Brown"},
      {"voice stored as data", database({record("Bob", "Brown", "97777777", "98765432")}), john, scan_end::matched, duplicate_match::voice_as_data,
       "Bob Brown"},
      {"data stored as voice", database({record("Bob", "Brown", "91234567", "87777777")}), john, scan_end::matched, duplicate_match::data_as_voice,
       "Bob Brown"},
      {"same voice", database({record("Bob", "", "98765432", "87777777")}), john, scan_end::matched, duplicate_match::same_voice, "Bob"},
      {"data tests come first", database({record("Bob", "Brown", "98765432", "91234567")}), john, scan_end::matched,
       duplicate_match::same_data, "Bob Brown"},
      {"kind 2 before kind 3", database({record("Bob", "Brown", "91234567", "98765432")}), john, scan_end::matched, duplicate_match::voice_as_data,
       "Bob Brown"},
      {"name only, other case", database({record("JOHN", "smith", "1", "2")}), john, scan_end::matched, duplicate_match::name_only,
       "JOHN smith"},
      {"returning user", database({others, record("John", "Smith", "98765432", "91234567")}), john,
       scan_end::matched, duplicate_match::same_data, "John Smith"},
      {"first match ends the scan",
       database({record("Bob", "Brown", "98765432", "3"), record("John", "Smith", "98765432", "91234567")}), john,
       scan_end::matched, duplicate_match::same_voice, "Bob Brown"},
      {"numbers compare exactly", database({record("Bob", "Brown", "0398765432", "891234567")}), john,
       scan_end::new_user, duplicate_match::name_only, "Bob Brown"},
      {"header record's numbers", database({}), {"00000", "91234567", "John Smith", "Y", "Y"}, scan_end::matched, duplicate_match::voice_as_data,
       "USERINFO.DAT File 00000"},
      {"voice switch N: only data and name tests",
       database({record("Bob", "Brown", "98765432", "7"), record("Cy", "Dee", "91234567", "6")}),
       {"98765432", "91234567", "John Smith", "N", "Y"}, scan_end::new_user, duplicate_match::name_only, "Cy Dee"},
      {"voice switch N: voice still found among data numbers", database({record("Bob", "Brown", "5", "98765432")}),
       {"98765432", "91234567", "John Smith", "N", "Y"}, scan_end::matched, duplicate_match::voice_as_data, "Bob Brown"},
      {"data switch N: only voice and name tests", database({record("Bob", "Brown", "91234567", "91234567")}),
       {"98765432", "91234567", "John Smith", "Y", "N"}, scan_end::matched, duplicate_match::data_as_voice, "Bob Brown"},
      {"a switch other than Y tests nothing", database({record("Bob", "Brown", "98765432", "91234567")}),
       {"98765432", "91234567", "John Smith", "y", "X"}, scan_end::new_user, duplicate_match::name_only, "Bob Brown"},
      {"name test with a blank last name", database({record("john", " ", "1", "2")}),
       {"98765432", "91234567", "JOHN", "Y", "Y"}, scan_end::matched, duplicate_match::name_only, "john"},
      {"last record without a line end", database({}) + "Bob\r\nBrown\r\n98765432\r\n7", john, scan_end::matched, duplicate_match::same_voice,
       "Bob Brown"},
      {"lone LF and CR line ends", "USERINFO.DAT File\n00000\r00000\r\n00000\nBob\nBrown\n98765432\n7\n", john,
       scan_end::matched, duplicate_match::same_voice, "Bob Brown"},
      {"^Z ends the file", database({others}) + "\x1a" + record("Bob", "Brown", "98765432", "7"), john,
       scan_end::new_user, duplicate_match::name_only, "Ann Jones"},
      {"damaged after line 1", database({others}) + crlf({"Bob"}), john, scan_end::damaged, duplicate_match::name_only, ""},
      {"damaged after line 2", database({others}) + crlf({"Bob", "Brown"}), john, scan_end::damaged, duplicate_match::name_only, ""},
      {"damaged after line 3", database({others}) + crlf({"Bob", "Brown", "98765432"}), john, scan_end::damaged, duplicate_match::name_only,
       ""},
      {"one extra empty line", database({others}) + "\r\n", john, scan_end::damaged, duplicate_match::name_only, ""},
      {"a match before the damage wins", database({record("Bob", "Brown", "98765432", "7")}) + "\r\n", john,
       scan_end::matched, duplicate_match::same_voice, "Bob Brown"},
      {"an empty number matches an empty line", database({others, record("Bob", "Brown", "97777777", "")}),
       {"98765432", "", "John Smith", "Y", "Y"}, scan_end::matched, duplicate_match::same_data, "Bob Brown"},
      {"a full name that begins with a blank", database({others, record("", "smith", "1", "2")}),
       {"98765432", "91234567", " SMITH", "Y", "Y"}, scan_end::matched, duplicate_match::name_only, " smith"},
      {"an empty full name", database({others, record("", " ", "1", "2")}), {"98765432", "91234567", "", "Y", "Y"},
       scan_end::matched, duplicate_match::name_only, ""},
      {"a first name with a blank in it",
       database({record("Mary", "Ann Lee", "1", "2"), record("mary ann", "lee", "3", "4")}),
       {"98765432", "91234567", "Mary Ann Lee", "Y", "Y"}, scan_end::matched, duplicate_match::name_only, "Mary Ann Lee"},
      {"no record name holds a line end", database({record("John", "Smith", "1", "2")}),
       {"98765432", "91234567", "John\rSmith", "Y", "Y"}, scan_end::new_user, duplicate_match::name_only, "John Smith"},
      {"a long line is cut before it is compared",
       database({record("Bob", "Brown", "98765432" + std::string(70000, '0'), "7")}), john, scan_end::new_user, duplicate_match::name_only,
       "Bob Brown"},
      {"a number as long as a line can be matches the cut line",
       database({record("Bob", "Brown", "1", std::string(70000, '5'))}),
       {std::string(dos_text_reader::max_line_length, '5'), "2", "John Smith", "Y", "Y"}, scan_end::matched, duplicate_match::voice_as_data,
       "Bob Brown"},
      {"a first name as long as a line can be, cut",
       database({record(std::string(70000, 'j'), "", "1", "2")}),
       {"98765432", "91234567", std::string(dos_text_reader::max_line_length, 'J'), "Y", "Y"}, scan_end::matched, duplicate_match::name_only,
       std::string(dos_text_reader::max_line_length, 'j')},
  };
  // All rows share this directory and file name, so each write has to replace the previous row's
  // database entirely.
  test::temp_dir dir;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    dir.write("USERINFO.DAT", r.file);
    scan_result result = scan_user_database(dir.file("USERINFO.DAT"), r.query);
    EXPECT_EQ(result.end, r.end);
    EXPECT_EQ(result.duplicate_kind, r.kind);
    EXPECT_EQ(result.record_name, r.record_name);
    // Each search is held to the table rather than to the result above, so an error common to all
    // of them would still show.
    for (scan_search search : {scan_search::avx512, scan_search::avx2, scan_search::sse2, scan_search::plain,
                               scan_search::line_by_line}) {
      // A search that this machine can't run is passed over without failing, so a pass here says
      // nothing about it.
      if (!scan_search_available(search)) continue;
      // A scoped enum has no stream output of its own, hence the cast.
      SCOPED_TRACE(static_cast<int>(search));
      // A scan uses up its reader, so each search opens the file again and begins at the header.
      dos_text_reader reader(dir.file("USERINFO.DAT"));
      scan_result way = scan_user_database(reader, r.query, search);
      EXPECT_EQ(way.end, r.end);
      EXPECT_EQ(way.duplicate_kind, r.kind);
      EXPECT_EQ(way.record_name, r.record_name);
    }
  }
}

TEST(UserDatabase, MatchedRecordGivesItsLastNameForTheSurnameExemption) {
  test::temp_dir dir;
  dir.write("USERINFO.DAT", database({record("Mary", "SMITH", "98765432", "7")}));
  // Only the voice number agrees: the data number 1 differs from the stored 7, and "Mary SMITH" is
  // not the caller's name.
  scan_result result = scan_user_database(dir.file("USERINFO.DAT"), {"98765432", "1", "John Smith", "Y", "Y"});
  EXPECT_EQ(result.end, scan_end::matched);
  // The surname comes back in its stored case, so whoever compares it with the caller's "Smith"
  // must ignore case.
  EXPECT_EQ(result.last_name, "SMITH");
}

// Record i holds the voice number 9 followed by 1000000 + i, so the numbers run from 91000000 to
// 91049999 and are all different.
TEST(UserDatabase, LargeDatabaseIsScannedToItsEnd) {
  test::temp_dir dir;
  std::string text = crlf(userdb_header_lines());
  for (int i = 0; i < 50000; ++i)
    text += "User" + std::to_string(i) + "\r\nName\r\n9" + std::to_string(1000000 + i) + "\r\n8" +
            std::to_string(1000000 + i) + "\r\n";
  dir.write("USERINFO.DAT", text);
  // 91049999 is the voice number of i = 49999, the very last record, so any record lost or
  // misaligned on the way would spoil the match or its name.
  scan_result last = scan_user_database(dir.file("USERINFO.DAT"), {"91049999", "1", "x", "Y", "Y"});
  EXPECT_EQ(last.end, scan_end::matched);
  EXPECT_EQ(last.duplicate_kind, duplicate_match::same_voice);
  EXPECT_EQ(last.record_name, "User49999 Name");
  // The digits 1 and 2 turn up inside a great many stored numbers but never as a whole line, so
  // the search must turn down all those partial hits.
  scan_result none = scan_user_database(dir.file("USERINFO.DAT"), {"1", "2", "x", "Y", "Y"});
  EXPECT_EQ(none.end, scan_end::new_user);
  // With no match, the name of the last record shows that the scan really went through the whole
  // file.
  EXPECT_EQ(none.record_name, "User49999 Name");
}

}  // namespace
}  // namespace vel
