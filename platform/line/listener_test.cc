/*
 * Checks the address parser against a table of texts, then runs the real accept loop on a loopback
 * port with a fake clock and sleeper. The test needs no second thread: a hook on the sleeper
 * connects the client from inside the wait, so the connection is pending when the loop comes to
 * accept. A byte written by the client then shows that the returned descriptor is the other end.
 */
#include "platform/line/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/fakes.h"

namespace {

TEST(ListenAddress, PortIsANumberFrom1To65535) {
  struct Case {
    const char* text;
    bool valid;
    const char* host;
    int port;
  };
  // 65536 and 99999 get through the digit loop and fail the range check after it; the 20-digit
  // port is stopped inside the loop, at its sixth digit.
  const Case cases[] = {
      {"127.0.0.1:2323", true, "127.0.0.1", 2323},
      {"[::1]:23", true, "::1", 23},
      {":1", true, "", 1},
      {"localhost:65535", true, "localhost", 65535},
      {"127.0.0.1:99999", false, "", 0},
      {"127.0.0.1:65536", false, "", 0},
      {"127.0.0.1:0", false, "", 0},
      {"127.0.0.1:-23", false, "", 0},
      {"127.0.0.1:+23", false, "", 0},
      {"127.0.0.1:23x", false, "", 0},
      {"127.0.0.1:telnet", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {"127.0.0.1:99999999999999999999", false, "", 0},
      {"2323", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform::ListenAddress address;
    ASSERT_EQ(platform::ParseListenAddress(c.text, &address), c.valid);
    if (!c.valid) continue;
    EXPECT_STREQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
  }
}


int free_port = 0;

// A port nobody listens on now (the kernel's choice for a socket bound to port 0).
int FreePort() {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(probe);
    return 0;
  }
  close(probe);
  return ntohs(address.sin_port);
}

// The caller connects while the listener waits; the wait went through the fake sleeper.
TEST(Listener, TheWaitForACallerGoesThroughTheWaitPoint) {
  testing_support::FakeClock clock;
  testing_support::FakeSleeper sleeper(clock);
  free_port = FreePort();
  ASSERT_NE(free_port, 0);
  // Static, like free_port at namespace scope, so that the hook can use both without a capture.
  static int client = -1;
  sleeper.on_wait = [](testing_support::FakeSleeper&) {
    // Later waits must not open a second connection.
    if (client >= 0) return;
    client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(free_port));
    // The kernel completes the handshake from the listen backlog, so this returns although accept
    // has not run yet.
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
  };
  char text[32];
  std::snprintf(text, sizeof text, "127.0.0.1:%d", free_port);
  const int caller = platform::AcceptOneCaller(text, 1);
  ASSERT_GE(caller, 0);
  EXPECT_GE(sleeper.descriptor_waits(), 1);
  // At least one full slice of the wait must have passed on the fake clock.
  EXPECT_GE(clock.MonotonicMs(), static_cast<std::uint64_t>(platform::kAcceptCheckMs));
  ASSERT_EQ(write(client, "k", 1), 1);
  char got = 0;
  EXPECT_EQ(read(caller, &got, 1), 1);
  EXPECT_EQ(got, 'k');
  close(caller);
  close(client);
  client = -1;
}

}  // namespace
