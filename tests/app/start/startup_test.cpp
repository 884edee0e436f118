// Start-up's program-wide values: the node stem and today's date text.
#include <gtest/gtest.h>

#include "app/start/startup.h"

namespace vel {
namespace {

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

TEST(TodayText, DayMonthYear) {
  struct row {
    int day, month, year;
    const char* text;
  };
  const row rows[] = {{5, 3, 2024, "05-03-2024"}, {21, 12, 1997, "21-12-1997"}, {31, 1, 2000, "31-01-2000"}};
  for (const row& r : rows) {
    std::tm now{};
    now.tm_mday = r.day;
    now.tm_mon = r.month - 1;
    now.tm_year = r.year - 1900;
    EXPECT_EQ(make_today_text(now), r.text);
  }
}

}  // namespace
}  // namespace vel
