// The lamer manager's key waits keep the call supervised: the sysop's Alt
// keys act while the title screen or a "press any key" pause waits.
#include <gtest/gtest.h>

#include "app/frame/frame_fixture.h"
#include "app/lamers/lamer_manager.h"

namespace vel {
namespace {

TEST(LamerWaits, SysopKeyActsAtTheTitleScreenWithoutAnyOtherKey) {
  test::in_node_dir node;
  node.dir.write("TITLE.ANS", test::crlf({"TITLE"}));
  test::program_rig r;
  r.rig.on_wait = [](test::door_rig& rig) {
    if (rig.idle_waits == 3) rig.door.console.sysop_keys.push_back(-45);  // Alt-X
  };
  EXPECT_TRUE(r.ends_door([&] { lamer_manager(r.p); }));
  EXPECT_LT(r.rig.idle_waits, 10);
}

}  // namespace
}  // namespace vel
