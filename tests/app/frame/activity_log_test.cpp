// The activity log's file: header only for a new log, two separator lines
// at every opening, one CR LF line per entry, nothing while logging is off.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/frame/activity_log.h"
#include "support/test_support.h"

namespace vel {
namespace {

struct log_fixture {
  test::temp_dir dir;
  door_state door;
  program p{door};
  std::tm now{};

  log_fixture() {
    now.tm_year = 124;
    now.tm_mon = 2;
    now.tm_mday = 5;
    now.tm_hour = 9;
    now.tm_min = 7;
    now.tm_sec = 3;
    door.clock.wall = [this] { return now; };
    p.values.today_text = "05-03-2024";
    p.values.node_stem = "VEL00003";
    p.cfg.log_file = dir.file("VELMORAN.LOG");
  }
  ~log_fixture() { close_activity_log(p); }
};

const std::string separators = std::string(76, '-') + "\r\n" + std::string(76, '-') + "\r\n";

TEST(ActivityLogFile, NewLogThenReopened) {
  log_fixture f;
  write_log_entry(f.p, "before the log is open");  // logging is still off
  open_activity_log(f.p);
  write_log_entry(f.p, "Velmoran Executed. (Version 2.72/Professional)");
  f.now.tm_hour = 0;  // past midnight: the date stays the start-up date
  f.now.tm_min = 0;
  f.now.tm_sec = 1;
  write_log_entry(f.p, "Processing User (Full Name): John Smith");
  close_activity_log(f.p);
  write_log_entry(f.p, "while closed");
  open_activity_log(f.p);
  write_log_entry(f.p, "again");
  EXPECT_EQ(f.dir.read("VELMORAN.LOG"),
            "Velmoran Version 2.72/Professional Log File. Created: 09:07:03 05-03-2024\r\n" + separators +
                "05-03-2024 09:07:03 VEL00003 Velmoran Executed. (Version 2.72/Professional)\r\n"
                "05-03-2024 00:00:01 VEL00003 Processing User (Full Name): John Smith\r\n" +
                separators + "05-03-2024 00:00:01 VEL00003 again\r\n");
}

TEST(ActivityLogFile, ExistingLogsAreAppendedTo) {
  struct row {
    const char* existing_name;
    const char* existing;
    const char* expected_name;
    std::string expected;
  };
  const row rows[] = {
      // An empty log counts as new: it gets a header.
      {"VELMORAN.LOG", "", "VELMORAN.LOG",
       "Velmoran Version 2.72/Professional Log File. Created: 09:07:03 05-03-2024\r\n" + separators},
      {"VELMORAN.LOG", "old\r\n", "VELMORAN.LOG", "old\r\n" + separators},
      // A log last written by a DOS tool: the separators still start a line.
      {"VELMORAN.LOG", "old", "VELMORAN.LOG", "old\r\n" + separators},
      {"VELMORAN.LOG", "old\r\n\x1a", "VELMORAN.LOG", "old\r\n" + separators},
      // A log written under another letter case is the same log.
      {"velmoran.log", "old\r\n", "velmoran.log", "old\r\n" + separators},
  };
  for (const row& r : rows) {
    log_fixture f;
    f.dir.write(r.existing_name, r.existing);
    open_activity_log(f.p);
    close_activity_log(f.p);
    EXPECT_EQ(f.dir.read(r.expected_name), r.expected) << r.existing_name << " \"" << r.existing << "\"";
  }
}

// The log is held open for the run; another process that rotates it away
// meanwhile gets the next entries in the new file, not in the old one.
TEST(ActivityLogFile, ALogReplacedDuringTheRunIsFollowed) {
  log_fixture f;
  open_activity_log(f.p);
  ASSERT_EQ(::rename(f.dir.file("VELMORAN.LOG").c_str(), f.dir.file("VELMORAN.OLD").c_str()), 0);
  write_log_entry(f.p, "after the rotation");
  // A log the entry starts begins with its header, as every new log does.
  EXPECT_EQ(f.dir.read("VELMORAN.LOG"),
            "Velmoran Version 2.72/Professional Log File. Created: 09:07:03 05-03-2024\r\n"
            "05-03-2024 09:07:03 VEL00003 after the rotation\r\n");
  f.dir.write("VELMORAN.LOG", "new log\r\n");
  write_log_entry(f.p, "again");
  EXPECT_EQ(f.dir.read("VELMORAN.LOG"), "new log\r\n05-03-2024 09:07:03 VEL00003 again\r\n");
}

TEST(ActivityLogFile, UnusableLogIsARunTimeError) {
  log_fixture f;
  f.p.cfg.log_file = f.dir.file("missing/VELMORAN.LOG");
  EXPECT_THROW(open_activity_log(f.p), run_time_error);
  f.p.cfg.log_file = f.dir.path;  // a directory
  EXPECT_THROW(open_activity_log(f.p), run_time_error);
}

TEST(ActivityLog, EntryLineIsDateTimeStemAndText) {
  std::tm at{};
  at.tm_year = 124;
  at.tm_mon = 2;
  at.tm_mday = 5;
  at.tm_hour = 9;
  at.tm_min = 7;
  at.tm_sec = 3;
  EXPECT_EQ(log_entry_line("05-03-2024", at, "VEL00003", "text"), "05-03-2024 09:07:03 VEL00003 text");
  EXPECT_EQ(log_entry_line("05-03-2024", at, "VELLOCAL", "Incorrect Password: "),
            "05-03-2024 09:07:03 VELLOCAL Incorrect Password: ");
  at.tm_hour = 0;
  at.tm_min = 0;
  at.tm_sec = 0;
  // The header gives the time before the date.
  EXPECT_EQ(log_header_line("2.72/Professional", at, "05-03-2024"),
            "Velmoran Version 2.72/Professional Log File. Created: 00:00:00 05-03-2024");
  at.tm_hour = 23;
  at.tm_min = 59;
  at.tm_sec = 59;
  EXPECT_EQ(log_entry_line("05-03-2024", at, "VEL00001", "x"), "05-03-2024 23:59:59 VEL00001 x");
}

}  // namespace
}  // namespace vel
