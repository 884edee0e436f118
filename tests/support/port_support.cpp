// Loopback ports for the listening-line tests.
#include "support/port_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vel::test {

int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("free_port: no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  if (!bound) throw std::runtime_error("free_port: no loopback port to bind");
  return ntohs(address.sin_port);
}

namespace {

// True when a socket in the table (/proc/net/tcp or tcp6) listens on the
// port: its local address ends in ":PORT" (hexadecimal) and its state is 0A.
bool listed_as_listening(const char* table, int port) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    if (!(fields >> slot >> local >> remote >> state)) continue;
    const std::size_t colon = local.rfind(':');
    if (colon == std::string::npos || state != "0A") continue;
    if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) return true;
  }
  return false;
}

}  // namespace

testing::AssertionResult wait_until_listening(int port, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (listed_as_listening("/proc/net/tcp", port) || listed_as_listening("/proc/net/tcp6", port))
      return testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() >= deadline) {
      std::ostringstream said;
      said << "nothing listened on port " << port << " within " << seconds << " s";
      return testing::AssertionFailure() << said.str();
    }
    ::poll(nullptr, 0, 10);  // the kernel has no notice of a new listener to wait on
  }
}

}  // namespace vel::test
