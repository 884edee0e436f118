// VELMORAN, the door: reads its drop file, starts the door layer and runs
// the mode that VELMODE handed it.
#include <cstdio>
#include <string>

#include "door/drop_file.h"

int main(int argc, char** argv) {
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  auto outcome = vel::read_drop_file(command_line);
  if (outcome.result != vel::drop_file_result::read) {
    std::printf("\n%s\n", outcome.message.c_str());
    return 0;
  }
  return 0;
}
