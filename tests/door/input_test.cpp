// Caller input: the merged key stream, the edit field's exact output and
// editing, erasing and purging.
#include <gtest/gtest.h>

#include "door_rig.h"

namespace vel::test {
namespace {

using writes_list = std::vector<std::string>;

// The local key queue is tried before the caller's line. With nothing left in either, read_key
// returns an empty string rather than waiting.
TEST(ReadKey, LocalKeyFirstThenTheCallersByte) {
  door_rig rig(1);
  rig.door.console.keys.push_back("a");
  rig.send("b");
  EXPECT_EQ(read_key(rig.door), "a");
  EXPECT_EQ(read_key(rig.door), "b");
  EXPECT_EQ(read_key(rig.door), "");
  // An extended local key is byte 0 and the scan code.
  rig.door.console.keys.push_back(std::string("\0;", 2));
  // The length 2 is needed because a plain literal would end at its leading zero byte. The pair
  // comes back from one call, so a key can be longer than one byte.
  EXPECT_EQ(read_key(rig.door), std::string("\0;", 2));
}

// The second rig argument turns local mode on. The byte sent on the line stays unread even while
// the local queue is empty, and local keys still arrive.
TEST(ReadKey, LocalModeNeverReadsTheLine) {
  door_rig rig(1, true);
  rig.send("z");
  EXPECT_EQ(read_key(rig.door), "");
  rig.door.console.keys.push_back("q");
  EXPECT_EQ(read_key(rig.door), "q");
}

TEST(ReadKey, CallerBytesAreNeverSysopKeys) {
  // ESC j and ESC x look like Alt keys on a terminal; from the caller they
  // are just bytes.
  for (const std::string keys : {"\x1bj", "\x1bx", "\x1bh", "\x1b\x63"}) {
    SCOPED_TRACE(keys);
    door_rig rig(1);
    rig.send(keys);
    // Taking in the line is where a sysop key would act, so the bytes must pass through here and
    // still be waiting as ordinary keys afterwards.
    poll_call(rig.door);
    EXPECT_TRUE(key_waiting(rig.door));
    EXPECT_EQ(wait_key(rig.door), "\x1b");
    // ESC comes out alone and the byte after it as a second key. Had the pair been joined into an
    // Alt key, one of the door's three flags below could have been set.
    EXPECT_EQ(wait_key(rig.door), keys.substr(1));
    EXPECT_FALSE(rig.door.ended);
    EXPECT_FALSE(rig.door.in_chat);
    EXPECT_FALSE(rig.door.in_shell);
  }
}

TEST(InputField, DrawsTheFieldAndEditsAtTheEnd) {
  door_rig rig(1);
  rig.send("abc\bd\r");
  std::string result;
  // The numbers are foreground 15, background 1 and a maximum length of 60. Packed as 15 + 1 * 16
  // they give the attribute 31 checked below.
  input_field(rig.door, "", result, 15, 1, 60);
  EXPECT_EQ(result, "abd");
  // The blanks and the cursor move back over them form one write, and so does each echoed key.
  // Backspace goes out as back, blank, back, which wipes the c. The colour is put back to 7 before
  // the line ends.
  const writes_list expected = {"\x1b[1m", "\x1b[37m", "\x1b[44m", std::string(60, ' ') + "\x1b[60D",
                                "a", "b", "c", "\b \b", "d", "\x1b[0m", "\x1b[37m", "\r\n"};
  EXPECT_EQ(rig.writes(), expected);
  // The field was drawn white on blue on the local screen too.
  EXPECT_EQ(cell_at(rig.door.screen, 1, 60).attr, 31);
  EXPECT_EQ(row_text(rig.door.screen, 1).substr(0, 4), "abd ");
  EXPECT_EQ(rig.door.screen.attribute, 7);
}

TEST(InputField, EditingCases) {
  struct field_case {
    const char* name;
    std::string keys;
    int maxlen;
    std::string result;
    std::string echoed;  // the caller's output after the drawn field
  };
  // In the DEL case the first DEL removes x, c is typed, and the next three remove c, b and a. The
  // fourth finds the field empty and sends nothing, so d is the whole result. Some literals are
  // split so that a hex escape does not swallow the letter after it.
  const field_case cases[] = {
      {"ESC clears the field", "ab\x1b" "c\r", 10, "c", "ab\b \b\b \bc\r\n"},
      {"keys past maxlen are dropped", "abcdefg\r", 5, "abcde", "abcde\r\n"},
      {"BS on an empty field does nothing", "\b\bx\r", 5, "x", "x\r\n"},
      {"byte 0 is ignored", std::string("a\0b\r", 4), 5, "ab", "ab\r\n"},
      {"other control bytes are accepted", "a\tb\r", 5, "a\tb", "a\tb\r\n"},
      {"DEL is Backspace", "abx\x7f" "c\x7f\x7f\x7f\x7f" "d\r", 5, "d", "abx\b \bc\b \b\b \b\b \bd\r\n"},
      {"the caller's arrows, Delete and F1 are no text", "a\x1b[D\x1b[3~\x1bOP\x1b[1;5Cb\r", 5, "ab", "ab\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    door_rig rig(0);  // ASCII: no colour codes, the field code still goes out
    rig.send(c.keys);
    // A non-empty start shows that earlier contents are neither kept nor echoed.
    std::string result = "old";
    input_field(rig.door, "Name: ", result, 15, 1, c.maxlen);
    EXPECT_EQ(result, c.result);
    // For a maxlen of 5 this is the prompt, five blanks and ESC [5D, which puts the cursor back on
    // the first blank.
    const std::string field = "Name: " + std::string(static_cast<std::size_t>(c.maxlen), ' ') + "\x1b[" +
                              std::to_string(c.maxlen) + "D";
    EXPECT_EQ(rig.received(), field + c.echoed);
  }
}

TEST(InputField, ExtendedLocalKeyIsIgnored) {
  door_rig rig(1);
  // The two bytes are one queue entry and must be dropped together. Skipping just the zero byte
  // would leave ";ok" in the field.
  rig.door.console.keys.push_back(std::string("\0;", 2));
  rig.door.console.keys.push_back("o");
  rig.door.console.keys.push_back("k");
  rig.door.console.keys.push_back("\r");
  std::string result;
  input_field(rig.door, "", result, 7, 0, 8);
  EXPECT_EQ(result, "ok");
}

TEST(EraseLeft, SendsBackspaceBlankBackspaceNTimes) {
  door_rig rig(1);
  // Zero and negative counts must write nothing at all, not even an empty text.
  erase_left(rig.door, 0);
  erase_left(rig.door, -3);
  EXPECT_TRUE(rig.writes().empty());
  show_text(rig.door, "abcd");
  erase_left(rig.door, 2);
  EXPECT_EQ(rig.writes(), (writes_list{"abcd", "\b \b\b \b"}));
  EXPECT_EQ(row_text(rig.door.screen, 1).substr(0, 4), "ab  ");
  // Four letters leave the cursor in column 5, and erasing two brings it back to column 3. Both
  // erasures go out in a single write.
  EXPECT_EQ(rig.door.screen.col, 3);
}

TEST(PurgeInput, ThrowsAwayTypedAheadKeysButNotSysopKeys) {
  door_rig rig(1);
  rig.send("typed ahead");
  rig.door.console.keys.push_back("x");
  // Sysop keys have a queue of their own, which the purge must leave alone while it empties the
  // caller's line and the local key queue.
  rig.door.console.sysop_keys.push_back(-130);
  purge_input(rig.door);
  EXPECT_EQ(read_key(rig.door), "");
  EXPECT_EQ(rig.door.console.sysop_keys.size(), 1u);
}

}  // namespace
}  // namespace vel::test
