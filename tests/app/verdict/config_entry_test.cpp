// The configuration dialogue entered by itself from the phone-number step,
// when AREACODE.DAT has gone during a check run: at the console it runs as
// a subroutine and the run goes on; a caller on a line is refused.
#include <gtest/gtest.h>

#include "app/frame/frame_fixture.h"
#include "app/verdict/phone.h"

namespace vel {
namespace {

TEST(AreaCodesGoneMidRun, ACallerOnALineIsRefusedAndNothingIsWritten) {
  test::in_node_dir node;
  test::program_rig r;
  bool ended = false;
  try {
    remove_area_code(r.p, "0398765432");
  } catch (const door_ended&) {
    ended = true;
  }
  EXPECT_TRUE(ended);
  EXPECT_NE(r.rig.received().find("This door is not set up yet - please tell the Sysop.\r\n"), std::string::npos);
  EXPECT_EQ(r.p.sysop_texts, std::vector<std::string>{node.dir.file("AREACODE.DAT") +
                                                       " is missing: the door is not set up (run VELMODE CONFIG on the "
                                                       "console)"});
  EXPECT_EQ(r.rig.door.outcome, exit_status::setup_error);
  for (const char* name : {"AREACODE.DAT", "VELMORAN.CFG", "LAMERS.CTL", "USERINFO.DAT"})
    EXPECT_FALSE(node.dir.exists(name)) << name;
}

TEST(AreaCodesGoneMidRun, AtTheConsoleTheDialogueRunsAndTheRunGoesOn) {
  test::in_node_dir node;
  test::door_rig rig(1, true);
  program p(rig.door);
  set_settings_from_lines(p.cfg, test::default_settings_lines());
  p.loaded_settings_lines = test::default_settings_lines();
  for (int i = 0; i < 21; ++i) rig.door.console.keys.push_back("\r");
  EXPECT_EQ(remove_area_code(p, "0398765432"), "98765432");
  EXPECT_EQ(node.dir.read("VELMORAN.CFG"), test::crlf(test::default_settings_lines())) << "Enter kept every setting";
  EXPECT_TRUE(node.dir.exists("AREACODE.DAT"));
  EXPECT_EQ(p.door.outcome, exit_status::screened);
}

}  // namespace
}  // namespace vel
