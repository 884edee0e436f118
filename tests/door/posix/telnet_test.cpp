// The telnet filter as a pure function: byte streams in (possibly split
// into several reads) -> data bytes and the replies owed to the peer.
#include "door/posix/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vel {
namespace {

// Builds byte strings that a literal handles badly: push_back keeps a 0 byte, where a string made
// from a C literal would end, and 255 becomes the single byte 0xFF.
std::string b(std::initializer_list<int> bytes) {
  std::string s;
  for (int v : bytes) s.push_back(static_cast<char>(v));
  return s;
}

struct filter_case {
  const char* name;
  // Each entry is one call of telnet_receive on the same filter, so a sequence cut between two
  // entries tests what the filter remembers from read to read.
  std::vector<std::string> reads;
  std::string data;
  std::string replies;
};

TEST(TelnetFilter, TurnsByteStreamsIntoDataAndReplies) {
  // In these rows 255 starts a command, and 253, 251, 254 and 252 are DO, WILL, DONT and WONT. A
  // refusal answers DO with WONT and WILL with DONT: 255 253 24 gets 255 252 24. 250 opens a
  // subnegotiation and 255 240 closes it.
  const std::vector<filter_case> cases = {
      {"plain bytes pass", {"hello"}, "hello", ""},
      {"IAC IAC is one 255", {b({'a', 255, 255, 'b'})}, b({'a', 255, 'b'}), ""},
      {"IAC IAC split", {b({'a', 255}), b({255, 'b'})}, b({'a', 255, 'b'}), ""},
      {"DO x refused", {b({255, 253, 24})}, "", b({255, 252, 24})},
      {"DO x refused once only", {b({255, 253, 24, 255, 253, 24})}, "", b({255, 252, 24})},
      {"WILL x refused once only", {b({255, 251, 31, 'k', 255, 251, 31})}, "k", b({255, 254, 31})},
      {"DO ECHO and DO SGA already agreed", {b({255, 253, 1, 255, 253, 3})}, "", ""},
      {"WILL SGA accepted", {b({255, 251, 3})}, "", b({255, 253, 3})},
      {"DONT ECHO answered WONT once", {b({255, 254, 1, 255, 254, 1})}, "", b({255, 252, 1})},
      {"WONT and DONT of others need no answer", {b({255, 252, 24, 255, 254, 24})}, "", ""},
      {"negotiation split after IAC", {b({'a', 255}), b({253, 24, 'b'})}, "ab", b({255, 252, 24})},
      {"negotiation split before option", {b({'a', 255, 253}), b({24, 'b'})}, "ab", b({255, 252, 24})},
      {"subnegotiation dropped", {b({'x', 255, 250, 24, 0, 'V', 'T', 255, 240, 'y'})}, "xy", ""},
      {"subnegotiation split with IAC IAC inside",
       {b({255, 250, 31, 255}), b({255, 7, 255}), b({240, 'z'})},
       "z",
       ""},
      {"other commands dropped", {b({'a', 255, 241, 'b', 255, 249})}, "ab", ""},
      // One Enter of CR LF and CR NUL is made by the line, for every kind.
      {"CR NUL and CR LF pass as they came", {b({'a', 13, 0, 'b', 13, 10})}, b({'a', 13, 0, 'b', 13, 10}), ""},
  };
  for (const auto& c : cases) {
    // The filter remembers which options it has answered. One shared by the cases would stay
    // silent where a later row expects the first refusal of option 24.
    telnet_filter filter;
    std::string data, replies;
    // Data and replies are appended to, not replaced, so after the loop they hold the result of
    // all the reads together.
    for (const auto& r : c.reads) telnet_receive(filter, r, data, replies);
    EXPECT_EQ(data, c.data) << c.name;
    EXPECT_EQ(replies, c.replies) << c.name;
  }
}

TEST(TelnetFilter, LongSubnegotiationNeverReachesData) {
  telnet_filter filter;
  std::string data, replies;
  // The subnegotiation is left open here, so the million bytes that follow belong to it although
  // they contain no command byte.
  telnet_receive(filter, b({255, 250, 24}), data, replies);
  std::string junk(100000, 'q');
  for (int i = 0; i < 10; ++i) telnet_receive(filter, junk, data, replies);
  telnet_receive(filter, b({255, 240}) + "ok", data, replies);
  EXPECT_EQ(data, "ok");
  // The closing 255 240 must bring the filter back to plain data, or later input would be
  // swallowed too.
  EXPECT_EQ(filter.current, telnet_filter::state::data);
}

TEST(TelnetOutput, DoublesByte255AndGreets) {
  // Three of the five bytes are 255, so eight come out. The receiving filter turns each pair back
  // into one.
  EXPECT_EQ(telnet_escape(b({'a', 255, 'b', 255, 255})), b({'a', 255, 255, 'b', 255, 255, 255, 255}));
  EXPECT_EQ(telnet_escape("plain\r\n"), "plain\r\n");
  // The greeting offers WILL for options 1 and 3. That is why the filter gives no reply to DO ECHO
  // and DO SGA above: they only agree to what was offered.
  EXPECT_EQ(telnet_greeting(), b({255, 251, 1, 255, 251, 3}));
}

}  // namespace
}  // namespace vel
