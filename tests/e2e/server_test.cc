// The game server end to end, under systemd-socket-activate (the accept engine, as systemd's
// Accept=yes sockets run it): each connection starts quizlord-server on it, which runs the real
// door. Callers are crafted RLogin handshakes on sockets of the test's own, Debian's RLogin client
// and telnet client on pseudo-terminals, and hostile connections.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/background_program.h"
#include "tests/e2e/game_files.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/turn_dialogue.h"
#include "tests/support/tcp_line.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using e2e::ReadFile;
using e2e::Verdict;

constexpr char kRloginClient[] = "/usr/bin/rsh-redone-rlogin";
constexpr char kTelnetClient[] = "/usr/bin/inetutils-telnet";
constexpr char kSocketActivate[] = "/usr/bin/systemd-socket-activate";

std::string Handshake(const std::string& client, const std::string& server, const std::string& terminal) {
  return std::string(1, '\0') + client + '\0' + server + '\0' + terminal + '\0';
}

int Connect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// quizlord-server PROTOCOL under systemd-socket-activate --inetd -a on a loopback port, its log
// (the engine's lines, the server's and the doors') in a file.
class ActivatedServer {
 public:
  ActivatedServer(const std::string& protocol, const std::string& config, const std::string& log) : log_(log) {
    port_ = e2e::UnusedLoopbackPort();
    pid_ = e2e::SpawnInOwnGroup({kSocketActivate, "--inetd", "-a", "-l", "127.0.0.1:" + std::to_string(port_),
                                 QUIZLORD_SERVER, protocol, "--config", config},
                                log);
    const auto until = steady_clock::now() + std::chrono::seconds(10);
    while (ReadFile(log_).find("Listening on") == std::string::npos && steady_clock::now() < until) {
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
  ~ActivatedServer() {
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);  // the engine and any server still running
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  std::string Log() const { return ReadFile(log_); }
  // Waits until the log holds `text` `times` times; false when it did not within `timeout`.
  bool WaitForLog(const std::string& text, int times = 1, milliseconds timeout = milliseconds(15000)) const {
    const auto until = steady_clock::now() + timeout;
    for (;;) {
      if (Count(Log(), text) >= times) return true;
      if (steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
  static int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }

 private:
  std::string log_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A caller on a socket of the test's own, a BBS terminal (code page 437, ANSI) reading the screen.
class SocketCaller {
 public:
  explicit SocketCaller(int port) : fd_(Connect(port)), screen_(25, 80, false) {}
  ~SocketCaller() { HangUp(); }
  bool connected() const { return fd_ >= 0; }

  void Send(const std::string& bytes) {
    if (fd_ >= 0) send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  void HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Reads for up to `timeout_ms`; false once the server closed the line.
  bool Pump(int timeout_ms) {
    if (fd_ < 0) return false;
    bool closed = false;
    const std::string bytes = testing_support::ReadWaiting(fd_, timeout_ms, closed);
    received_ += bytes;
    screen_.Feed(bytes.data(), bytes.size());
    const std::string replies = screen_.TakeReplies();
    if (!replies.empty()) Send(replies);
    return !closed;
  }
  bool WaitFor(const std::string& text, milliseconds timeout = milliseconds(15000)) {
    const auto until = steady_clock::now() + timeout;
    while (screen_.Text().find(text) == std::string::npos && received_.find(text) == std::string::npos) {
      if (steady_clock::now() >= until || !Pump(10)) return screen_.Text().find(text) != std::string::npos;
    }
    return true;
  }
  // Waits until the server closes the line; false when it has not within `timeout`.
  bool WaitForClose(milliseconds timeout) {
    const auto until = steady_clock::now() + timeout;
    while (Pump(10)) {
      if (steady_clock::now() >= until) return false;
    }
    return true;
  }
  const std::string& received() const { return received_; }
  const e2e::EmulatedTerminal& screen() const { return screen_; }

 private:
  int fd_;
  e2e::EmulatedTerminal screen_;
  std::string received_;
};

// The files under `directory` with their sizes and times, to show that nothing was written.
std::map<std::string, std::string> Snapshot(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    struct stat st{};
    stat(entry.path().c_str(), &st);
    files[entry.path().string()] = std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
                                   std::to_string(st.st_mtim.tv_nsec);
  }
  return files;
}

// A whole turn from the title screen's pause to the door's end.
void PlayWholeTurn(const e2e::TurnDialogue::Type& type, const e2e::TurnDialogue::WaitFor& wait_for) {
  ASSERT_TRUE(wait_for("< Hit any key to continue >"));
  ASSERT_TRUE(e2e::PlayTurnFromTheTitle(type, wait_for));
}

// The turn's wait for a text on a caller's screen, the screen reported when it did not come.
e2e::TurnDialogue::WaitFor WaitingOn(SocketCaller& caller) {
  return [&caller](const std::string& text) {
    const bool came = caller.WaitFor(text);
    EXPECT_TRUE(came) << "waiting for '" << text << "':\n" << caller.screen().Text();
    return came;
  };
}
e2e::TurnDialogue::WaitFor WaitingOn(e2e::PtySession& client) {
  return [&client](const std::string& text) {
    const bool came = client.WaitForText(text, milliseconds(15000));
    EXPECT_TRUE(came) << "waiting for '" << text << "':\n" << client.screen().Text();
    return came;
  };
}
e2e::TurnDialogue::Type TypingOn(e2e::PtySession& client) {
  return [&client](const std::string& keys) { client.Type(keys); };
}

std::string LocalUserName() {
  const passwd* user = getpwuid(getuid());
  return user != nullptr ? user->pw_name : "";
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = e2e::MakeGameDirectory();  // a scratch directory, the game directories inside
    game_ = root_ + "/main";
    other_ = root_ + "/other";
    work_ = root_ + "/work";
    for (const std::string& game : {game_, other_}) {
      fs::create_directory(game);
      for (const auto& entry : fs::directory_iterator(root_)) {
        if (entry.is_regular_file()) fs::copy_file(entry.path(), game + "/" + entry.path().filename().string());
      }
      e2e::WriteTurnBanks(game);
    }
    log_ = root_ + "/server.log";
  }
  void TearDown() override { e2e::RemoveDirectory(root_); }

  // server.cfg of `lines`, with the work folder and the door under test.
  std::string Config(const std::string& lines) {
    const std::string path = root_ + "/server.cfg";
    e2e::WriteFile(path, lines + "work " + work_ + "\ndoor " + QUIZLORD_BINARY + "\n");
    return path;
  }

  // The players' names in byte order (the file keeps them by score), each ending in ';'.
  std::string Players(const std::string& game) {
    std::vector<std::string> names;
    for (const e2e::Player& player : e2e::ReadPlayers(ReadFile(game + "/user.dat"))) names.push_back(player.name);
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names) list += name + ";";
    return list;
  }

  std::string root_, game_, other_, work_, log_;
};

// A crafted handshake in either order of the two user-name fields plays a whole turn, and the
// client's window sizes, one of them split across three reads, never reach the game. The node's
// drop file gives the door the caller, the terminal's speed and the board's minutes.
TEST_F(ServerTest, ACraftedHandshakeInEitherFieldOrderPlaysAWholeTurn) {
  ActivatedServer server("rlogin", Config("board RETRO key-of-retro " + game_ + " minutes 25\n"), log_);
  struct Case {
    const char* name;
    std::string handshake;
    std::string caller;
    std::string speed;
  };
  const Case cases[] = {
      {"the caller's name first", Handshake("Rita Remote", "key-of-retro", "ansi-bbs/38400"), "Rita Remote", "38400"},
      {"the key first", Handshake("key-of-retro", "Kim Keyfirst", "xtrn=quizlord"), "Kim Keyfirst", "0"},
  };
  const std::string window = std::string("\xff\xffss\x00\x19\x00\x50\x00\x00\x00\x00", 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SocketCaller caller(server.port());
    ASSERT_TRUE(caller.connected());
    caller.Send(c.handshake);
    ASSERT_TRUE(caller.WaitFor("< Hit any key to continue >")) << caller.screen().Text();
    EXPECT_EQ(caller.received()[0], '\0') << "the handshake answered with one NUL";
    auto type = [&](const std::string& keys) {
      // A window size before each key, the first split across three reads.
      caller.Send(window.substr(0, 3));
      caller.Pump(20);
      caller.Send(window.substr(3, 5));
      caller.Pump(20);
      caller.Send(window.substr(8) + window + keys);
    };
    PlayWholeTurn(type, WaitingOn(caller));
    EXPECT_TRUE(caller.WaitForClose(milliseconds(10000)));
    EXPECT_TRUE(server.WaitForLog(": board RETRO: caller " + c.caller + ": node 1: ended: normal (exit 0)"))
        << server.Log();
    EXPECT_NE(server.Log().find("quizlord-server: rlogin 127.0.0.1:"), std::string::npos);
    std::istringstream drop_file(ReadFile(work_ + "/RETRO/node1/DOOR32.SYS"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(drop_file, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "1\r") << "a plain stream: the RLogin layer comes from QUIZLORD_COM1";
    EXPECT_EQ(lines[2], c.speed + "\r");
    EXPECT_EQ(lines[5], c.caller + "\r");
    EXPECT_EQ(lines[8], "25\r") << "the board's minutes";
    EXPECT_EQ(lines[10], "1\r") << "the node";
  }
  EXPECT_EQ(Players(game_), "KIM KEYFIRST;RITA REMOTE;") << "a board alone keeps its callers' names";
  EXPECT_EQ(server.Log().find("key-of-retro"), std::string::npos) << "no key in the log";
}

// Debian's RLogin client, as a BBS's RLogin-out: its local user name is the caller, -l the key.
TEST_F(ServerTest, ARealRloginClientPlaysAWholeTurn) {
  if (access(kRloginClient, X_OK) != 0) GTEST_SKIP() << "rsh-redone-client is not installed";
  ActivatedServer server("rlogin", Config("board RETRO key-of-retro " + game_ + "\n"), log_);
  e2e::RunOptions options;
  options.program = kRloginClient;
  options.args = {"-p", std::to_string(server.port()), "-l", "key-of-retro", "127.0.0.1"};
  options.env = {"TERM=ansi"};
  e2e::PtySession client(options);
  PlayWholeTurn(TypingOn(client), WaitingOn(client));
  EXPECT_NE(client.WaitForExit(milliseconds(10000)), -1) << "the client ends with the door";
  const std::string caller = LocalUserName();
  EXPECT_TRUE(server.WaitForLog(": board RETRO: caller " + caller + ": node 1: ended: normal (exit 0)"))
      << server.Log();
  std::string upper = caller;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(Players(game_), upper + ";");
}

// A telnet caller registers and plays, hangs up, and comes back with the password to be told the
// turn is played; the password is stored hashed in a file only the user reads.
TEST_F(ServerTest, ATelnetCallerRegistersAndComesBackWithThePassword) {
  if (access(kTelnetClient, X_OK) != 0) GTEST_SKIP() << "inetutils-telnet is not installed";
  ActivatedServer server("telnet", Config("telnet " + game_ + "\n"), log_);
  e2e::RunOptions options;
  options.program = kTelnetClient;
  options.args = {"127.0.0.1", std::to_string(server.port())};
  {
    e2e::PtySession client(options);
    ASSERT_TRUE(client.WaitForText("Your name:", milliseconds(10000))) << client.screen().Text() << server.Log();
    client.Type("Tess Telnet\r");
    ASSERT_TRUE(client.WaitForText("Register this name? (Y/N)")) << client.screen().Text();
    client.Type("y");
    ASSERT_TRUE(client.WaitForText("Choose a password:"));
    client.Type("sesame-7\r");
    ASSERT_TRUE(client.WaitForText("Type it again:"));
    client.Type("sesame-7\r");
    const e2e::TurnDialogue::Type type = TypingOn(client);
    const e2e::TurnDialogue::WaitFor wait_for = WaitingOn(client);
    ASSERT_TRUE(wait_for("< Hit any key to continue >"));
    type(" ");
    ASSERT_TRUE(wait_for("Exit to BBS"));
    e2e::TurnDialogue turn(type, wait_for);
    ASSERT_TRUE(turn.Play("p", e2e::TurnBanksAnswers(Verdict::kRight)));
    ASSERT_TRUE(turn.Decline());
    EXPECT_EQ(client.screen().Text().find("sesame"), std::string::npos);
    client.HangUp();
  }
  ASSERT_TRUE(server.WaitForLog(": board telnet: caller Tess Telnet: node 1: ended: lost carrier (exit 0)"))
      << server.Log();
  EXPECT_NE(server.Log().find("quizlord-server: telnet 127.0.0.1:"), std::string::npos);

  const std::string passwords = game_ + "/passwords.dat";
  EXPECT_EQ(ReadFile(passwords).find("sesame"), std::string::npos);
  EXPECT_EQ(ReadFile(passwords).rfind("TESS TELNET\t$", 0), 0u) << ReadFile(passwords);
  struct stat st{};
  ASSERT_EQ(stat(passwords.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  e2e::PtySession back(options);
  ASSERT_TRUE(back.WaitForText("Your name:", milliseconds(10000)));
  back.Type("tess telnet\r");
  ASSERT_TRUE(back.WaitForText("Password:"));
  back.Type("wrong-one\r");
  ASSERT_TRUE(back.WaitForText("Wrong password."));
  back.Type("sesame-7\r");
  ASSERT_TRUE(back.WaitForText("< Hit any key to continue >", milliseconds(15000))) << back.screen().Text();
  back.Type(" ");
  ASSERT_TRUE(back.WaitForText("Exit to BBS"));
  back.Type("p");
  EXPECT_TRUE(back.WaitForText("Already played today, try again tomorrow!")) << back.screen().Text();
  EXPECT_EQ(Players(game_), "TESS TELNET;");
}

TEST_F(ServerTest, ThreeWrongPasswordsEndTheTelnetCall) {
  e2e::WriteFile(game_ + "/passwords.dat", "TESS\t$y$j9T$notreal$notreal\n");
  ActivatedServer server("telnet", Config("telnet " + game_ + "\n"), log_);
  const auto before = Snapshot(game_);
  SocketCaller caller(server.port());
  ASSERT_TRUE(caller.WaitFor("Your name:"));
  caller.Send("Tess\r\n");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(caller.WaitFor("Password:"));
    caller.Send("guess" + std::to_string(i) + "\r\n");
    caller.Pump(50);
  }
  ASSERT_TRUE(caller.WaitFor("Three wrong passwords: goodbye."));
  EXPECT_TRUE(caller.WaitForClose(milliseconds(5000)));
  EXPECT_TRUE(server.WaitForLog(": refused: caller Tess: wrong passwords")) << server.Log();
  EXPECT_EQ(Snapshot(game_), before) << "nothing written in the game";
}

// Two boards in one game: a caller of one name on each is two players, shown with the board.
TEST_F(ServerTest, TwoBoardsSharingAGameKeepTheirCallersOfOneNameApart) {
  ActivatedServer server("rlogin",
                         Config("board RETRO key-of-retro " + game_ + "\nboard GOLD key-of-gold! " + game_ + "\n"),
                         log_);
  for (const char* tag : {"RETRO", "GOLD"}) {
    const std::string key = std::string(tag) == "RETRO" ? "key-of-retro" : "key-of-gold!";
    SocketCaller caller(server.port());
    caller.Send(Handshake("Sam Same", key, "ansi/9600"));
    PlayWholeTurn([&](const std::string& keys) { caller.Send(keys); }, WaitingOn(caller));
    EXPECT_TRUE(caller.WaitForClose(milliseconds(10000)));
    EXPECT_TRUE(server.WaitForLog(std::string(": board ") + tag + ": caller Sam Same@" + tag + ": node 1: ended: normal"))
        << server.Log();
  }
  EXPECT_EQ(Players(game_), "SAM SAME@GOLD;SAM SAME@RETRO;");
}

// A board of two nodes: the third caller at once is told all are busy; a caller who hangs up in
// the middle of a question frees the node within a second.
TEST_F(ServerTest, TheThirdCallerOfTwoNodesIsBusyAndAHangUpFreesTheNodeAtOnce) {
  ActivatedServer server("rlogin", Config("board RETRO key-of-retro " + game_ + " nodes 2\n"), log_);
  SocketCaller first(server.port());
  first.Send(Handshake("First Caller", "key-of-retro", "ansi/38400"));
  ASSERT_TRUE(first.WaitFor("< Hit any key to continue >"));
  SocketCaller second(server.port());
  second.Send(Handshake("Second Caller", "key-of-retro", "ansi/38400"));
  ASSERT_TRUE(second.WaitFor("< Hit any key to continue >"));
  second.Send(" ");
  ASSERT_TRUE(second.WaitFor("Exit to BBS"));
  second.Send("p");
  ASSERT_TRUE(second.WaitFor("a) Berlin  b) Paris  c) Rome")) << second.screen().Text();

  SocketCaller third(server.port());
  third.Send(Handshake("Third Caller", "key-of-retro", "ansi/38400"));
  EXPECT_TRUE(third.WaitForClose(milliseconds(5000)));
  EXPECT_NE(third.received().find("All 2 nodes are busy, try again in a few minutes."), std::string::npos)
      << third.received();
  EXPECT_TRUE(server.WaitForLog(": board RETRO: caller Third Caller: all nodes busy")) << server.Log();

  // The node is free when its lock can be taken.
  const std::string node_lock = work_ + "/RETRO/node2/node.lck";
  const int lock = open(node_lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0) << node_lock;
  EXPECT_NE(flock(lock, LOCK_EX | LOCK_NB), 0) << "node 2 is held while its caller plays";
  second.HangUp();
  const auto hung_up = steady_clock::now();
  while (flock(lock, LOCK_EX | LOCK_NB) != 0 && steady_clock::now() - hung_up < milliseconds(5000)) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  const auto freed_ms = std::chrono::duration_cast<milliseconds>(steady_clock::now() - hung_up).count();
  flock(lock, LOCK_UN);
  close(lock);
  RecordProperty("node_freed_ms", static_cast<int>(freed_ms));
  EXPECT_LT(freed_ms, 1000) << "node 2 was freed " << freed_ms << " ms after the hang-up";
  SocketCaller again(server.port());
  again.Send(Handshake("Third Caller", "key-of-retro", "ansi/38400"));
  EXPECT_TRUE(again.WaitFor("< Hit any key to continue >")) << again.received();
  EXPECT_TRUE(server.WaitForLog(": caller Second Caller: node 2: ended: lost carrier (exit 0)")) << server.Log();
}

// Each hostile handshake is refused with a line where one can be sent, the connection closed, a
// log line naming the source, and nothing written in the game directory.
TEST_F(ServerTest, HostileHandshakesAreRefusedAndWriteNothing) {
  ActivatedServer server("rlogin", Config("board RETRO key-of-retro " + game_ + "\n"), log_);
  const auto before = Snapshot(game_);
  struct Case {
    const char* name;
    std::string bytes;
    std::string to_caller;
    std::string logged;
  };
  const std::string megabyte(1 << 20, 'x');
  const Case cases[] = {
      {"no NULs", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "did not begin as RLogin does", "refused: not an RLogin handshake"},
      {"a megabyte field", std::string(1, '\0') + "Rita" + '\0' + megabyte, "longer than this server takes",
       "refused: handshake field too long"},
      {"the wrong key", Handshake("Rita", "key-of-nobody", "ansi/9600"), "This board is not linked to this game server.",
       "refused: wrong key"},
      {"a key one byte off", Handshake("Rita", "key-of-retrp", "ansi/9600"), "This board is not linked", "refused: wrong key"},
      {"a name of control characters", Handshake("\x1b\r\n", "key-of-retro", "ansi/9600"), "gives no caller name",
       "refused: no caller name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int refused = ActivatedServer::Count(server.Log(), c.logged);
    SocketCaller caller(server.port());
    caller.Send(c.bytes);
    EXPECT_TRUE(caller.WaitForClose(milliseconds(5000)));
    EXPECT_NE(caller.received().find(c.to_caller), std::string::npos) << caller.received().substr(0, 200);
    EXPECT_TRUE(server.WaitForLog("quizlord-server: rlogin 127.0.0.1:", 1)) << server.Log();
    EXPECT_TRUE(server.WaitForLog(c.logged, refused + 1)) << server.Log();
  }
  EXPECT_EQ(Snapshot(game_), before);
  EXPECT_FALSE(fs::exists(work_)) << "no node was taken";
}

// A handshake that stalls for 30 seconds is closed after ten.
TEST_F(ServerTest, AStalledHandshakeIsClosedAfterTenSeconds) {
  ActivatedServer server("rlogin", Config("board RETRO key-of-retro " + game_ + "\n"), log_);
  const auto before = Snapshot(game_);
  SocketCaller caller(server.port());
  const auto start = steady_clock::now();
  caller.Send(std::string(1, '\0') + "Rita");
  EXPECT_TRUE(caller.WaitForClose(milliseconds(30000)));
  const auto waited = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
  EXPECT_GE(waited, 9500);
  EXPECT_LE(waited, 12000);
  EXPECT_NE(caller.received().find("did not come within 10 seconds"), std::string::npos);
  EXPECT_TRUE(server.WaitForLog(": refused: handshake timed out")) << server.Log();
  EXPECT_EQ(Snapshot(game_), before);
}

// 200 connections opened at once and dropped, half of them mid-handshake: each server ends with
// its log line, nothing is written, and a caller after them is served.
TEST_F(ServerTest, TwoHundredConnectionsDroppedAtOnceLeaveTheServerServing) {
  ActivatedServer server("rlogin", Config("board RETRO key-of-retro " + game_ + "\n"), log_);
  const auto before = Snapshot(game_);
  std::vector<int> connections;
  for (int i = 0; i < 200; ++i) {
    const int fd = Connect(server.port());
    if (fd < 0) continue;
    if (i % 2 == 1) send(fd, "\0Rita\0key-", 10, MSG_NOSIGNAL);
    connections.push_back(fd);
  }
  EXPECT_EQ(connections.size(), 200u);
  for (int fd : connections) close(fd);
  EXPECT_TRUE(server.WaitForLog(": refused: closed during the handshake", 200, milliseconds(60000)))
      << ActivatedServer::Count(server.Log(), ": refused: closed during the handshake") << " of 200";
  EXPECT_EQ(Snapshot(game_), before);

  SocketCaller caller(server.port());
  caller.Send(Handshake("Rita Remote", "key-of-retro", "ansi/38400"));
  EXPECT_TRUE(caller.WaitFor("< Hit any key to continue >")) << caller.screen().Text();
}

}  // namespace
