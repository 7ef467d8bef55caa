// What the door writes reaches a remote caller before the door pauses or does slow work, not
// when it next waits for a key or when the line closes. The caller timestamps every byte it
// receives.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/e2e/game_files.h"
#include "tests/e2e/pty_session.h"
#include "tests/support/door_sys_text.h"
#include "tests/support/tcp_line.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using e2e::ReadFile;
using e2e::WriteFile;

// A caller on a TCP connection that keeps, for every byte, the moment it arrived. While it
// waits it also reads the sysop's terminal, so the door never stalls on it.
class TimestampingCaller {
 public:
  explicit TimestampingCaller(e2e::PtySession& door) : door_(door) {}
  ~TimestampingCaller() {
    if (fd_ >= 0) close(fd_);
  }

  bool Connect(testing_support::TcpLine& line) {
    fd_ = line.HandOver();
    return fd_ >= 0;
  }

  void Type(const std::string& keys) {
    ASSERT_EQ(send(fd_, keys.data(), keys.size(), MSG_NOSIGNAL), static_cast<ssize_t>(keys.size()));
  }

  // Reads until `text` has arrived (after byte `from`); the time its last byte came, or nothing.
  bool WaitForText(const std::string& text, steady_clock::time_point* at = nullptr,
                   milliseconds timeout = milliseconds(5000)) {
    auto until = steady_clock::now() + timeout;
    for (;;) {
      std::size_t found = received_.find(text, searched_);
      if (found != std::string::npos) {
        searched_ = found + text.size();
        if (at != nullptr) *at = times_[searched_ - 1];
        return true;
      }
      if (closed_ || steady_clock::now() >= until) return false;
      Pump();
    }
  }

  // Reads until the door closes the line; false when it stays open past `timeout`.
  bool WaitForClose(milliseconds timeout = milliseconds(5000)) {
    auto until = steady_clock::now() + timeout;
    while (!closed_ && steady_clock::now() < until) Pump();
    return closed_;
  }

  steady_clock::time_point closed_at() const { return closed_at_; }
  const std::string& received() const { return received_; }

 private:
  void Pump() {
    pollfd pfd{fd_, POLLIN, 0};
    if (poll(&pfd, 1, 1) > 0) {
      char buffer[4096];
      ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      auto now = steady_clock::now();
      if (n > 0) {
        received_.append(buffer, static_cast<std::size_t>(n));
        times_.insert(times_.end(), static_cast<std::size_t>(n), now);
      } else if (n == 0) {
        closed_ = true;
        closed_at_ = now;
      }
    }
    PumpLocal();
  }
  void PumpLocal() {
    door_.Serve(milliseconds(0));
  }

  e2e::PtySession& door_;
  int fd_ = -1;
  bool closed_ = false;
  steady_clock::time_point closed_at_;
  std::string received_;
  std::vector<steady_clock::time_point> times_;
  std::size_t searched_ = 0;
};

class OutputBeforeWaitTest : public ::testing::Test {
 protected:
  void SetUp() override { directory_ = e2e::MakeGameDirectory(); }
  void TearDown() override { e2e::RemoveDirectory(directory_); }

  // A caller with `minutes` left on COM1, ANSI from the drop file.
  e2e::RunOptions Options(const std::string& minutes) {
    WriteFile(directory_ + "/DOOR.SYS",
              testing_support::DoorSysText({{1, "COM1:"}, {2, "38400"}, {3, "8"}, {4, "1"}, {10, "Tess Timer"},
                                            {15, "20"}, {19, minutes}, {20, "GR"}}));
    EXPECT_TRUE(line_.ok()) << "no loopback TCP connection";
    e2e::RunOptions options;
    options.directory = directory_;
    options.args = {"DOOR.CFG"};
    options.env = {line_.Setting()};
    return options;
  }

  std::string directory_;
  testing_support::TcpLine line_;
};

// With no time left the title screen and the message come a second before the line closes
// (the pause after the message), not with the close.
TEST_F(OutputBeforeWaitTest, NoTimeLeftTheMessageArrivesBeforeThePause) {
  e2e::PtySession door(Options("0"));
  TimestampingCaller caller(door);
  ASSERT_TRUE(caller.Connect(line_));
  steady_clock::time_point title_at, message_at;
  ASSERT_TRUE(caller.WaitForText("< Hit any key to continue >", &title_at)) << caller.received();
  ASSERT_TRUE(caller.WaitForText("Sorry, your time has expired!", &message_at)) << caller.received();
  ASSERT_TRUE(caller.WaitForClose());
  EXPECT_EQ(door.WaitForExit(), 0);
  EXPECT_GE(caller.closed_at() - message_at, milliseconds(700)) << "the message came with the close";
  EXPECT_GE(caller.closed_at() - title_at, milliseconds(700)) << "the title screen came with the close";
}

// While another node holds the shared files' lock, the door waits to save the turn: by then the
// caller has the message, and the save has not happened yet.
TEST_F(OutputBeforeWaitTest, WritingBulletinsArrivesBeforeTheSave) {
  for (const auto& [bank, question] : {std::pair{"mques.dat", "Is this first?"}, std::pair{"tques.dat", "Is this second?"},
                                       std::pair{"fques.dat", "Is this third?"}})
    WriteFile(directory_ + "/" + bank, e2e::QuestionRecord("Timing", question, "a) yes  b) no", "a"));
  e2e::PtySession door(Options("60"));
  TimestampingCaller caller(door);
  ASSERT_TRUE(caller.Connect(line_));
  ASSERT_TRUE(caller.WaitForText("< Hit any key to continue >")) << caller.received();
  caller.Type(" ");
  ASSERT_TRUE(caller.WaitForText("xit to BBS")) << caller.received();
  caller.Type("p");
  for (const char* question : {"Is this first?", "Is this second?", "Is this third?"}) {
    ASSERT_TRUE(caller.WaitForText(question)) << caller.received();
    caller.Type("b\r");
    ASSERT_TRUE(caller.WaitForText("INCORRECT ANSWER!")) << caller.received();
    caller.Type(" ");
  }
  ASSERT_TRUE(caller.WaitForText("Do you wish to enter a question? (Y/N)")) << caller.received();

  const std::string players_before = ReadFile(directory_ + "/user.dat");
  int lock = open((directory_ + "/quizlord.lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  caller.Type("n");
  EXPECT_TRUE(caller.WaitForText("Writing Bulletins.....")) << "held in the door while it waits for the lock";
  EXPECT_EQ(ReadFile(directory_ + "/user.dat"), players_before) << "the save waits for the lock";
  flock(lock, LOCK_UN);
  close(lock);

  ASSERT_TRUE(caller.WaitForText("xit to BBS")) << caller.received();
  EXPECT_NE(ReadFile(directory_ + "/user.dat"), players_before) << "the turn was saved";
  EXPECT_NE(ReadFile(directory_ + "/user.dat").find("TESS TIMER"), std::string::npos);
}

}  // namespace
