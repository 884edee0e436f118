// The block-searching scan of USERINFO.DAT against a plain scan that reads
// every record line by line with dos_text_reader, on generated databases
// of several blocks: matches and near-matches at block ends, line ends
// split between blocks, ^Z, cut long lines, empty lines, the case of names
// and 8-bit bytes. Every way of searching must give the same decision.
#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <random>
#include <string>
#include <vector>

#include "app/verdict/record_search.h"
#include "app/verdict/scan_look_ahead.h"
#include "app/verdict/userdb.h"
#include "door/dos_text.h"
#include "door/text_file.h"
#include "support/test_support.h"

namespace vel {
namespace {

using test::crlf;

// The scan as the rules give it, record by record over the lines that
// dos_text_reader reads from the file.
scan_result plain_scan(const std::vector<std::string>& lines, const scan_query& q) {
  const std::string full_name = upper_case(q.full_name);
  scan_result result;
  std::size_t i = 0;
  for (; i + 4 <= lines.size(); i += 4) {
    const std::string &first = lines[i], &last = lines[i + 1], &voice = lines[i + 2], &data = lines[i + 3];
    result.record_name = record_name(first, last);
    std::optional<duplicate_match> kind;
    if (q.data_switch == "Y" && data == q.data) kind = duplicate_match::same_data;
    else if (q.data_switch == "Y" && data == q.voice) kind = duplicate_match::voice_as_data;
    else if (q.voice_switch == "Y" && voice == q.data) kind = duplicate_match::data_as_voice;
    else if (q.voice_switch == "Y" && voice == q.voice) kind = duplicate_match::same_voice;
    else if (upper_case(result.record_name) == full_name) kind = duplicate_match::name_only;
    if (kind) return {scan_end::matched, *kind, result.record_name, last};
  }
  if (i < lines.size()) return {scan_end::damaged, duplicate_match::name_only, "", ""};  // the file ends inside a record
  return result;
}

std::vector<std::string> remaining_lines(dos_text_reader& reader) {
  std::vector<std::string> lines;
  while (!reader.at_end()) lines.push_back(reader.read_line());
  return lines;
}

// The ways of searching there can be on this kind of processor (those the
// processor lacks are skipped).
const scan_search every_search[] = {
    scan_search::automatic,
#if defined(__x86_64__)
    scan_search::avx512,    scan_search::avx2, scan_search::sse2,
#endif
    scan_search::plain,     scan_search::line_by_line,
};

const char* search_name(scan_search s) {
  switch (s) {
    case scan_search::automatic: return "automatic";
    case scan_search::avx512: return "avx512";
    case scan_search::avx2: return "avx2";
    case scan_search::sse2: return "sse2";
    case scan_search::plain: return "plain";
    case scan_search::line_by_line: return "line_by_line";
  }
  return "?";
}

// The look ahead in parts, forced on whatever the file's size: parts of
// small blocks, so that part and block ends fall inside lines, CR LF pairs
// and records; one part, and more parts than blocks.
struct look_ahead_form {
  std::size_t jobs, block;
};
const look_ahead_form look_ahead_forms[] = {{1, 64}, {2, 128}, {3, 4096}, {7, 64}, {4, 192}};

// The look ahead is made by the vector ways alone (the plain way and the
// line-by-line scan have no chunk finder for it), and by the automatic
// choice where the processor has one of them.
bool looks_ahead(scan_search search) {
  if (search == scan_search::plain || search == scan_search::line_by_line) return false;
  if (search != scan_search::automatic) return true;
  return scan_search_available(scan_search::avx512) || scan_search_available(scan_search::avx2) ||
         scan_search_available(scan_search::sse2);
}

// The way of searching gives the plain scan's decision on the file, read
// in place (in windows the size of the blocks, so that window ends fall
// where the databases put their block-end features), also after each look
// ahead, and by read().
void expect_same_decisions(const std::string& path, const std::vector<std::string>& lines, const scan_query& query,
                           const std::string& what, scan_search search) {
  const scan_result expected = plain_scan(lines, query);
  std::vector<std::pair<std::string, scan_method>> methods = {{"in place", {search, true, scan_block_size}},
                                                              {"by read()", {search, false, scan_block_size}}};
  for (const look_ahead_form form : look_ahead_forms) {
    if (!looks_ahead(search)) break;
    scan_method method{search, true, scan_block_size};
    method.look_ahead_from = 0;
    method.look_ahead_jobs = form.jobs;
    method.look_ahead_block = form.block;
    methods.push_back({"in place after the look ahead in " + std::to_string(form.jobs) + " parts of blocks of " +
                           std::to_string(form.block),
                       method});
  }
  for (const auto& [how, method] : methods) {
    dos_text_reader reader(path);
    const scan_result got = scan_user_database(reader, query, method);
    SCOPED_TRACE(what + ", search " + search_name(search) + " " + how + ", query " + query.voice + "/" + query.data +
                 "/" + query.full_name + "/" + query.voice_switch + query.data_switch);
    ASSERT_EQ(got.end, expected.end);
    ASSERT_EQ(got.duplicate_kind, expected.duplicate_kind);
    ASSERT_EQ(got.record_name, expected.record_name);
    ASSERT_EQ(got.last_name, expected.last_name);
  }
}

const std::string voice = "0398765432", data = "0391234567";

// The queries every file is scanned with: both switches and each alone,
// a name that begins with a blank (no first line to search for), an empty
// number, one number for both, a first name with a blank in it.
std::vector<scan_query> queries() {
  return {
      {voice, data, "John Smith", "Y", "Y"},   {voice, data, "John Smith", "N", "Y"},
      {voice, data, "John Smith", "Y", "N"},   {voice, data, "John Smith", "N", "N"},
      {voice, data, " Smith", "Y", "Y"},       {voice, "", "Mary Ann Lee", "Y", "Y"},
      {data, data, "J\x8e \x99ST", "Y", "Y"},   {voice, data, "John", "Y", "Y"},
      // Held by no line, but by the ends of many: the look ahead passes
      // over nearly the whole file, and the scan picks up near its end.
      {"0398765499", "0391234588", "Zed Quux", "Y", "Y"},
  };
}

// Databases of records drawn from lines that match the queries or nearly
// do, among plain filler, with chosen things placed at the block ends.
class database_maker {
 public:
  explicit database_maker(unsigned seed) : random_(seed) {}

