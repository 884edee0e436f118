// The date and time texts of the log, the reports and the messages.
#include <gtest/gtest.h>

#include "app/frame/day_and_time.h"

namespace vel {
namespace {

TEST(DayAndTime, DateIsDayMonthYear) {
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
    EXPECT_EQ(date_text(now), r.text);
  }
}

TEST(DayAndTime, TimeOfDayIsTwoDigitsEach) {
  std::tm t{};
  t.tm_hour = 9;
  t.tm_min = 7;
  t.tm_sec = 3;
  EXPECT_EQ(time_of_day_text(t), "09:07:03");
  t.tm_hour = 23;
  EXPECT_EQ(time_of_day_text(t), "23:07:03");
}

}  // namespace
}  // namespace vel
