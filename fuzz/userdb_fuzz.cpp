// Fuzz target: the USERINFO.DAT scan. Up to the first byte 0 the input
// gives the query (voice, data, full name, one line each; a fourth line's
// first byte sets the two switches, its third the way the bytes are
// searched and read); the rest is the database file. The scan, which searches its
// blocks for the caller's numbers and name and reads only the records
// around a hit, must agree with a plain one over the file's lines.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/verdict/userdb.h"
#include "door/dos_text.h"
#include "door/text_file.h"
#include "fuzz/fuzz_support.h"

namespace {

// The same scan, record by record over the whole list of lines.
vel::scan_result plain_scan(const std::vector<std::string>& lines, const vel::scan_query& q) {
  using vel::duplicate_match;
  const bool data_on = q.data_switch == "Y";
  const bool voice_on = q.voice_switch == "Y";
  vel::scan_result result;
  std::size_t i = 0;
  for (; i + 4 <= lines.size(); i += 4) {
    const std::string& first = lines[i];
    const std::string& last = lines[i + 1];
    const std::string& line3 = lines[i + 2];
    const std::string& line4 = lines[i + 3];
    std::optional<duplicate_match> kind;
    if (data_on && line4 == q.data) kind = duplicate_match::same_data;
    else if (data_on && line4 == q.voice) kind = duplicate_match::voice_as_data;
    else if (voice_on && line3 == q.data) kind = duplicate_match::data_as_voice;
    else if (voice_on && line3 == q.voice) kind = duplicate_match::same_voice;
    else if (vel::upper_case(vel::record_name(first, last)) == vel::upper_case(q.full_name)) kind = duplicate_match::name_only;
    if (kind) return {vel::scan_end::matched, *kind, vel::record_name(first, last), last};
    result.record_name = vel::record_name(first, last);
  }
  if (i < lines.size()) return {vel::scan_end::damaged, duplicate_match::name_only, "", ""};
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const auto* split = static_cast<const char*>(size ? std::memchr(bytes, 0, size) : nullptr);
  std::string_view head(bytes, split ? static_cast<std::size_t>(split - bytes) : 0);
  std::string_view file = split ? std::string_view(split + 1, size - head.size() - 1) : std::string_view(bytes, size);

  std::string fields[4];
  for (int i = 0; i < 4 && !head.empty(); ++i) {
    std::size_t end = head.find('\n');
    fields[i] = std::string(head.substr(0, end));
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
  }
  vel::scan_query query;
  query.voice = fields[0].empty() ? "0355551234" : fields[0];
  query.data = fields[1].empty() ? "0355559876" : fields[1];
  query.full_name = fields[2].empty() ? "JOHN SMITH" : fields[2];
  const unsigned switches = fields[3].empty() ? 3u : static_cast<unsigned char>(fields[3][0]);
  query.voice_switch = (switches & 1) ? "Y" : "N";
  query.data_switch = (switches & 2) ? "Y" : "N";

  // A second byte on the fourth line repeats the file's text up to 255
  // times more, so that small inputs give files whose records straddle the
  // reader's 256 KB blocks.
  std::string text(file);
  const std::size_t repeats = fields[3].size() > 1 ? static_cast<unsigned char>(fields[3][1]) : 0;
  if (!file.empty())
    while (text.size() < file.size() * (repeats + 1) && text.size() < (1u << 20)) text += file;
  file = text;
  vel::fuzz::write_bytes(vel::userdb_file, reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  const std::string path = vel::fuzz::scratch_dir() + "/" + vel::userdb_file;
  const vel::scan_search searches[] = {vel::scan_search::automatic, vel::scan_search::avx512,
                                       vel::scan_search::avx2,      vel::scan_search::sse2,
                                       vel::scan_search::plain,     vel::scan_search::line_by_line};
  // The third byte also chooses reading in place (in windows of 4 KiB, so
  // that small inputs straddle them) or by read(), and in place whether the
  // file is first looked through in parts (one to four, of blocks of 64
  // bytes to 256) whatever its size.
  const unsigned way = fields[3].size() > 2 ? static_cast<unsigned char>(fields[3][2]) : 0;
  vel::scan_method method{searches[way % 6], (way / 6) % 2 == 0, 4096};
  if (method.in_place && (way / 12) % 2 == 1) {
    method.look_ahead_from = 0;
    method.look_ahead_jobs = 1 + (way / 24) % 4;
    method.look_ahead_block = 64u << (way / 96);
  }
  vel::dos_text_reader reader(path);
  vel::scan_result result = vel::scan_user_database(reader, query, method);
  const vel::scan_result expected = plain_scan(vel::read_dos_lines(path), query);
  if (result.end != expected.end || result.duplicate_kind != expected.duplicate_kind ||
      result.record_name != expected.record_name || result.last_name != expected.last_name)
    __builtin_trap();
  if (result.end != vel::scan_end::matched && result.duplicate_kind != vel::duplicate_match::name_only) __builtin_trap();
  if (result.record_name.size() > file.size() + 1 || result.last_name.size() > file.size()) __builtin_trap();
  return 0;
}