  std::string make(std::size_t blocks, int ending) {
    text_.clear();
    line_ = 0;
    for (std::size_t b = 1; b <= blocks; ++b) {
      const std::size_t block_end = b * scan_block_size;
      const int feature = pick(0, 6);
      const std::size_t before = feature == 5 ? 70 * 1024 + 200 : 300;
      while (text_.size() + before < block_end) filler_record();
      place(feature, block_end);
    }
    for (int i = pick(0, 300); i > 0; --i) filler_record();
    finish(ending);
    return text_;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool one_in(int n) { return pick(1, n) == 1; }

  void add_line(const std::string& content, const char* end = nullptr) {
    text_ += content;
    if (!end) {
      const int e = pick(0, 40);
      end = e == 0 ? "\n" : e == 1 ? "\r" : "\r\n";
    }
    text_ += end;
    line_ = (line_ + 1) % 4;
  }

  std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + pick(0, 9));
    return s;
  }

  std::string letters(int n) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ \x8e\x99\x84-'.";
    std::string s;
    for (int i = 0; i < n; ++i) s += alphabet[pick(0, static_cast<int>(sizeof alphabet) - 2)];
    return s;
  }

  std::string random_case(std::string s) {
    for (char& c : s)
      if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && one_in(2)) c = static_cast<char>(c ^ 0x20);
    return s;
  }

  // A number line: mostly random, now and then one of the caller's numbers
  // (rarely, so the first match comes late) or one that nearly is.
  std::string number_line() {
    const int k = pick(0, 400000);
    if (k == 0) return one_in(2) ? voice : data;
    if (k < 4000) {
      const std::string& n = one_in(2) ? voice : data;
      switch (pick(0, 5)) {
        case 0: return n + "0";
        case 1: return "0" + n;
        case 2: return n.substr(1);
        case 3: return n + " ";
        case 4: return digits(8) + n.substr(8);  // the same last two digits
        default: return "";
      }
    }
    return digits(pick(7, 11));
  }

  std::string name_line() {
    const int k = pick(0, 100000);
    if (k == 0) return random_case(one_in(2) ? "John" : "Mary Ann");
    if (k < 2000) {
      switch (pick(0, 9)) {
        case 0: return random_case("Johnny");
        case 1: return random_case("John Smith");
        case 2: return random_case("Smith");
        case 3: return "";
        case 4: return " ";
        case 5: return random_case(one_in(2) ? "J\x8e" : "J\x8eRG");
        case 6: return random_case("\x99st");
        case 7: return one_in(2) ? voice : data;
        case 8: return random_case("Ann Lee");
        default: return random_case("Lee");
      }
    }
    return letters(pick(1, 12));
  }

  void filler_line() { add_line(line_ >= 2 ? number_line() : name_line()); }

  void filler_record() {
    do filler_line();
    while (line_ != 0);
  }

  void filler_until(std::size_t at) {
    while (text_.size() < at) filler_line();
  }

  // Filler up to a line that begins at `at` as line `which` of its record,
  // the line before it grown to fit.
  void line_at(std::size_t at, unsigned which, const std::string& content) {
    while (text_.size() + 100 < at || line_ != (which + 3) % 4) filler_line();
    if (text_.size() + 2 <= at) add_line(std::string(at - text_.size() - 2, line_ >= 2 ? '5' : 'k'), "\r\n");
    while (line_ != which) filler_line();
    add_line(content);
  }

  // A line whose CR lands on the block's last byte, its LF on the next
  // block's first; a caller's number or name across the block end; a record
  // that begins with the block; a ^Z there; a cut line across it.
  void place(int feature, std::size_t block_end) {
    const std::size_t near = block_end - static_cast<std::size_t>(pick(1, 9));
    switch (feature) {
      case 0:
        add_line(std::string(block_end - 1 - text_.size(), 'x'), "\r\n");
        break;
      case 1:
        line_at(near, static_cast<unsigned>(pick(2, 3)), one_in(2) ? voice : data);
        break;
      case 2:
        line_at(near, 0, random_case(one_in(2) ? "John" : "Mary Ann"));
        add_line(random_case(one_in(2) ? "Smith" : "Lee"));
        break;
      case 3:
        line_at(block_end, 0, name_line());
        break;
      case 4:
        filler_until(block_end - static_cast<std::size_t>(pick(0, 2)));
        text_ += '\x1a';
        text_ += "John\r\nSmith\r\n" + voice + "\r\n" + data + "\r\n";  // after the end: never read
        break;
      case 5:
        add_line(one_in(2) ? std::string(70 * 1024, 'L') + voice : voice + std::string(70 * 1024, 'L'));
        break;
      default:
        filler_until(block_end + 50);
        break;
    }
  }

  // A whole last record, one ended without a line end, a record short of
  // lines, or an extra empty line.
  void finish(int ending) {
    switch (ending) {
      case 0:
        while (line_ != 0) filler_line();
        break;
      case 1:
        while (line_ != 3) filler_line();
        text_ += number_line() + "7";
        break;
      case 2:
        while (line_ != 0) filler_line();
        for (int i = pick(1, 3); i > 0; --i) filler_line();
        break;
      default:
        while (line_ != 0) filler_line();
        text_ += "\r\n";
        break;
    }
  }

  std::mt19937 random_;
  std::string text_;
  unsigned line_ = 0;  // the line of its record the next line is
};

