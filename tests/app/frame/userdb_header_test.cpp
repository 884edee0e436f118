// The name a record and a caller go by, and the header's name that no
// caller may go by.
#include <gtest/gtest.h>

#include "app/frame/userdb_header.h"

namespace vel {
namespace {

TEST(UserdbHeader, RecordNameAndTheHeaderName) {
  struct row {
    const char* first;
    const char* last;
    const char* full;
  };
  const row rows[] = {
      {"John", "Smith", "John Smith"},
      {"John", "", "John"},
      {"John", " ", "John"},
      {"John", "  ", "John   "},  // only a single blank counts as none
      {"", "Smith", " Smith"},
  };
  for (const row& r : rows) EXPECT_EQ(record_name(r.first, r.last), r.full) << r.first << "|" << r.last;

  for (const char* name : {"USERINFO.DAT FILE 00000", "usERinfo.dat file 00000", "  userinfo.dat FILE 00000  "})
    EXPECT_TRUE(is_database_header_name(name)) << name;
  for (const char* name : {"USERINFO.DAT FILE 0000", "USERINFO.DAT  FILE 00000", "USERINFO.DAT"})
    EXPECT_FALSE(is_database_header_name(name)) << name;
}

}  // namespace
}  // namespace vel
