// Shared by the fuzz targets: one scratch directory per process, entered
// once, for targets whose parsers read files by their fixed names, and
// removed with everything in it when the process ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "door/text_file.h"
#include "door/whole_file.h"

namespace vel::fuzz {

inline std::string& scratch_path() {
  static std::string path;
  return path;
}

inline void remove_scratch_dir() {
  if (scratch_path().empty()) return;
  std::error_code ignored;
  std::filesystem::current_path("/", ignored);
  std::filesystem::remove_all(scratch_path(), ignored);
}

inline const std::string& scratch_dir() {
  static const std::string& dir = [] () -> const std::string& {
    char pattern[] = "/tmp/velmoran-fuzz-XXXXXX";
    if (!::mkdtemp(pattern) || ::chdir(pattern) != 0) std::abort();
    scratch_path() = pattern;
    std::atexit(remove_scratch_dir);
    return scratch_path();
  }();
  return dir;
}

inline void write_bytes(const std::string& name, const std::uint8_t* data, std::size_t size) {
  write_file(scratch_dir() + "/" + name, std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace vel::fuzz