// Each generated database (by its seed) with each way of searching, a
// test case of its own: the slow ways under an emulator are spread over
// the processors.
class GeneratedDatabases : public testing::TestWithParam<std::tuple<unsigned, scan_search>> {};

TEST_P(GeneratedDatabases, BlockSearchDecidesAsThePlainScan) {
  const auto [seed, search] = GetParam();
  if (!scan_search_available(search)) GTEST_SKIP() << search_name(search) << " is not available here";
  test::temp_dir dir;
  const std::string path = dir.file("USERINFO.DAT");
  database_maker maker(seed);
  dir.write("USERINFO.DAT", maker.make(4, static_cast<int>(seed % 4)));
  const auto lines = read_dos_lines(path);
  for (const scan_query& query : queries())
    expect_same_decisions(path, lines, query, "seed " + std::to_string(seed), search);
}

std::string search_case_name(scan_search search) { return search_name(search); }

INSTANTIATE_TEST_SUITE_P(UserDatabaseScan, GeneratedDatabases,
                         testing::Combine(testing::Range(1u, 17u), testing::ValuesIn(every_search)),
                         [](const testing::TestParamInfo<GeneratedDatabases::ParamType>& param) {
                           return "seed" + std::to_string(std::get<0>(param.param)) + "_" +
                                  search_case_name(std::get<1>(param.param));
                         });

