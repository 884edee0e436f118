// The wait for a listening port: it sees a listener without connecting to
// it, and fails, saying which port, when nothing listens in time.
#include "support/port_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace vel::test {
namespace {

TEST(PortSupport, AListenerIsSeenWithoutAConnectionAndASilentPortFails) {
  const int port = free_port();
  EXPECT_GT(port, 0);
  const testing::AssertionResult none = wait_until_listening(port, 0.1);
  EXPECT_FALSE(none);
  EXPECT_EQ(std::string(none.message()), "nothing listened on port " + std::to_string(port) + " within 0.1 s");

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  EXPECT_TRUE(wait_until_listening(port, 5));
  pollfd waiting{listener, POLLIN, 0};
  EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "the wait connected";
  ::close(listener);
}

}  // namespace
}  // namespace vel::test
