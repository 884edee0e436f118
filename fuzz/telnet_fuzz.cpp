// Fuzz target: the telnet filter of the caller's line, fed in two pieces
// so that sequences split across reads are covered.
#include <cstdint>
#include <string>

#include "door/posix/telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t cut = data[0] % size;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  vel::telnet_filter filter;
  std::string out, replies;
  vel::telnet_receive(filter, bytes.substr(0, cut), out, replies);
  vel::telnet_receive(filter, bytes.substr(cut < bytes.size() ? cut : bytes.size()), out, replies);
  if (out.size() > bytes.size()) __builtin_trap();
  return 0;
}