// A record that matches, put at every offset within 64-byte steps and
// across the end of the first block, with records after it; and queries
// whose probes read no byte ahead, so that the search can stop on the
// last byte of its data. Each kind of record with each way of searching is
// a test case of its own.
struct offset_row {
  const char* what;
  std::string record;
  bool tail;  // records follow it
};

std::vector<offset_row> offset_rows() {
  return {
      {"same_data", "Ann\r\nBee\r\n1\r\n" + data + "\r\n", true},
      {"voice_stored_as_voice_LF_line_ends", "Ann\nBee\n" + voice + "\n2\n", true},
      {"name_in_other_case", "jOHN\r\nsmith\r\n1\r\n2\r\n", true},
      {"name_lone_CR_line_ends", "John\rSmith\r1\r2\r", true},
      {"number_split_by_ctrl_Z", "Ann\r\nBee\r\n" + voice.substr(0, 5) + "\x1a" + voice.substr(5) + "\r\n2\r\n", true},
      {"voice_after_a_last_name_longer_than_the_look_aheads_margin",
       "Ann\r\n" + std::string(5000, 'B') + "\r\n" + voice + "\r\n2\r\n", true},
      {"no_match_the_file_ends", "Ann\r\nBee\r\n3\r\n4\r\n", false},
  };
}

class MatchOffsets : public testing::TestWithParam<std::tuple<std::size_t, scan_search>> {};

