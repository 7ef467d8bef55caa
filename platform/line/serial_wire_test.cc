#include "platform/line/serial_wire.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/line/caller_line.h"
#include "platform/local/screen.h"
#include "tests/support/default_serial_line.h"
#include "tests/support/door_fixture.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/fakes.h"
#include "tests/support/loopback_wire.h"

namespace {

using platform::FdWire;
using platform::LineProtocol;
using platform::LineStack;

// A line of `protocol` on the descriptors, put together as a configured port's is.
FdWire& Compose(LineStack& line, int in_fd, int out_fd, LineProtocol protocol = LineProtocol::kRaw) {
  platform::ComposeLine(line, in_fd, out_fd, protocol);
  return line.wire;
}

std::string ReadSome(FdWire& wire) {
  std::uint8_t buffer[512];
  std::string got;
  for (int i = 0; i < 50; ++i) {
    std::size_t n = wire.Read(buffer, sizeof buffer);
    got.append(reinterpret_cast<char*>(buffer), n);
    if (n == 0 && !got.empty()) break;
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return got;
}

std::string ReadPeer(int fd, int wait_ms = 1000) {
  char buffer[512];
  pollfd pfd{fd, POLLIN, 0};
  if (poll(&pfd, 1, wait_ms) <= 0) return {};
  ssize_t n = read(fd, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// `size` bytes from `fd`, or what came within a second: a pseudo-terminal may pass one write on
// in pieces.
std::string ReadPeerBytes(int fd, std::size_t size) {
  std::string got;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (got.size() < size && std::chrono::steady_clock::now() < until) got += ReadPeer(fd, 10);
  return got;
}

// The hang-up is looked for at most every few milliseconds.
bool CarrierAfterAWhile(FdWire& wire) {
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return wire.Carrier();
}

void Send(FdWire& wire, std::string_view text) {
  wire.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(FdWireTest, SocketCarriesBytesAndDropsCarrierWhenThePeerCloses) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  LineStack line;
  FdWire& wire = Compose(line, fds[0], fds[0]);
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  Send(wire, all);
  EXPECT_EQ(ReadPeer(fds[1]), all);
  ASSERT_EQ(write(fds[1], "key", 3), 3);
  EXPECT_EQ(ReadSome(wire), "key");
  EXPECT_TRUE(CarrierAfterAWhile(wire));

  ASSERT_EQ(write(fds[1], "last", 4), 4);
  close(fds[1]);
  EXPECT_EQ(ReadSome(wire), "last") << "bytes sent before the hang-up still arrive";
  EXPECT_FALSE(CarrierAfterAWhile(wire));
  EXPECT_EQ(wire.InputFd(), -1) << "a closed line is no longer watched";
  // Writing to the closed line neither blocks nor kills; the bytes are dropped.
  std::string screen(100000, 'x');
  EXPECT_EQ(wire.Write(reinterpret_cast<const std::uint8_t*>(screen.data()), screen.size()), screen.size());
}

TEST(FdWireTest, SocketHangUpIsSeenWithoutReading) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  LineStack line;
  FdWire& wire = Compose(line, fds[0], fds[0]);
  close(fds[1]);
  EXPECT_FALSE(CarrierAfterAWhile(wire));
}

// A read of the line is a look at it as well: the carrier is not asked again in the same
// millisecond of the clock, and a read that found nothing says so for that millisecond. A caller
// who typed and hung up at once is seen gone at the next look.
TEST(FdWireTest, AReadIsALookAtTheLineForItsMillisecond) {
  struct Case {
    const char* name;
    const char* typed;  // before the read; the caller hangs up after it
    bool nothing_to_read;
  };
  const Case cases[] = {{"nothing typed", "", true}, {"keys typed", "key", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::FakeClock clock;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    LineStack line;
    FdWire& wire = Compose(line, fds[0], fds[0]);
    clock.Advance(1);
    const std::string typed = c.typed;
    if (!typed.empty()) {
      ASSERT_EQ(write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    }
    std::uint8_t buffer[16];
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), wire.Read(buffer, sizeof buffer)), typed);
    const std::uint64_t now_ms = clock.MonotonicMs();
    EXPECT_EQ(wire.NothingToReadAt(now_ms), c.nothing_to_read);
    EXPECT_FALSE(wire.NothingToReadAt(now_ms + 1)) << "the answer is only for its millisecond";
    close(fds[1]);
    EXPECT_TRUE(wire.Carrier()) << "the read looked at the line in this millisecond";
    clock.Advance(1);
    EXPECT_FALSE(wire.Carrier()) << "the next millisecond's look sees the caller gone";
  }
}

TEST(FdWireTest, PipeKeepsCarrierUntilItsBytesAreRead) {
  int in[2];
  int out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  LineStack line;
  FdWire& wire = Compose(line, in[0], out[1]);
  ASSERT_EQ(write(in[1], "ab", 2), 2);
  close(in[1]);
  EXPECT_TRUE(CarrierAfterAWhile(wire));
  EXPECT_EQ(ReadSome(wire), "ab");
  EXPECT_FALSE(CarrierAfterAWhile(wire));
  close(out[0]);
  signal(SIGPIPE, SIG_IGN);  // as the program runs
  EXPECT_EQ(wire.Write(reinterpret_cast<const std::uint8_t*>("gone"), 4), 4u) << "dropped";
}

TEST(FdWireTest, PtyCarrierIsTheOtherSideBeingOpen) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  LineStack line;
  FdWire& wire = Compose(line, slave, slave);
  wire.SetDivisor(3);
  ASSERT_EQ(write(master, "\r\x03\x7f", 3), 3);
  EXPECT_EQ(ReadSome(wire), "\r\x03\x7f") << "raw mode: no translation, no signals";
  Send(wire, "\n\x1b[0m");
  EXPECT_EQ(ReadPeer(master), "\n\x1b[0m");
  EXPECT_TRUE(CarrierAfterAWhile(wire));
  close(master);
  EXPECT_FALSE(CarrierAfterAWhile(wire));
}

TEST(FdWireTest, TelnetNegotiationIsTakenOutOfTheKeys) {
  struct Case {
    const char* name;
    std::string received;
    std::string keys;
  };
  const Case cases[] = {
      {"option replies", "\xff\xfd\x01\xff\xfd\x03" "a\xff\xfb\x18" "b", "ab"},
      {"subnegotiation", "\xff\xfa\x18\x01" "xterm\xff\xf0" "c", "c"},
      {"doubled 255", "\xff\xff" "d", "\xff" "d"},
      {"Enter as CR NUL", std::string("1\r\0" "2", 4), "1\r2"},
      {"Enter as CR LF", "1\r\n2", "1\r2"},
      {"two-byte command", "\xff\xf1" "e", "e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    LineStack line;
    FdWire& wire = Compose(line, fds[0], fds[0], LineProtocol::kTelnet);
    // Byte by byte, so that no sequence relies on arriving in one piece.
    std::string keys;
    for (char ch : c.received) {
      ASSERT_EQ(write(fds[1], &ch, 1), 1);
      std::uint8_t buffer[16];
      for (int i = 0; i < 100; ++i) {
        std::size_t n = wire.Read(buffer, sizeof buffer);
        keys.append(reinterpret_cast<char*>(buffer), n);
        pollfd pfd{fds[0], POLLIN, 0};
        if (n == 0 && poll(&pfd, 1, 0) == 0) break;
      }
    }
    EXPECT_EQ(keys, c.keys);
    close(fds[1]);
  }
}

// On a line without telnet the LF or NUL of an Enter is taken out too, also when it comes in a
// read of its own.
TEST(FdWireTest, RawLineTakesCrLfAndCrNulAsOneEnter) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  LineStack line;
  FdWire& wire = Compose(line, fds[0], fds[0]);
  ASSERT_EQ(write(fds[1], "1\r\n2\r", 5), 5);
  EXPECT_EQ(ReadSome(wire), "1\r2\r");
  ASSERT_EQ(write(fds[1], "\0" "3\n", 3), 3);
  EXPECT_EQ(ReadSome(wire), "3\n") << "a LF after a key stays a key";
  close(fds[1]);
}

TEST(FdWireTest, TelnetSendsGreetingAndDoubles255) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  LineStack line;
  FdWire& wire = Compose(line, fds[0], fds[0], LineProtocol::kTelnet);
  EXPECT_EQ(ReadPeer(fds[1]), "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03");
  Send(wire, "a\xff" "b");
  EXPECT_EQ(ReadPeer(fds[1]), "a\xff\xff" "b");
  close(fds[1]);
}

