// Fuzz target: the USERINFO.DAT scan. Up to the first byte 0 the input
// gives the query (voice, data, full name, one line each; a fourth line's
// first byte sets the two switches); the rest is the database file.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "app/verdict/userdb.h"
#include "fuzz/fuzz_support.h"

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

  vel::fuzz::write_bytes(vel::userdb_file, reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  vel::scan_result result = vel::scan_user_database(vel::fuzz::scratch_dir() + "/" + vel::userdb_file, query);
  if (result.duplicate_kind < 0 || result.duplicate_kind > 4) __builtin_trap();
  if (result.end != vel::scan_end::matched && result.duplicate_kind != 0) __builtin_trap();
  if (result.record_name.size() > file.size() + 1 || result.last_name.size() > file.size()) __builtin_trap();
  return 0;
}
