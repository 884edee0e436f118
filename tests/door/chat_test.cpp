// Chat mode: the shared line, word wrap at the 80th character, who may end
// it, and the entry and exit texts.
#include <gtest/gtest.h>

#include "door_rig.h"

namespace vel::test {
namespace {

// For an ANSI caller: the clear his terminal takes (a form feed is a line
// feed to most).
const std::string chat_opening =
    "\x1b[2J\x1b[H\r\n\r\nSysop Chat Mode Entered...\r\n"
    "\r\nI'm the SysOp, I've come to have a chat...\r\n\r\n";
const std::string chat_closing = "\r\n\r\nSysop Chat Mode Ended.\r\n\r\n";

// Runs a chat in which the caller types `caller_keys`, then the sysop types
// `sysop_keys` (ESC last, to end it). Returns what the caller received.
std::string run_chat(door_rig& rig, const std::string& caller_keys, const std::string& sysop_keys) {
  int stage = 0;
  rig.on_wait = [&](door_rig& r) {
    // The loop waits only when both sides are quiet.
    if (stage == 0 && !caller_keys.empty()) r.send(caller_keys);
    if (stage == 1 || (stage == 0 && caller_keys.empty()))
      for (char k : sysop_keys) r.door.console.keys.push_back(std::string(1, k));
    ++stage;
  };
  chat_mode(rig.door);
  return rig.received();
}

TEST(Chat, LineOfEightyWithoutABlankStartsAfresh) {
  door_rig rig(1);
  const std::string typed = std::string(85, 'x');
  EXPECT_EQ(run_chat(rig, typed, "\x1b"), chat_opening + typed + chat_closing);
  EXPECT_FALSE(rig.door.in_chat);
  // The buffer was emptied at the 80th: 75 more characters still fit.
  door_rig again(1);
  const std::string longer = std::string(80, 'x') + "ab cd" + std::string(74, 'y') + "z";
  const std::string out = run_chat(again, longer, "\x1b");
  EXPECT_EQ(out.find("\b \b"), out.find(std::string(74, 'y')) + 74);
}

TEST(Chat, TheWordBeingTypedMovesToTheNextLine) {
  door_rig rig(1);
  std::string words;
  for (int i = 0; i < 15; ++i) words += "abcd ";
  words += "efghi";  // the 80th character is the i
  std::string erase;
  for (int i = 0; i < 4; ++i) erase += "\b \b";
  EXPECT_EQ(run_chat(rig, words + "!", "\x1b"),
            chat_opening + words.substr(0, 79) + erase + "\r\nefghi!" + chat_closing);
  // Both screens: the last line holds the words, the next the moved word.
  const int row = rig.door.screen.row;
  EXPECT_EQ(row_text(rig.door.screen, row - 5).substr(0, 80), std::string(words.substr(0, 75)) + std::string(5, ' '));
  EXPECT_EQ(row_text(rig.door.screen, row - 4).substr(0, 7), "efghi! ");
}

TEST(Chat, EditingAndWhoEndsIt) {
  struct chat_case {
    const char* name;
    std::string caller;
    std::string sysop;
    std::string shown;  // between the opening and the closing
  };
  const chat_case cases[] = {
      {"the caller's ESC is ignored", "hi\x1b!", "\x1b", "hi!"},
      {"BS removes, and does nothing on an empty line", "\bab\b\bc", "\x1b", "ab\b \b\b \bc"},
      {"Enter starts a new line", "one\rtwo", "\x1b", "one\r\ntwo"},
      {"the sysop types too", "q", "ok\x1b", "qok"},
      {"DEL is Backspace", "ab\x7f" "c\x7f\x7f\x7f" "d", "\x1b", "ab\b \bc\b \b\b \bd"},
      {"the caller's arrows and Delete are no text", "a\x1b[D\x1b[3~\x1bOCb", "\x1b", "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    door_rig rig(1);
    EXPECT_EQ(run_chat(rig, c.caller, c.sysop), chat_opening + c.shown + chat_closing);
  }
}

TEST(Chat, TheStartClearsBothScreensAsTheCallersTerminalClears) {
  struct clear_case {
    int emulation;
    std::string clear;
  };
  for (const clear_case& c : {clear_case{0, "\f"}, clear_case{1, "\x1b[2J\x1b[H"}, clear_case{2, "\f"}}) {
    SCOPED_TRACE(c.emulation);
    door_rig rig(c.emulation);
    show_line(rig.door, "the check screen");
    rig.writes();
    const std::string shown = run_chat(rig, "", "\x1b");
    EXPECT_EQ(shown.substr(0, c.clear.size() + 4), c.clear + "\r\n\r\n");
    EXPECT_EQ(row_text(rig.door.screen, 1), std::string(80, ' '));
    EXPECT_EQ(row_text(rig.door.screen, 3).substr(0, 26), "Sysop Chat Mode Entered...");
  }
}

TEST(Chat, AltCStartsItAndOtherSysopKeysStillWork) {
  door_rig rig(1);
  rig.on_wait = [](door_rig& r) {
    if (r.door.in_chat && r.idle_waits == 1) r.door.console.sysop_keys.push_back(-46);  // ignored in chat
    if (r.door.in_chat && r.idle_waits == 2) r.door.console.sysop_keys.push_back(-45);
  };
  rig.door.console.sysop_keys.push_back(-46);
  EXPECT_THROW(poll_call(rig.door), door_ended);
  EXPECT_EQ(rig.received(), chat_opening + "\x1b[0m");
}

}  // namespace
}  // namespace vel::test