TEST_P(MatchOffsets, AMatchIsFoundAtEveryOffsetAndAcrossTheFirstBlockEnd) {
  const auto [row_index, search] = GetParam();
  if (!scan_search_available(search)) GTEST_SKIP() << search_name(search) << " is not available here";
  test::temp_dir dir;
  const std::string path = dir.file("USERINFO.DAT");
  const auto filler = [](std::size_t size) {
    std::string text = crlf(userdb_header_lines());
    for (int i = 0; text.size() < size; ++i)
      text += "Filler" + std::to_string(i) + "\r\nName\r\n7" + std::to_string(1000000 + i) + "\r\n6" +
              std::to_string(1000000 + i) + "\r\n";
    return text;
  };
  // Records that begin from 45 bytes before the block end to 35 after it.
  const std::string small_head = filler(500), block_head = filler(scan_block_size - 100);
  const std::string tail = filler(300).substr(crlf(userdb_header_lines()).size());
  const scan_query caller{voice, data, "John Smith", "Y", "Y"};
  const scan_query short_numbers{"1", "2", "X\rY", "Y", "Y"};
  const offset_row r = offset_rows()[row_index];
  for (std::size_t pad = 0; pad < 80; ++pad) {
    const std::string records =
        "Pad\r\n" + std::string(pad, 'p') + "\r\n5\r\n6\r\n" + r.record + (r.tail ? tail : std::string());
    const std::string what = std::string(r.what) + ", pad " + std::to_string(pad);
    dir.write("USERINFO.DAT", small_head + records);
    auto lines = read_dos_lines(path);
    expect_same_decisions(path, lines, caller, what, search);
    expect_same_decisions(path, lines, short_numbers, what, search);
    if (pad % 2 == 0) {
      dir.write("USERINFO.DAT", block_head + records);
      lines = read_dos_lines(path);
      expect_same_decisions(path, lines, caller, what + ", at the block end", search);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(UserDatabaseScan, MatchOffsets,
                         testing::Combine(testing::Range<std::size_t>(0, offset_rows().size()), testing::ValuesIn(every_search)),
                         [](const testing::TestParamInfo<MatchOffsets::ParamType>& param) {
                           return std::string(offset_rows()[std::get<0>(param.param)].what) + "_" +
                                  search_case_name(std::get<1>(param.param));
                         });

// A reader that has handed out lines already, or looked into the file: the
// scan starts at its next line, wherever that lies in the reader's block.
TEST(UserDatabaseScan, StartsAtTheReadersNextLine) {
  test::temp_dir dir;
  const std::string path = dir.file("USERINFO.DAT");
  database_maker maker(99);
  dir.write("USERINFO.DAT", maker.make(2, 0));
  const scan_query query{voice, data, "John Smith", "Y", "Y"};
  struct row {
    int lines_read;
    bool looked;  // at_end() asked first
  };
  for (const row r : {row{0, false}, row{0, true}, row{1, false}, row{3, true}, row{4, false}, row{5, false},
                      row{1001, false}}) {
    dos_text_reader plain_reader(path), reader(path);
    for (int i = 0; i < r.lines_read; ++i) {
      plain_reader.read_line();
      reader.read_line();
    }
    if (r.looked) {
      ASSERT_FALSE(reader.at_end());
    }
    const scan_result expected = plain_scan(remaining_lines(plain_reader), query);
    const scan_result got = scan_user_database(reader, query);
    SCOPED_TRACE(std::to_string(r.lines_read) + (r.looked ? " lines read, then at_end" : " lines read"));
    EXPECT_EQ(got.end, expected.end);
    EXPECT_EQ(got.duplicate_kind, expected.duplicate_kind);
    EXPECT_EQ(got.record_name, expected.record_name);
    EXPECT_TRUE(reader.at_end());
  }
}

// The vector ways (the look ahead's) this processor has, each with each
// look ahead.
std::vector<std::pair<scan_search, look_ahead_form>> testing_forms() {
  std::vector<std::pair<scan_search, look_ahead_form>> forms;
  for (const scan_search search : every_search)
    if (looks_ahead(search) && scan_search_available(search))
      for (const look_ahead_form form : look_ahead_forms) forms.push_back({search, form});
  return forms;
}

// Records that hold the caller's first name, or one of his numbers on a
// line where it does not count, are tested by the look ahead itself, in
// whichever line of a record its part begins: the scan picks up at the
// record that matches, with the one before it as the last passed over.
TEST(UserDatabaseScan, TheLookAheadPassesOverRecordsThatOnlyLookLikeTheCaller) {
  test::temp_dir dir;
  const std::string path = dir.file("USERINFO.DAT");
  std::string text = crlf(userdb_header_lines());
  for (int i = 0; text.size() < 300000; ++i) {
    const std::string n = std::to_string(i);
    text += i % 3 == 0   ? "john\r\nDoe" + n + "\r\n71" + n + "\r\n61" + n + "\r\n"
            : i % 3 == 1 ? voice + "\r\nName" + n + "\r\n" + data + "\r\n61" + n + "\r\n"
                         : "John Q\r\nSmith\r\n" + data + "7\r\n1" + data + "\n";
  }
  const std::uint64_t match = text.size();
  text += "JOHN\r\nsmith\r\n1\r\n2\r\n";
  for (int i = 0; i < 100; ++i) text += "Late\r\nOne\r\n3\r\n4\r\n";
  dir.write("USERINFO.DAT", text);
  const scan_query caller{voice, data, "John Smith", "N", "Y"};
  const std::string upper_name = upper_case(caller.full_name);  // the plan holds a view of it
  for (const auto& [search, form] : testing_forms()) {
    const search_plan plan = make_search_plan(caller, upper_name, search);
    if (!plan.find_chunk) continue;  // no vector way on this processor: no look ahead
    SCOPED_TRACE(std::string(search_name(search)) + ", " + std::to_string(form.jobs) + " parts of blocks of " +
                 std::to_string(form.block));
    dos_text_reader reader(path);
    for (int i = 0; i < 4; ++i) reader.read_line();
    ASSERT_FALSE(reader.at_end());
    scan_resume resume;
    ASSERT_TRUE(look_ahead_in_parallel(reader, reader.next_line_offset(), plan, form.block, form.jobs, resume));
    EXPECT_EQ(resume.record, match);
    EXPECT_EQ(resume.first, "John Q");
    EXPECT_EQ(resume.last, "Smith");
  }
}

// Left to choose its parts, the look is made on one a processor the door
// may use, and not at all on fewer than three: there it would take longer
// than the scan alone.
TEST(UserDatabaseScan, TheLookAheadIsNotMadeOnFewerThanThreeProcessors) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  if (CPU_COUNT(&saved) < 3) GTEST_SKIP() << "fewer than three processors here";
  test::temp_dir dir;
  const std::string path = dir.file("USERINFO.DAT");
  std::string text = crlf(userdb_header_lines());
  for (int i = 0; text.size() < 100000; ++i) text += "Filler" + std::to_string(i) + "\r\nName\r\n71\r\n61\r\n";
  text += "John\r\nSmith\r\n5\r\n6\r\n";
  dir.write("USERINFO.DAT", text);
  const scan_query caller{voice, data, "John Smith", "Y", "Y"};
  const std::string upper_name = upper_case(caller.full_name);
  const search_plan plan = make_search_plan(caller, upper_name, scan_search::automatic);
  if (!plan.find_chunk) GTEST_SKIP() << "no vector way on this processor: no look ahead";
  for (const int processors : {1, 2, 3}) {
    SCOPED_TRACE(std::to_string(processors) + " processors");
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu)
      if (CPU_ISSET(cpu, &saved)) {
        CPU_SET(cpu, &some);
        ++taken;
      }
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    dos_text_reader reader(path);
    for (int i = 0; i < 4; ++i) reader.read_line();
    scan_resume resume;
    const bool looked = look_ahead_in_parallel(reader, reader.next_line_offset(), plan, 4096, 0, resume);
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(looked, processors >= 3);
  }
}

// Another process cuts the file short while the scan has it mapped: the
// scan does not die of it, nor decide from the zeros it read in its place,
// but scans the file again as it now is, from where it began.
TEST(UserDatabaseScan, AFileCutShortUnderTheScanIsScannedAgainAsItIs) {
  test::temp_dir dir;
  const std::string path = dir.file("USERINFO.DAT");
  std::string text = crlf(userdb_header_lines());
  for (int i = 0; text.size() < 12000; ++i) text += "Filler" + std::to_string(i) + "\r\nName\r\n71" + std::to_string(i) + "\r\n61\r\n";
  text += "John\r\nSmith\r\n5\r\n6\r\n";
  const scan_query caller{voice, data, "John Smith", "Y", "Y"};
  for (std::size_t cut_at : {std::size_t{5000}, std::size_t{9000}, std::size_t{12003}}) {
    for (scan_search search : every_search) {
      if (!scan_search_available(search)) continue;
      for (const bool looked_ahead : {false, true}) {
        dir.write("USERINFO.DAT", text);
        dos_text_reader reader(path);
        reader.read_in_place(4 * 4096);
        ASSERT_FALSE(reader.at_end());  // the window is mapped
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut_at)), 0);
        scan_method method{search};
        if (looked_ahead) {
          method.look_ahead_from = 0;
          method.look_ahead_block = 64;
          method.look_ahead_jobs = 3;
        }
        const scan_result got = scan_user_database(reader, caller, method);
        const scan_result expected = plain_scan(read_dos_lines(path), caller);
        SCOPED_TRACE("cut at " + std::to_string(cut_at) + ", search " + search_name(search) +
                     (looked_ahead ? ", after the look ahead" : ""));
        EXPECT_EQ(got.end, expected.end);
        EXPECT_EQ(got.record_name, expected.record_name);
      }
    }
  }
}

}  // namespace
}  // namespace vel
