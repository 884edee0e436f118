// Drop files: detection of the kind from the file name and the reading of
// each kind's layout into the caller record (DORINFOx.DEF, DOOR.SYS,
// INFO.BBS, CALLINFO.BBS, SF*.DAT, CHAIN.TXT, PCBOARD.SYS, DOOR32.SYS).
#include "door/drop_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "door/dos_text.h"
#include "door/file_facts.h"
#include "door/regular_files.h"
#include "door/text_file.h"

namespace vel {
namespace {

// A drop file path becomes a caller record here. read_drop_file picks the kind from the
// upper-cased path, then either reads a fixed binary record or collects the number of text lines
// that text_kinds demands and passes them to that kind's reader. A reader runs only once its whole
// input is there, so it indexes lines without checks. The fields stay text, and door_init later
// parses them. Failures come back as a result code with one message for the caller and one for the
// sysop.
bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string last_character(const std::string& line) { return line.empty() ? std::string() : line.substr(line.size() - 1); }

// The position counts from 1 and must not be 0, which would wrap in the subtraction. A line that
// is too short gives an empty text.
std::string character_at(const std::string& line, std::size_t position) {
  return line.size() >= position ? line.substr(position - 1, 1) : std::string();
}

std::string without_trailing_blanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

caller_record local_defaults() {
  caller_record r;
  r.drop_file_name = "No file Name";
  r.type = bbs_type::none;
  r.user_name = "Unknown";
  r.location = "Nowhere";
  r.baud_text = "0 BAUD,N,8,1";
  r.com_port = "0";
  r.graphics = "2";
  r.time_left = "180";
  r.access_level = "32768";
  r.node = "0";
  r.alias = "Unknown";
  return r;
}

// Line n (1-based) of the lines read.
struct numbered {
  // Only a reference is held, so the vector must outlive this view; the index is unchecked and
  // must be between 1 and the number of lines.
  const std::vector<std::string>& lines;
  const std::string& operator[](std::size_t n) const { return lines[n - 1]; }
};

void read_dorinfo(const numbered& l, caller_record& r) {
  r.com_port = last_character(l[4]);
  r.baud_text = l[5];
  r.user_name = l[7] + " " + l[8];
  r.graphics = l[10];
  r.access_level = l[11];
  r.time_left = l[12];
}

void read_door_sys(const numbered& l, caller_record& r) {
  // The port digit is the fourth character, so "COM1:" gives "1".
  r.com_port = character_at(l[1], 4);
  r.baud_text = l[2] + " Baud";
  r.node = l[4];
  r.user_name = l[10];
  r.access_level = l[15];
  r.time_left = l[19];
  // An empty graphics text parses as 0, which means ASCII, yet emulation_tag returns nothing for
  // it, so the banner keeps its own characters; "0" would write the ASCII tag.
  r.graphics = (l[20] == "GR" || l[20] == "RIP") ? "1" : "";
  r.alias = l[36];
}

void read_info_bbs(const numbered& l, caller_record& r) {
  r.user_name = l[1];
  r.baud_text = l[2];
  r.com_port = l[3];
  r.access_level = l[4];
  // This must follow the port assignment above: a local session overrides whatever port the file
  // names.
  if (l[5] == "TRUE") r.com_port = "0";
  r.time_left = l[7];
  r.graphics = l[8] == "TRUE" ? "1" : "";
}

void read_callinfo(const numbered& l, caller_record& r) {
  r.user_name = l[1];
  // Passing through a number normalises the text, so " 3" still matches. The codes do not ascend
  // with speed: 3 is 9600 and 4 is 2400. Any other number is kept as the speed itself.
  std::string speed = int_text(leading_number_rounded(l[2]));
  if (speed == "1") r.baud_text = "300 Baud";
  else if (speed == "2") r.baud_text = "1200 Baud";
  else if (speed == "3") r.baud_text = "9600 Baud";
  else if (speed == "4") r.baud_text = "2400 Baud";
  else r.baud_text = speed;
  r.time_left = l[5];
  // The test is inverted compared with the other kinds: everything except "MONO" gets ANSI.
  r.graphics = l[6] == "MONO" ? "" : "1";
  r.com_port = last_character(l[29]);
  if (l[28] == "LOCAL") r.com_port = "0";
}

void read_sf_dat(const numbered& l, caller_record& r) {
  r.user_name = l[2];
  r.baud_text = l[5] + " Baud";
  r.com_port = l[6];
  r.time_left = l[7];
  r.graphics = l[10] == "TRUE" ? "1" : "";
}

void read_chain_txt(const numbered& l, caller_record& r) {
  r.user_name = l[3];
  r.access_level = l[11];
  r.graphics = l[14];
  // This kind gives seconds, and the division drops the remainder: 3659 becomes " 60". The leading
  // blank is harmless to parse_int, which skips it.
  long long minutes = static_cast<long long>(leading_number_rounded(l[16])) / 60;
  r.time_left = minutes >= 0 ? " " + int_text(minutes) : int_text(minutes);
  r.baud_text = l[20];
  r.com_port = l[21];
}

// DOOR32.SYS's emulation line.
enum class door32_emulation : std::int32_t { ascii = 0, ansi = 1, avatar = 2, rip = 3, max_graphics = 4 };

// The caller record's graphics text for it: RIP and MaxGraphics terminals,
// and any other number, take ANSI.
std::string graphics_of(door32_emulation emulation) {
  // The enum has a fixed 32-bit underlying type, so casting any parsed number to it is defined,
  // and unlisted values land in the default.
  switch (emulation) {
    case door32_emulation::ascii: return "0";
    case door32_emulation::avatar: return "2";
    default: return "1";
  }
}

// DOOR32.SYS: comm type, handle, baud, BBS, record number, real name,
// alias, security, minutes left, emulation, node.
void read_door32(const numbered& l, caller_record& r) {
  int comm_type = parse_int(l[1]);
  int handle = parse_int(l[2]);
  r.baud_text = l[3] + " Baud";
  r.user_name = l[6];
  r.alias = l[7];
  r.access_level = l[8];
  // Some packages write seconds here; no caller has more than a day left.
  std::int32_t minutes = leading_number_rounded(l[9]);
  // A value of 7200 is taken as seconds and becomes 120, while 1440 itself is still minutes.
  if (minutes > 1440) minutes /= 60;
  r.time_left = int_text(minutes);
  r.graphics = graphics_of(static_cast<door32_emulation>(parse_int(l[10])));
  r.node = l[11];
  // With line_spec left empty, choose_line falls through to com port 0 and so to local mode,
  // unless the environment names a line.
  if (comm_type == 0) {
    r.com_port = "0";
    return;
  }
  // The port only marks the caller as remote here; choose_line prefers line_spec, which is set in
  // both branches below. Handle 5 gives "telnet:5" for comm type 2 and "fd:5" for other nonzero
  // types.
  r.com_port = "1";
  if (handle <= 0) r.line_spec = "stdio";
  else r.line_spec = (comm_type == 2 ? "telnet:" : "fd:") + int_text(handle);
}

constexpr std::size_t pcboard_record_size = 127;
// No drop file comes near this: a bigger one is read no further, so that a
// huge file cannot keep the door reading.
constexpr std::uint64_t drop_file_byte_limit = 1 << 20;

bool read_pcboard(const std::string& path, caller_record& r) {
  // Refused unopened when not a regular file; read 127 bytes at most.
  unique_fd fd = open_regular_file(path, O_RDONLY);
  if (!fd) return false;
  unsigned char record[pcboard_record_size];
  std::size_t got = 0;
  // One read may return fewer bytes than asked, so the loop continues until the record is full,
  // retrying after a signal and stopping at end of file or an error.
  while (got < pcboard_record_size) {
    ssize_t n = ::read(fd.get(), record + got, pcboard_record_size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < pcboard_record_size) return false;
  // Field bounds count from 1 and include both ends: field(19, 23) copies record[18] to
  // record[22]. Direct record[] indexes count from 0.
  auto field = [&](std::size_t from, std::size_t to) {
    return std::string(reinterpret_cast<const char*>(record) + from - 1, to - from + 1);
  };
  r.graphics = record[11] == 'Y' ? "1" : "";
  r.baud_text = without_trailing_blanks(field(19, 23));
  r.user_name = without_trailing_blanks(field(85, 109));
  // The minutes are a signed 16-bit number, low byte first: bytes 44 and 1 give 300, and two bytes
  // of 255 give -1.
  auto minutes = static_cast<std::int16_t>(static_cast<std::uint16_t>(record[109] | (record[110] << 8)));
  r.time_left = int_text(minutes);
  r.com_port = field(126, 126);
  return true;
}

struct text_kind {
  bbs_type type;
  std::size_t lines;
  void (*read)(const numbered&, caller_record&);
};

// Each line count must be at least the highest line its reader indexes, or the reader would run
// past the vector. PCBOARD.SYS has no entry because it is read as bytes.
constexpr text_kind text_kinds[] = {
    {bbs_type::dorinfo, 12, read_dorinfo},   {bbs_type::door_sys, 36, read_door_sys},
    {bbs_type::info_bbs, 9, read_info_bbs},  {bbs_type::callinfo, 29, read_callinfo},
    {bbs_type::sf_dat, 11, read_sf_dat},     {bbs_type::chain_txt, 32, read_chain_txt},
    {bbs_type::door32, 11, read_door32},
};

// Why the drop file named by path (as the sysop gave it) cannot be taken.
std::string not_recognised_reason(const std::string& path, const file_facts& found) {
  if (!found.exists) return "cannot read the drop file " + path + ": " + found.missing_reason;
  if (found.directory) return "cannot read the drop file " + path + ": " + std::strerror(EISDIR);
  if (!found.regular) return "cannot read the drop file " + path + ": not a regular file";
  return "the drop file " + path +
         " is of no kind the door knows by its name (DORINFOx.DEF, DOOR.SYS, INFO.BBS, CALLINFO.BBS, SF*.DAT, "
         "CHAIN.TXT, PCBOARD.SYS, DOOR32.SYS)";
}

}  // namespace

// Matching is case-sensitive, so the name must arrive in upper case. The last match wins, which
// makes the order matter: "CALLINFO.BBS" also ends in "INFO.BBS" and is corrected by the later
// CALLINF test.
bbs_type detect_bbs_type(const std::string& name) {
  bbs_type type = bbs_type::none;
  if (contains(name, "DORINFO")) type = bbs_type::dorinfo;
  if (contains(name, "DOOR.SYS")) type = bbs_type::door_sys;
  if (name.size() >= 8 && name.compare(name.size() - 8, 8, "INFO.BBS") == 0) type = bbs_type::info_bbs;
  if (contains(name, "CALLINF")) type = bbs_type::callinfo;
  if (contains(name, "SF") && contains(name, ".DAT")) type = bbs_type::sf_dat;
  if (contains(name, "CHAIN.TXT")) type = bbs_type::chain_txt;
  if (contains(name, "PCBOARD")) type = bbs_type::pcboard;
  if (contains(name, "DOOR32.SYS")) type = bbs_type::door32;
  return type;
}

drop_file_outcome read_drop_file(const std::string& command_line) {
  drop_file_outcome outcome;
  std::string path = trim_leading_spaces(command_line);
  if (path.empty()) {
    outcome.record = local_defaults();
    capitalise_name(outcome.record.user_name);
    return outcome;
  }
  caller_record& r = outcome.record;
  // Only the copy used for detection and messages is upper-cased; the lookup below gets the path
  // as typed.
  r.drop_file_name = upper_case(path);
  std::string found = find_dos_file(path);
  const file_facts facts = look_at_path(found);
  r.type = facts.regular ? detect_bbs_type(r.drop_file_name) : bbs_type::none;
  if (r.type == bbs_type::none) {
    outcome.result = drop_file_result::not_recognised;
    outcome.message = "ERROR: " + r.drop_file_name + " not found or BBS type not recognized";
    outcome.sysop_message = not_recognised_reason(path, facts);
    return outcome;
  }

  bool whole = false;
  std::size_t wanted = pcboard_record_size;
  if (r.type == bbs_type::pcboard) {
    whole = read_pcboard(found, r);
  } else {
    for (const auto& kind : text_kinds) {
      if (kind.type != r.type) continue;
      std::vector<std::string> lines;
      wanted = kind.lines;
      whole = read_first_dos_lines(found, kind.lines, lines, read_options{.byte_limit = drop_file_byte_limit});
      // An incomplete file never reaches the reader, which keeps its line indexes in range.
      if (whole) kind.read(numbered{lines}, r);
    }
  }
  if (!whole) {
    // The name and the unit are both taken through r before the record is reset, because r refers
    // to that same record.
    const std::string drop_file_name = r.drop_file_name;
    const char* unit = r.type == bbs_type::pcboard ? " characters)" : " lines)";
    outcome.record = caller_record{};  // no partial record (r names it too)
    outcome.record.drop_file_name = drop_file_name;
    outcome.result = drop_file_result::too_short;
    outcome.message =
        "ERROR: " + drop_file_name + ": input past end of file (its kind reads " + std::to_string(wanted) + unit;
    outcome.sysop_message = outcome.message;
    return outcome;
  }
  capitalise_name(r.user_name);
  return outcome;
}

// The argument is changed in place and also returned as a copy. Everything is lowered first, then
// the first letter and each letter after a separator is raised: "JOHN O'NEIL-SMITH" becomes "John
// O'Neil-Smith".
std::string capitalise_name(std::string& name) {
  if (name.empty()) return name;
  name = lower_case(name);
  auto raise = [](char& c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  };
  raise(name[0]);
  // Stopping one short of the end keeps name[i + 1] valid when the name ends in a separator.
  for (std::size_t i = 0; i + 1 < name.size(); ++i) {
    char c = name[i];
    if (c == '\'' || c == ' ' || c == '-' || c == '.') raise(name[i + 1]);
  }
  return name;
}

// Taking the name by value leaves the caller's string unchanged.
std::string capitalised(std::string name) { return capitalise_name(name); }

}  // namespace vel
