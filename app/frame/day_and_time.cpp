// The date and time texts.
#include "app/frame/day_and_time.h"

#include <cstdio>

namespace vel {

std::string date_text(const std::tm& now) {
  char text[32];
  // tm_mon counts from 0 and tm_year from 1900, so a tm_mon of 6 with a tm_year of 95 prints as 07
  // and 1995.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", now.tm_mday, now.tm_mon + 1, now.tm_year + 1900);
  return text;
}

std::string time_of_day_text(const std::tm& now) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", now.tm_hour % 100, now.tm_min % 100, now.tm_sec % 100);
  return text;
}

}  // namespace vel
