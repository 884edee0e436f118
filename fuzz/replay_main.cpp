// Runs a fuzz target over every file of its corpus directory (or the files
// named), so the corpus is a regression test in every build.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// As libFuzzer does, an empty input comes as a valid pointer and size 0,
// never as a null pointer.
void run_bytes(const std::vector<char>& bytes) {
  static const std::uint8_t no_bytes[1] = {0};
  const auto* data = bytes.empty() ? no_bytes : reinterpret_cast<const std::uint8_t*>(bytes.data());
  LLVMFuzzerTestOneInput(data, bytes.size());
}

int run_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  run_bytes(bytes);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 0;
  for (int i = 1; i < argc; ++i) {
    struct stat st {};
    if (::stat(argv[i], &st) != 0) {
      std::fprintf(stderr, "no such corpus: %s\n", argv[i]);
      return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
      runs += run_file(argv[i]);
      continue;
    }
    DIR* dir = ::opendir(argv[i]);
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      runs += run_file(std::string(argv[i]) + "/" + name);
    }
    ::closedir(dir);
  }
  // An empty input always runs too.
  run_bytes({});
  std::printf("%d inputs replayed\n", runs + 1);
  return 0;
}
