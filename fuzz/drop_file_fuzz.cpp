// Fuzz target: every drop-file kind. The first byte chooses the file name
// (and so the kind); the rest is the file.
#include <cstdint>

#include "door/drop_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const names[] = {"DORINFO1.DEF", "DOOR.SYS",    "EXITINFO.BBS", "CALLINFO.BBS",
                                      "SFDOORS.DAT",  "CHAIN.TXT",   "PCBOARD.SYS",  "door32.sys"};
  if (size == 0) return 0;
  const char* name = names[data[0] % 8];
  vel::fuzz::write_bytes(name, data + 1, size - 1);
  auto outcome = vel::read_drop_file(vel::fuzz::scratch_dir() + "/" + name);
  if (outcome.result == vel::drop_file_result::read) {
    std::string user = outcome.record.user_name;
    vel::capitalise_name(user);
  }
  return 0;
}
