// Fuzz target: VELMORAN.CFG and COLOURS.CFG. The input is split at its
// first byte 0 into the two files.
#include <cstdint>
#include <cstring>

#include "app/frame/settings.h"
#include "door/dos_text.h"
#include "door/regular_files.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // memchr may not be given a null pointer, not even for no bytes.
  const auto* split = size ? static_cast<const std::uint8_t*>(std::memchr(data, 0, size)) : nullptr;
  std::size_t first = split ? static_cast<std::size_t>(split - data) : size;
  vel::fuzz::write_bytes("VELMORAN.CFG", data, first);
  if (split) vel::fuzz::write_bytes("COLOURS.CFG", split + 1, size - first - 1);
  else vel::delete_file(vel::fuzz::scratch_dir() + "/COLOURS.CFG");
  vel::settings values;
  if (vel::load_settings(values) == vel::settings_load_result::loaded) {
    (void)vel::leading_number_rounded(values.exit_delay);
    (void)vel::leading_number_rounded(values.max_password_attempts);
    (void)vel::parse_int(values.min_phone_length);
  }
  return 0;
}
