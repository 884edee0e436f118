// Start-up's program-wide values: the node stem.
#include <gtest/gtest.h>

#include "app/start/startup.h"

namespace vel {
namespace {

// Holds make_node_stem to text rather than numbers: "0" is local while "00" pads to VEL00000, " 7"
// keeps its blank, and six characters give an empty stem.
TEST(NodeStem, PaddedToFiveOrLocal) {
  struct row {
    const char* node;
    const char* stem;
  };
  const row rows[] = {{"0", "VELLOCAL"},   {"", "VELLOCAL"},   {"LOCAL", "VELLOCAL"}, {"3", "VEL00003"},
                      {"12", "VEL00012"},  {"123", "VEL00123"}, {"12345", "VEL12345"}, {"123456", ""},
                      {"00", "VEL00000"}, {" 7", "VEL000 7"}};
  for (const row& r : rows) EXPECT_EQ(make_node_stem(r.node), r.stem) << '"' << r.node << '"';
}

}  // namespace
}  // namespace vel
