// TCP ports for tests of a listening line: a free loopback port, and the
// wait until a program listens on it.
#pragma once

#include <gtest/gtest.h>

namespace vel::test {

// A loopback port that was free a moment ago.
int free_port();

// Waits until something listens on the loopback port, as /proc/net/tcp
// shows it: looking does not connect, so a door that takes one caller only
// keeps its call for the test's own client. Fails, saying so, when the time
// runs out.
[[nodiscard]] testing::AssertionResult wait_until_listening(int port, double seconds = 20);

}  // namespace vel::test
