// The telnet side of a caller line (RFC 854): IAC sequences are taken out
// of the received bytes (WILL/WONT/DO/DONT refused or accepted as a door
// needs, subnegotiations dropped), and byte 255 is doubled on output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vel {

struct telnet_filter {
  enum class state : std::uint8_t { data, iac, option, subnegotiation, subnegotiation_iac };
  state current = state::data;
  std::uint8_t verb = 0;
  // Options already answered, one bit per option code: a peer that repeats
  // a request gets no second reply, so two programs never loop.
  std::array<std::uint64_t, 4> answered_do{};    // our replies to DO / DONT
  std::array<std::uint64_t, 4> answered_will{};  // our replies to WILL / WONT
  std::size_t subnegotiation_length = 0;         // counted, never stored
};

// Feeds received bytes through the filter: data bytes are appended to
// `data`, replies the peer must get (option refusals) to `replies`.
void telnet_receive(telnet_filter& filter, std::string_view received, std::string& data, std::string& replies);
// Output with every byte 255 doubled.
std::string telnet_escape(std::string_view output);
// What the door says when a telnet connection opens: it will echo and
// suppress go-ahead, so the caller's terminal sends each key at once.
std::string telnet_greeting();

}  // namespace vel