// An RLogin line: the client's window sizes come out below the UTF-8 translation (their 0xFF
// bytes are no UTF-8, which would drop them and let the rest through as keys), and Enter
// arrives as one CR. From a drop file's descriptor too, when QUIZLORD_COMn names that descriptor
// with the scheme (as the game server starts the door).
TEST(LineSchemes, RloginTakesWindowSizesOutUnderUtf8FromTheSchemeAndFromADropFile) {
  const std::string window = std::string("\xff\xffss\x00\x18\x00\x50\x00\x00\x00\x00", 12);
  const std::string keys = "a" + window + "\u00e9\r\n";
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  LineStack line;
  platform::ComposeLine(line, fds[0], fds[0], platform::FindLineScheme("rlogin-fd:9").protocol);
  platform::ApplyUtf8Setting(line, platform::Utf8Setting::kOn);
  ASSERT_EQ(write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  EXPECT_EQ(ReadSome(line.wire), "a\x82\r");
  close(fds[1]);

  int inherited[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, inherited), 0);
  const std::string setting = "rlogin-fd:" + std::to_string(inherited[0]);
  setenv("QUIZLORD_COM4", setting.c_str(), 1);
  platform::UseInheritedLine(4, inherited[0]);
  platform::SerialWire* wire = platform::OpenConfiguredWire(4);
  platform::UseInheritedLine(4, -1);
  unsetenv("QUIZLORD_COM4");
  ASSERT_EQ(write(inherited[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  std::uint8_t buffer[64];
  std::string got;
  for (int i = 0; i < 100 && got.size() < 4; ++i) {
    got.append(reinterpret_cast<char*>(buffer), wire->Read(buffer, sizeof buffer));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(got, "a\xc3\xa9\r") << "no UTF-8 set for COM4, so the letter's two bytes are keys";
  close(inherited[1]);
}

// The layers a setting's scheme stacks, over a socket pair, a pair of pipes and a terminal alike:
// the caller's terminal answers the UTF-8 check, so UTF-8 goes on top of telnet or the Enter
// filter.
TEST(LineSchemes, TelnetAndUtf8StackOverASocketAPipeAndATerminalAlike) {
  const std::string greeting = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03";
  const std::string probe = std::string(platform::kUtf8Probe) + platform::kUtf8ProbeErase;
  // The caller types an e acute, a telnet WILL NAWS, a key and Enter as CR LF.
  const std::string keys = "\u00e9\xff\xfb\x1f" "t\r\n";
  enum class Ends { kSocketPair, kPipes, kPty };
  struct Case {
    const char* name;
    Ends ends;
    const char* setting;
    std::string sent_first;  // on the line before the door's output
    std::string keys_read;
    std::string answer;  // what the door answers the caller's keys
  };
  const Case cases[] = {
      {"telnet-fd over a socket pair", Ends::kSocketPair, "telnet-fd:9", greeting + probe, "\x82t\r", "\xff\xfe\x1f"},
      {"telnet-fd over pipes", Ends::kPipes, "telnet-fd:9", greeting + probe, "\x82t\r", "\xff\xfe\x1f"},
      {"telnet-fd over a terminal", Ends::kPty, "telnet-fd:9", greeting + probe, "\x82t\r", "\xff\xfe\x1f"},
      {"telnet over a socket pair", Ends::kSocketPair, "telnet:127.0.0.1:23", greeting + probe, "\x82t\r", "\xff\xfe\x1f"},
      // No telnet: the command's bytes are no UTF-8 and go, its option byte stays a key.
      {"fd over pipes", Ends::kPipes, "fd:9", probe, "\x82\x1ft\r", ""},
      {"a device path over a socket pair", Ends::kSocketPair, "/dev/ttyS0", probe, "\x82\x1ft\r", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int door_in = -1;
    int door_out = -1;
    int peer_in = -1;
    int peer_out = -1;
    if (c.ends == Ends::kSocketPair) {
      int fds[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
      door_in = door_out = fds[0];
      peer_in = peer_out = fds[1];
    } else if (c.ends == Ends::kPipes) {
      int to_door[2];
      int from_door[2];
      ASSERT_EQ(pipe(to_door), 0);
      ASSERT_EQ(pipe(from_door), 0);
      door_in = to_door[0];
      door_out = from_door[1];
      peer_in = from_door[0];
      peer_out = to_door[1];
    } else {
      termios raw{};
      cfmakeraw(&raw);  // raw from the start, so that the report written first is not echoed
      ASSERT_EQ(openpty(&peer_in, &door_in, nullptr, &raw, nullptr), 0);
      door_out = door_in;
      peer_out = peer_in;
    }
    ASSERT_EQ(write(peer_out, "\x1b[24;2R", 8), 8) << "the UTF-8 terminal's cursor report";
    LineStack line;
    platform::ComposeLine(line, door_in, door_out, platform::FindLineScheme(c.setting).protocol);
    platform::ApplyUtf8Setting(line, platform::Utf8Setting::kAuto);
    EXPECT_TRUE(line.wire.HasLayer(line.utf8));
    Send(line.wire, "\xc9\xff");
    const std::string sent = c.sent_first + "\u2554\u00a0";
    EXPECT_EQ(ReadPeerBytes(peer_in, sent.size()), sent);
    ASSERT_EQ(write(peer_out, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    EXPECT_EQ(ReadSome(line.wire), c.keys_read);
    const std::string answered = c.answer.empty() ? ReadPeer(peer_in, 0) : ReadPeerBytes(peer_in, c.answer.size());
    EXPECT_EQ(answered, c.answer) << "answered as the keys were read";
    close(peer_in);
    if (peer_out != peer_in) close(peer_out);
  }
}

}  // namespace

namespace {

// A UTF-8 caller on a line that takes only part of what is written: every byte still arrives
// whole and in order, however the line cuts the writes.
TEST(FdWireTest, Utf8CallerGetsWholeCharactersThroughAFullLine) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  int small = 4096;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  LineStack line;
  FdWire& wire = Compose(line, fds[0], fds[0], LineProtocol::kTelnet);
  ReadPeer(fds[1]);
  platform::ApplyUtf8Setting(line, platform::Utf8Setting::kOn);
  std::string screen;
  for (int i = 0; i < 20000; ++i) screen += (i % 7 == 0) ? "a\xff" : "\xc9\xcd\xb0";
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += (i % 7 == 0) ? "a\u00a0" : "\u2554\u2550\u2591";

  std::string got;
  std::size_t done = 0;
  int short_writes = 0;
  while (done < screen.size()) {
    std::size_t put = wire.Write(reinterpret_cast<const std::uint8_t*>(screen.data()) + done, screen.size() - done);
    if (put < screen.size() - done) ++short_writes;
    done += put;
    char buffer[1500];  // less than a full socket buffer, so writes keep coming up short
    ssize_t n = recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  }
  wire.Write(nullptr, 0);  // sends what is still owed
  for (std::string more; !(more = ReadPeer(fds[1])).empty();) {
    got += more;
    wire.Write(nullptr, 0);
  }
  EXPECT_GT(short_writes, 10) << "the line never filled: the test shows nothing";
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);

  // The caller's UTF-8 keys come back as code page 437; the telnet commands among them go.
  std::string keys = "\u00e9\xff\xfb\x1f" "t\u00e9\r";
  ASSERT_EQ(write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  EXPECT_EQ(ReadSome(wire), "\x82t\x82\r");
  EXPECT_EQ(ReadPeer(fds[1]), "\xff\xfe\x1f") << "DONT NAWS";
  close(fds[1]);
}

}  // namespace

namespace {

TEST(SystemConsole, TheKernelsConsoleListNamesTheDevice) {
  struct Case {
    const char* active;  // nullptr: the list cannot be read
    const char* device;
    bool console;
  };
  const Case cases[] = {
      {"ttyS0\n", "/dev/ttyS0", true},
      {"tty0 ttyS0\n", "/dev/ttyS0", true},
      {"ttyS0 tty0\n", "/dev/ttyS0", true},
      {"tty0\n", "/dev/ttyS0", false},
      {"ttyS0\n", "/dev/ttyS1", false},
      {"ttyS10\n", "/dev/ttyS1", false},
      {"", "/dev/ttyS0", false},
      {nullptr, "/dev/ttyS0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.active ? c.active : "(none)") + " " + c.device);
    testing_support::FakeFileSystem files;
    if (c.active != nullptr) files.Put(platform::kActiveConsoles, c.active);
    EXPECT_EQ(platform::IsSystemConsole(c.device), c.console);
  }
}

// A fixed limit of the line passed by the program's own code ends it loudly, never silently.
TEST(LineLimitsDeathTest, PassingALimitIsAFaultThatNamesIt) {
  struct Case {
    const char* name;
    void (*pass)();
    const char* message;
  };
  const Case cases[] = {
      {"a layer more than the stack holds",
       [] {
         static LineStack line;
         static platform::EnterFilter more[FdWire::kMaxLayers + 1];
         for (platform::EnterFilter& layer : more) line.wire.PushLayer(layer);
       },
       "kMaxLayers"},
      {"COM0", [] { platform::OpenConfiguredWire(0); }, "kComPorts"},
      {"an inherited line for COM5", [] { platform::UseInheritedLine(platform::kComPorts + 1, 3); }, "kComPorts"},
      {"more descriptors kept than the ports have",
       [] {
         for (int fd = 1000; fd <= 1000 + platform::kMaxKeptLineDescriptors; ++fd) platform::KeepLineModes(fd, fd);
       },
       "kMaxKeptLineDescriptors"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(c.pass(), c.message);
  }
}

// COM1 left to its default while the kernel's console is /dev/ttyS0, as on many virtual machines.
using DefaultLineTest = testing_support::DoorTest;

TEST_F(DefaultLineTest, TheSystemConsoleIsRefusedWithAMessageNamingTheSetting) {
  testing_support::DefaultSerialLine default_line;
  testing_support::FakeFileSystem files;
  files.Put(platform::kActiveConsoles, "tty0 ttyS0\n");
  EXPECT_EQ(RunUntilExit([] { platform::OpenConfiguredWire(1); }), 0);
  EXPECT_EQ(testing_support::ScreenText(1).rfind(
                "\xFE ERROR: /dev/ttyS0 is the console! Set QUIZLORD_COM1 to the caller's line.", 0),
            0u)
      << testing_support::ScreenText(1);
}

}  // namespace
