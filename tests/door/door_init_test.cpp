// Door start-up: the choice of line, the status rows it draws, the caller's
// clock, and the tags of the status banner.
#include <gtest/gtest.h>

#include "door_rig.h"

namespace vel::test {
namespace {

// Runs door_init against a fresh door and checks the mode and emulation it picks, the two status
// rows it draws and the bytes that reach the caller's end. A start-up case combines a start_rig, a
// caller_record from record_with and a door_environment from headless. Cases with a connection put
// the rig's own descriptor into the line spec, so rig.received() returns what the door sent; the
// rig must therefore exist before the spec is built. The charset, tag and emulation mappings are
// tested without a door.
caller_record record_with(const std::string& com_port, const std::string& graphics, const std::string& time_left) {
  caller_record r;
  r.user_name = "John Smith";
  r.baud_text = "2400 Baud";
  r.com_port = com_port;
  r.graphics = graphics;
  r.time_left = time_left;
  return r;
}

// line_set is separate from the text because an unset line leaves the choice to the caller record,
// which the DOOR32.SYS case depends on. The console is "none" either way, so a test needs no
// terminal.
door_environment headless(const std::string& line = "", bool line_set = false) {
  door_environment e;
  e.line_spec = line;
  e.line_spec_set = line_set;
  e.console_spec = "none";
  e.console_spec_set = true;
  return e;
}

struct start_rig {
  // With true the rig opens no line of its own but still makes the socket pair, so door_fd can go
  // into a spec.
  door_rig rig{1, true};
  door_state& door = rig.door;
  start_rig() {
    // door_init opens its own line; the rig's is given up.
    door.line = caller_line{};
  }
  // This body runs before the rig member is destroyed, so the door's line is closed before the rig
  // closes the two descriptors.
  ~start_rig() {
    if (door.mode != comm_mode::local && !door.ended) close_caller_line(door.line);
  }
};

TEST(DoorInit, LocalModeWithoutAPort) {
  // None of these gives a number above 0 under parse_int's rule, so without a line spec the door
  // has to run locally.
  for (const std::string port : {"0", "", "COM", "x1"}) {
    SCOPED_TRACE(port);
    start_rig s;
    door_init(s.door, standard_door_texts(), door_parameters{}, record_with(port, "2", "60"), headless());
    EXPECT_EQ(s.door.mode, comm_mode::local);
    EXPECT_EQ(s.door.emulation, terminal_emulation::avatar);
    EXPECT_EQ(s.door.time_allowance, 3600);
    // The call counts as begun one unit ago, so 3600 - 1 units remain, and row 25 still shows them
    // as 60 minutes, not 59.
    EXPECT_EQ(s.door.start_time, s.rig.units() - 1);
    const std::string row25 = row_text(s.door.screen, 25);
    EXPECT_EQ(row25.substr(41, 10), "Local Mode");
    EXPECT_EQ(row25.substr(71, 8), " 60 min.");  // 3599 units left
    EXPECT_EQ(row_text(s.door.screen, 24), s.door.texts.status_banner);
    // The caller's screen was cleared with a form feed (AVATAR).
    EXPECT_EQ(s.door.screen.attribute, 3);
  }
}

TEST(DoorInit, HandedOverConnectionIsShownAsFossil) {
  struct line_case {
    const char* name;
    bool from_environment;
    std::string com_port;
  };
  // Port 0 alone would mean local mode; the last two rows prove that a line spec outranks it, from
  // the environment and from the record.
  const line_case cases[] = {
      {"VELMORAN_LINE decides whatever the port", true, "1"},
      {"VELMORAN_LINE with port 0", true, "0"},
      {"DOOR32.SYS line", false, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start_rig s;
    const std::string spec = "fd:" + std::to_string(s.rig.door_fd);
    caller_record record = record_with(c.com_port, "1", " 60");
    if (!c.from_environment) record.line_spec = spec;
    door_init(s.door, standard_door_texts(), door_parameters{}, record,
              c.from_environment ? headless(spec, true) : headless());
    EXPECT_EQ(s.door.mode, comm_mode::fossil);
    EXPECT_EQ(s.door.time_allowance, 3600);
    EXPECT_EQ(row_text(s.door.screen, 25).substr(41, 18), "2400 Baud (Fossil)");
    // ANSI: the caller's screen is cleared.
    EXPECT_EQ(s.rig.received(), "\x1b[0m\x1b[2J\x1b[H");
  }
}

TEST(DoorInit, HandedOverLineWithoutASpeedShowsItsKind) {
  struct kind_case {
    std::string kind;
    std::string baud_text;
    std::string shown;
  };
  // Without a speed above 0 the label comes from the prefix of the spec, Telnet or Socket; 38400
  // is a speed and keeps the (Fossil) form.
  const kind_case cases[] = {{"telnet", "0 BAUD,N,8,1", "Telnet"}, {"telnet", "", "Telnet"},
                             {"fd", " Baud", "Socket"}, {"fd", "0 Baud", "Socket"},
                             {"telnet", "38400 Baud", "38400 Baud (Fossil)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.baud_text);
    start_rig s;
    door_texts texts = standard_door_texts();
    texts.baud_text.clear();  // from the record
    caller_record record = record_with("0", "1", "60");
    record.baud_text = c.baud_text;
    door_init(s.door, texts, door_parameters{}, record, headless(c.kind + ":" + std::to_string(s.rig.door_fd), true));
    // Padding to 20 characters makes stray text behind the label fail: "Telnet" must be followed
    // by 14 blanks.
    EXPECT_EQ(row_text(s.door.screen, 25).substr(41, 20), (c.shown + std::string(20, ' ')).substr(0, 20));
  }
}

TEST(DoorInit, Utf8LineSpeaksAnsiToAnAvatarCaller) {
  struct charset_case {
    line_charset charset;
    std::string graphics;
    terminal_emulation emulation;
    std::string tag;
    std::string clear;
  };
  const charset_case cases[] = {
      {line_charset::utf8, "2", terminal_emulation::ansi, " (ANSI)", "\x1b[0m\x1b[2J\x1b[H"},
      {line_charset::utf8, "1", terminal_emulation::ansi, " (ANSI)", "\x1b[0m\x1b[2J\x1b[H"},
      {line_charset::utf8, "0", terminal_emulation::ascii, "(ASCII)", "\f"},
      {line_charset::cp437, "2", terminal_emulation::avatar, "  (AVT)", "\f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.graphics);
    start_rig s;
    door_texts texts = standard_door_texts();
    // The banner goes in with the tag of the caller's own graphics, so in the first row door_init
    // has to turn "  (AVT)" into " (ANSI)". The tags used here are seven characters long, which
    // keeps the banner at 80.
    texts.status_banner.replace(65, 7, emulation_tag(c.graphics));
    door_environment environment = headless("fd:" + std::to_string(s.rig.door_fd), true);
    environment.charset = c.charset;
    door_init(s.door, texts, door_parameters{}, record_with("0", c.graphics, "60"), environment);
    EXPECT_EQ(s.door.emulation, c.emulation);
    EXPECT_EQ(s.door.line.charset, c.charset);
    EXPECT_EQ(row_text(s.door.screen, 24).substr(65, 7), c.tag);
    EXPECT_EQ(s.rig.received(), c.clear);
  }
}

TEST(DoorInit, UnknownCharsetIsRefused) {
  // An empty name selects the default, cp437, while an unknown one throws instead of falling back
  // to it.
  EXPECT_EQ(charset_named(""), line_charset::cp437);
  EXPECT_EQ(charset_named("CP437"), line_charset::cp437);
  EXPECT_EQ(charset_named("UTF-8"), line_charset::utf8);
  EXPECT_EQ(charset_named("utf8"), line_charset::utf8);
  EXPECT_THROW(charset_named("latin1"), run_time_error);
}

TEST(DoorInit, NoTimeLeftEndsTheCallAtOnce) {
  for (const std::string left : {"0", "", "-5"}) {
    SCOPED_TRACE(left);
    start_rig s;
    const std::string spec = "fd:" + std::to_string(s.rig.door_fd);
    EXPECT_THROW(door_init(s.door, standard_door_texts(), door_parameters{}, record_with("1", "1", left),
                           headless(spec, true)),
                 door_ended);
    // A bell comes before the time_limit text, and the screen clear that a normal ANSI start sends
    // must be absent.
    EXPECT_EQ(s.rig.received(), "\a\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n");
  }
}

TEST(DoorInit, MissingSerialDeviceIsARunTimeError) {
  start_rig s;
  EXPECT_THROW(door_init(s.door, standard_door_texts(), door_parameters{}, record_with("1", "1", "60"),
                         headless("/nonexistent/ttyS9", true)),
               run_time_error);
}

TEST(DoorInit, BannerTags) {
  struct tag_case {
    std::string graphics;
    std::string tag;
  };
  // The tag goes by text order: "10" sorts between "1" and "2" and equals neither, and "-1" sorts
  // before "0", so both get no tag.
  const tag_case cases[] = {{"0", "(ASCII)"}, {"1", " (ANSI)"}, {"2", "  (AVT)"}, {"5", "  (AVT)"},
                            {"GR", "  (AVT)"}, {"", ""},        {"10", ""},       {"-1", ""}};
  for (const auto& c : cases) EXPECT_EQ(emulation_tag(c.graphics), c.tag) << c.graphics;
  EXPECT_EQ(multitasker_tag(multitasker_kind::dos), " (LNX)");
  EXPECT_EQ(multitasker_tag(multitasker_kind::desqview), "  (DV)");
  EXPECT_EQ(multitasker_tag(multitasker_kind::os2), "(OS/2)");
}

// The graphics text's number decides the emulation; its text alone the tag
// ("GR" sorts after "2" but is no number).
TEST(DoorInit, EmulationOfTheGraphicsNumber) {
  struct emulation_case {
    std::string graphics;
    terminal_emulation emulation;
  };
  // Numbers from 2 up give AVATAR, so "10" does although it has no tag, while "GR" reads as 0 and
  // gives ASCII.
  const emulation_case cases[] = {{"0", terminal_emulation::ascii},  {"1", terminal_emulation::ansi},
                                  {"2", terminal_emulation::avatar}, {"5", terminal_emulation::avatar},
                                  {"10", terminal_emulation::avatar}, {"GR", terminal_emulation::ascii},
                                  {"", terminal_emulation::ascii},   {"-1", terminal_emulation::ascii}};
  for (const auto& c : cases) EXPECT_EQ(emulation_of_graphics(parse_int(c.graphics)), c.emulation) << c.graphics;
}

}  // namespace
}  // namespace vel::test
