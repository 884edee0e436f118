// The telnet filter of a caller line (RFC 854, RFC 855 option negotiation):
// one small function per state, fed a byte at a time so that sequences
// split across reads are handled; nothing is ever stored beyond the state.
#include "door/posix/telnet.h"

namespace vel {

namespace {

constexpr std::uint8_t iac = 255, dont = 254, do_ = 253, wont = 252, will = 251, sb = 250, se = 240;
constexpr std::uint8_t option_echo = 1, option_suppress_go_ahead = 3;

using state = telnet_filter::state;

// The options the door itself offers in its greeting.
bool door_agrees_to_do(std::uint8_t option) { return option == option_echo || option == option_suppress_go_ahead; }
// The only option the door wants the peer to use.
bool door_agrees_to_will(std::uint8_t option) { return option == option_suppress_go_ahead; }

// True the first time; marks the option as answered.
bool first_answer(std::array<std::uint64_t, 4>& answered, std::uint8_t option) {
  std::uint64_t bit = std::uint64_t{1} << (option % 64);
  std::uint64_t& word = answered[option / 64];
  if (word & bit) return false;
  word |= bit;
  return true;
}

void reply(std::string& replies, std::uint8_t verb, std::uint8_t option) {
  replies.push_back(static_cast<char>(iac));
  replies.push_back(static_cast<char>(verb));
  replies.push_back(static_cast<char>(option));
}

// The door's answer to the peer's WILL/WONT/DO/DONT on one option.
void negotiate(telnet_filter& f, std::uint8_t verb, std::uint8_t option, std::string& replies) {
  switch (verb) {
    case do_:
      // Already offered (WILL in the greeting): agreeing again says nothing.
      if (!door_agrees_to_do(option) && first_answer(f.answered_do, option)) reply(replies, wont, option);
      break;
    case dont:
      if (door_agrees_to_do(option) && first_answer(f.answered_do, option)) reply(replies, wont, option);
      break;
    case will:
      if (first_answer(f.answered_will, option)) reply(replies, door_agrees_to_will(option) ? do_ : dont, option);
      break;
    default:  // WONT: the peer keeps the option off, which is what the door wants
      break;
  }
}

// A client's CR NUL or CR LF stays as it came: the line makes one Enter of
// it on every kind of line.
state on_data(telnet_filter&, std::uint8_t b, std::string& data, std::string&) {
  if (b == iac) return state::iac;
  data.push_back(static_cast<char>(b));
  return state::data;
}

state on_iac(telnet_filter& f, std::uint8_t b, std::string& data, std::string&) {
  switch (b) {
    case iac:
      data.push_back(static_cast<char>(iac));
      return state::data;
    case will:
    case wont:
    case do_:
    case dont:
      f.verb = b;
      return state::option;
    case sb:
      f.subnegotiation_length = 0;
      return state::subnegotiation;
    default:  // NOP, GA, AYT, BRK and the other commands carry no data
      return state::data;
  }
}

state on_option(telnet_filter& f, std::uint8_t b, std::string&, std::string& replies) {
  negotiate(f, f.verb, b, replies);
  return state::data;
}

// Subnegotiation bytes (terminal type, window size...) are counted and
// dropped; the door asks for none, so their content never matters.
state on_subnegotiation(telnet_filter& f, std::uint8_t b, std::string&, std::string&) {
  if (f.subnegotiation_length < SIZE_MAX) ++f.subnegotiation_length;
  return b == iac ? state::subnegotiation_iac : state::subnegotiation;
}

state on_subnegotiation_iac(telnet_filter&, std::uint8_t b, std::string&, std::string&) {
  if (b == se) return state::data;
  return state::subnegotiation;  // IAC IAC inside, or a stray command: still inside
}

state feed(telnet_filter& f, std::uint8_t b, std::string& data, std::string& replies) {
  switch (f.current) {
    case state::data: return on_data(f, b, data, replies);
    case state::iac: return on_iac(f, b, data, replies);
    case state::option: return on_option(f, b, data, replies);
    case state::subnegotiation: return on_subnegotiation(f, b, data, replies);
    case state::subnegotiation_iac: return on_subnegotiation_iac(f, b, data, replies);
  }
  return state::data;
}

}  // namespace

void telnet_receive(telnet_filter& filter, std::string_view received, std::string& data, std::string& replies) {
  for (char c : received) filter.current = feed(filter, static_cast<std::uint8_t>(c), data, replies);
}

std::string telnet_escape(std::string_view output) {
  std::string out;
  out.reserve(output.size());
  for (char c : output) {
    out.push_back(c);
    if (static_cast<std::uint8_t>(c) == iac) out.push_back(c);
  }
  return out;
}

std::string telnet_greeting() {
  std::string g;
  reply(g, will, option_echo);
  reply(g, will, option_suppress_go_ahead);
  return g;
}

}  // namespace vel
