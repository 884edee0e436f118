// Fuzz target: the DOS text reader under every list, settings and data
// file (line ends, ^Z, long lines).
#include <cstdint>

#include "door/text_file.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vel::fuzz::write_bytes("LIST.CTL", data, size);
  vel::dos_text_reader reader(vel::fuzz::scratch_dir() + "/LIST.CTL");
  std::size_t total = 0;
  while (!reader.at_end()) {
    auto line = reader.read_line_view();
    if (line.size() > vel::dos_text_reader::max_line_length) __builtin_trap();
    total += line.size();
  }
  if (total > size) __builtin_trap();
  return 0;
}
