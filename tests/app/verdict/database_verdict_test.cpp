// The judgement of where the USERINFO.DAT scan ended: the caller's own
// record, his family's where the sysop allows it, a duplicate, a new user,
// a damaged file.
#include <gtest/gtest.h>

#include "app/verdict/verdict.h"

namespace vel {
namespace {

TEST(DatabaseVerdict, TheRecordMatchedIsTheCallersOwnOnlyByHisExactNameOrAnAllowedSurname) {
  using enum database_verdict;
  struct row {
    const char* what;
    scan_result scan;
    const char* allow_same_surname;
    database_verdict expected;
  };
  const auto matched = [](const char* record_name, const char* last_name) {
    return scan_result{scan_end::matched, duplicate_match::same_voice, record_name, last_name};
  };
  const row rows[] = {
      {"no record matched", {scan_end::new_user, duplicate_match::name_only, "Bob Brown", ""}, "Y", new_user},
      {"the file ends inside a record", {scan_end::damaged, duplicate_match::name_only, "", ""}, "Y", damaged},
      {"his own record", matched("John Smith", "Smith"), "N", same_caller},
      {"his name in other letter case", matched("JOHN smith", "smith"), "N", duplicate},
      {"someone else's", matched("Bob Brown", "Brown"), "Y", duplicate},
      {"his family's, allowed", matched("Mary SMITH", "SMITH"), "Y", same_caller},
      {"his family's, not allowed", matched("Mary Smith", "Smith"), "N", duplicate},
      {"only Y allows it", matched("Mary Smith", "Smith"), "y", duplicate},
      {"a surname of other letters", matched("Mary Smyth", "Smyth"), "Y", duplicate},
  };
  for (const row& r : rows)
    EXPECT_EQ(judge_scan(r.scan, "John Smith", "Smith", r.allow_same_surname), r.expected) << r.what;
}

}  // namespace
}  // namespace vel
