// Call supervision: the time limit and its warning, the inactivity limit,
// carrier loss, the sysop's Alt keys and the status rows, all under the
// rig's counter clock.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "door_rig.h"
#include "support/pty_support.h"

namespace vel::test {
namespace {

const std::string low_time_text =
    "\a\r\n\r\n**** Warning: Less than 2 minutes remaining this call.\r\n\r\n";
const std::string time_limit_text = "\a\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n";

// How the door is expected to end: the reason and the exit status.
struct ending {
  end_reason reason = end_reason::program_end;
  int exit_status = 0;
};
const ending call_over(end_reason reason) { return {reason, 2}; }

// Runs the door until it ends; false when it never did.
template <typename F>
bool ends(door_rig& rig, F&& body, ending expected = {}) {
  try {
    body();
  } catch (const door_ended& e) {
    EXPECT_EQ(e.exit_status, expected.exit_status);
    EXPECT_EQ(e.reason, expected.reason);
    EXPECT_TRUE(rig.door.ended);
    return true;
  }
  return false;
}

// Columns 72-80 of row 25, and what they hold with n minutes shown.
std::string time_field(const door_rig& rig) { return row_text(rig.door.screen, 25).substr(71); }
std::string minutes(int n) {
  std::string field = " " + std::to_string(n) + " min. ";
  field.resize(9, ' ');
  return field;
}

TEST(TimeLimit, OneMinuteLeftWarnsAtOnceThenEndsTheCall) {
  door_rig rig(1);
  rig.door.time_allowance = 60;
  rig.door.start_time = rig.units() - 1;
  draw_status_rows_then_time(rig.door);
  EXPECT_EQ(time_field(rig), minutes(1));
  EXPECT_EQ(rig.received(), low_time_text);
  // The warning is given once.
  show_text(rig.door, "x");
  EXPECT_EQ(rig.received(), "x");
  const auto start = rig.units();
  EXPECT_TRUE(ends(rig, [&] { wait_key(rig.door); }, call_over(end_reason::time_limit)));
  // Ended when unit 59 was reached; the socket's hang-up adds no wait.
  EXPECT_EQ(rig.units() - start, 59);
  // The line was hung up, so the closing reset never reached the caller.
  EXPECT_EQ(rig.received(), time_limit_text);
  EXPECT_EQ(row_text(rig.door.screen, 24).substr(69, 10), "Exceeded  ");
  EXPECT_NE(row_text(rig.door.screen, 25).find("  Returning to BBS..."), std::string::npos);
}

TEST(TimeLimit, NoTimeLeftEndsTheCallOnTheFirstRefresh) {
  door_rig rig(1);
  rig.door.time_allowance = 0;
  EXPECT_TRUE(ends(rig, [&] { draw_status_rows_then_time(rig.door); }, call_over(end_reason::time_limit)));
  EXPECT_EQ(rig.received(), time_limit_text);
}

TEST(TimeLimit, SysopMinuteKeys) {
  struct minute_case {
    const char* name;
    int left;                 // units left before the keys
    std::vector<int> keys;
    int left_after;
    bool warning_again;
  };
  const minute_case cases[] = {
      {"Alt-equals twice with 90 s left", 90, {-131, -131}, 210, true},
      {"Alt-minus", 600, {-130}, 540, false},
      {"Alt-equals right after the start", 3600, {-131}, 3660, false},
      // Half a day and more of minutes given: still only time given.
      {"Alt-equals a thousand times", 600, std::vector<int>(1000, -131), 60600, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    door_rig rig(1);
    rig.door.time_allowance = 3600;
    rig.door.start_time = rig.units() - (3600 - c.left);
    refresh_time_field(rig.door);
    rig.writes();
    for (int key : c.keys) {
      rig.door.console.sysop_keys.push_back(key);
      poll_call(rig.door);
    }
    refresh_time_field(rig.door);
    EXPECT_EQ(time_field(rig), minutes(c.left_after / 60 + 1));
    EXPECT_EQ(rig.door.low_time_warning_given, c.left_after < 120 || (c.left < 120 && !c.warning_again));
    if (c.warning_again) {
      rig.ticks += 18 * (c.left_after - 119);
      refresh_time_field(rig.door);
      EXPECT_EQ(rig.received(), low_time_text);
    }
  }
}

TEST(TimeLimit, AltMinusPastTheEndEndsTheCall) {
  door_rig rig(1);
  rig.door.time_allowance = 3600;
  rig.door.start_time = rig.units() - (3600 - 30);
  rig.door.low_time_warning_given = true;
  rig.door.console.sysop_keys.push_back(-130);
  poll_call(rig.door);
  EXPECT_TRUE(ends(rig, [&] { show_text(rig.door, "x"); }, call_over(end_reason::time_limit)));
}

TEST(Inactivity, WarnsThirtyUnitsBeforeTheLimitThenHangsUp) {
  door_rig rig(1);
  rig.door.time_allowance = 100000;
  std::int64_t warned_at = -1;
  const auto start = rig.units();
  rig.on_wait = [&](door_rig& r) {
    if (warned_at < 0 && r.door.screen.row > 1) warned_at = r.units() - start;
  };
  EXPECT_TRUE(ends(rig, [&] { wait_key(rig.door); }, call_over(end_reason::inactivity)));
  EXPECT_EQ(rig.received(),
            "\a\r\n\r\n**** Warning - User inactivity timeout in 30 seconds.\r\n"
            "\r\n**** User inactivity timeout, Hanging Up...\r\n");
  EXPECT_EQ(warned_at, 971);  // shown after unit 970, before the next wait
  // 1000 idle units, then 54 ticks for the caller to read the text; the
  // socket, once shut down, has nothing left to wait for.
  EXPECT_GE(rig.units() - start, 1000 + 3);
  EXPECT_LE(rig.units() - start, 1000 + 4);
  char byte;
  EXPECT_EQ(::recv(rig.caller_fd, &byte, 1, MSG_DONTWAIT), 0);  // end of file
}

TEST(Inactivity, EveryWaitStartsANewIdlePeriod) {
  door_rig rig(1);
  rig.door.time_allowance = 100000;
  int sent = 0;
  rig.on_wait = [&](door_rig& r) {
    if (r.idle_waits % 900 == 0 && sent < 3) {
      r.send("k");
      ++sent;
    }
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(wait_key(rig.door), "k");
  EXPECT_FALSE(rig.door.ended);
  EXPECT_EQ(rig.received(), "");
}

TEST(Carrier, LossEndsTheDoorWithTheNoCarrierText) {
  door_rig rig(1);
  std::string row25;
  int waits_in_delay = 0;
  rig.on_wait = [&](door_rig& r) {
    row25 = row_text(r.door.screen, 25);
    ++waits_in_delay;
  };
  rig.hang_up_caller();
  EXPECT_TRUE(ends(rig, [&] { wait_key(rig.door); }, call_over(end_reason::carrier_lost)));
  EXPECT_EQ(row25.substr(23, 31), "No Carrier, Communication Lost.");
  // 18 ticks at 18 a wait: the wait never spins.
  EXPECT_EQ(waits_in_delay, 1);
  EXPECT_EQ(row_text(rig.door.screen, 25).substr(28, 21), "  Returning to BBS...");
}

TEST(Carrier, TheDoorsOwnHangUpIsNoLostCarrier) {
  // The door hangs up on a failed caller, waits its closing wait with the
  // supervision running, then ends: the status row never says the carrier
  // was lost.
  door_rig rig(1);
  std::vector<std::string> rows;
  rig.on_wait = [&](door_rig& r) { rows.push_back(row_text(r.door.screen, 25)); };
  hang_up(rig.door);
  for (int i = 0; i < 20; ++i) {
    poll_call(rig.door);
    idle_wait(rig.door);
  }
  EXPECT_FALSE(rig.door.ended);
  EXPECT_TRUE(ends(rig, [&] { door_exit(rig.door); }, call_over(end_reason::program_end)));
  rows.push_back(row_text(rig.door.screen, 25));
  for (const auto& row : rows) EXPECT_EQ(row.find("No Carrier"), std::string::npos) << row;
  EXPECT_NE(rows.front().find(" Hanging Up..."), std::string::npos);
  EXPECT_NE(rows.back().find("  Returning to BBS..."), std::string::npos);
}

TEST(SysopKeys, EachKeyDoesItsAction) {
  struct key_case {
    const char* name;
    int code;
    bool ends;
    bool hangs_up;
    ending how = {};
  };
  const key_case cases[] = {
      {"Alt-X", -45, true, false, {end_reason::sysop_return, 0}},
      {"Alt-R", -19, true, false, {end_reason::sysop_return, 0}},
      {"Alt-H", -35, true, true, call_over(end_reason::sysop_hang_up)},
      {"an unknown Alt key is used up", -30, false, false},
      {"Alt with an ordinary key", 'q', false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    door_rig rig(1);
    rig.door.console.sysop_keys.push_back(c.code);
    EXPECT_EQ(ends(rig, [&] { key_waiting(rig.door); }, c.how), c.ends);
    EXPECT_TRUE(rig.door.console.sysop_keys.empty());
    EXPECT_EQ(rig.door.line.hung_up, c.hangs_up);
    if (c.ends) {
      // A hung-up line takes no closing reset.
      EXPECT_EQ(rig.received(), c.hangs_up ? "" : "\x1b[0m");
      EXPECT_EQ(row_text(rig.door.screen, 25).substr(28, 21), "  Returning to BBS...");
      if (c.hangs_up) {
        // The connection was shut down: the caller's end sees the end.
        char byte;
        EXPECT_EQ(::recv(rig.caller_fd, &byte, 1, MSG_DONTWAIT), 0);
      }
    }
  }
}

TEST(SysopKeys, LocalModeExitClearsTheLocalScreen) {
  door_rig rig(2, true);
  show_text(rig.door, "something");
  draw_status_rows_then_time(rig.door);
  rig.door.console.sysop_keys.push_back(-35);
  EXPECT_TRUE(ends(rig, [&] { poll_call(rig.door); }, call_over(end_reason::sysop_hang_up)));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(row_text(rig.door.screen, row), std::string(80, ' '));
  EXPECT_EQ(rig.door.screen.row, 1);
  EXPECT_EQ(rig.door.screen.col, 1);
}

TEST(SysopKeys, ShellNeedsAConsole) {
  door_rig rig(1);
  rig.door.console.sysop_keys.push_back(-36);
  poll_call(rig.door);
  EXPECT_EQ(rig.received(), "");
  EXPECT_FALSE(rig.door.in_shell);
}

TEST(DoorExit, ASecondCallOnlyUnwinds) {
  door_rig rig(1);
  EXPECT_TRUE(ends(rig, [&] { door_exit(rig.door); }));
  rig.writes();
  EXPECT_TRUE(ends(rig, [&] { door_exit(rig.door); }));
  EXPECT_TRUE(rig.writes().empty());
  // Nothing goes out any more.
  show_text(rig.door, "late");
  EXPECT_TRUE(rig.writes().empty());
}

TEST(StatusRows, BannerNameLineAndTime) {
  struct row_case {
    bool local;
    std::string line_text;
  };
  for (const auto& c : {row_case{false, "2400 Baud"}, row_case{true, "Local Mode"}}) {
    door_rig rig(1, c.local);
    rig.door.time_allowance = 300;
    rig.door.start_time = rig.units() - 1;
    draw_status_rows_then_time(rig.door);
    const std::string row24 = row_text(rig.door.screen, 24);
    const std::string row25 = row_text(rig.door.screen, 25);
    EXPECT_EQ(row24, rig.door.texts.status_banner);
    EXPECT_EQ(row25.substr(0, 11), " John Smith");
    EXPECT_EQ(row25.substr(41, c.line_text.size()), c.line_text);
    EXPECT_EQ(row25.substr(71), minutes(5));
    for (int col = 1; col <= 80; ++col) {
      EXPECT_EQ(cell_at(rig.door.screen, 24, col).attr, 27);
      EXPECT_EQ(cell_at(rig.door.screen, 25, col).attr, 27);
    }
    // The status rows never reach the caller.
    EXPECT_EQ(rig.received(), "");
  }
}

TEST(StatusRows, MessagesAreCentred) {
  door_rig rig(1);
  const std::vector<std::string> texts = {"No Carrier, Communication Lost.", " Hanging Up...", std::string(85, 'z'), ""};
  for (const auto& text : texts) {
    status_message(rig.door, text);
    std::string row = row_text(rig.door.screen, 25);
    const std::size_t col = std::max<std::size_t>(1, (80 - std::min<std::size_t>(text.size(), 80)) / 2);
    EXPECT_EQ(row.substr(col - 1, std::min<std::size_t>(text.size(), 81 - col)), text.substr(0, 81 - col));
    EXPECT_EQ(row.substr(0, col - 1), std::string(col - 1, ' '));
  }
}

TEST(Waiting, DelayCountsTicksOfTheClock) {
  door_rig rig(1);
  rig.ticks_per_wait = 1;
  const auto start = rig.ticks;
  delay_ticks(rig.door, 55);
  EXPECT_EQ(rig.ticks - start, 55);
  EXPECT_EQ(rig.idle_waits, 55);
}

TEST(Waiting, UnreadCallerBytesDoNotWakeTheWaitEarly) {
  // A delay does not read the line: bytes that arrive meanwhile must not
  // keep poll() returning at once. On the real clock a blocking delay of 3
  // ticks looks at the clock a handful of times; a spinning one thousands.
  door_rig rig(1);
  int clock_reads = 0;
  rig.door.clock.ticks = [&] {
    ++clock_reads;
    return monotonic_ticks();
  };
  rig.door.idle_hook = nullptr;
  rig.send("typed during the delay");
  delay_ticks(rig.door, 3);
  EXPECT_LT(clock_reads, 40);
  EXPECT_EQ(read_key(rig.door), "t");
}

TEST(Waiting, AKeyLoopWithoutPollCallStillEndsWhenTheCallerGoes) {
  // A loop of read_key and idle_wait alone: the caller's line is gone, so
  // the wait ends the door instead of going on for ever, and the ending's
  // own delay does not spin on the dead line either.
  door_rig rig(1);
  int clock_reads = 0;
  rig.door.clock.ticks = [&] {
    ++clock_reads;
    return monotonic_ticks();
  };
  rig.door.idle_hook = nullptr;
  rig.door.params.no_carrier_delay = 3;
  rig.hang_up_caller();
  bool ended = false;
  try {
    for (int i = 0; i < 100; ++i) {
      EXPECT_EQ(read_key(rig.door), "");
      idle_wait(rig.door);
    }
  } catch (const door_ended&) {
    ended = true;
  }
  EXPECT_TRUE(ended);
  EXPECT_LT(clock_reads, 40);
  EXPECT_EQ(row_text(rig.door.screen, 25).substr(28, 21), "  Returning to BBS...");
}

TEST(HangUp, ASocketOrPtyLineEndsAndItsWaitsEndAtOnce) {
  // A socket is shut down, a pty let go: either way nobody is left to wait
  // for, and the BBS gets its node back at once.
  for (const bool on_pty : {false, true}) {
    SCOPED_TRACE(on_pty ? "pty" : "socket");
    door_rig rig(1);
    rig.ticks_per_wait = 1;
    pty_pair pty;
    int slave = -1;
    if (on_pty) {
      close_caller_line(rig.door.line);
      slave = ::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      rig.door.line = open_caller_line("fd:" + std::to_string(slave));
    }
    hang_up(rig.door);
    EXPECT_TRUE(rig.door.call_over);
    EXPECT_TRUE(line_given_up(rig.door));
    EXPECT_EQ(rig.door.line.given_up, on_pty);  // the socket's descriptor stays: the BBS holds it too
    EXPECT_EQ(rig.idle_waits, 0);
    delay_ticks(rig.door, 18);
    EXPECT_EQ(rig.idle_waits, 0);
    EXPECT_EQ(row_text(rig.door.screen, 25).substr(32, 14), " Hanging Up...");
    if (on_pty) {
      EXPECT_TRUE(pty.wait_closed(5));
      ::close(slave);
    } else {
      char c;
      EXPECT_EQ(::recv(rig.caller_fd, &c, 1, 0), 0);  // end of file
    }
    // The door's own hang-up is no lost carrier.
    EXPECT_FALSE(ends(rig, [&] { poll_call(rig.door); }));
  }
}

}  // namespace
}  // namespace vel::test
