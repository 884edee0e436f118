// Telnet (placeholder until the platform lands).
#include "door/posix/telnet.h"

namespace vel {
void telnet_receive(telnet_filter&, std::string_view received, std::string& data, std::string&) { data.append(received); }
std::string telnet_escape(std::string_view output) { return std::string(output); }
std::string telnet_greeting() { return {}; }
}  // namespace vel
