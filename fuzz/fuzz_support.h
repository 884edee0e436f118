// Shared by the fuzz targets: one scratch directory per process, entered
// once, for targets whose parsers read files by their fixed names.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "door/text_file.h"

namespace vel::fuzz {

inline const std::string& scratch_dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/velmoran-fuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    std::string path = made ? made : "/tmp";
    if (::chdir(path.c_str()) != 0) std::abort();
    return path;
  }();
  return dir;
}

inline void write_bytes(const std::string& name, const std::uint8_t* data, std::size_t size) {
  write_file(scratch_dir() + "/" + name, std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace vel::fuzz
