// A whole day's turn on the real program in local mode, the screen read back through libvterm,
// and the files it leaves checked byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/door_environment.h"
#include "tests/e2e/game_files.h"
#include "tests/e2e/pty_session.h"
#include "tests/e2e/turn_dialogue.h"
#include "tests/support/door_sys_text.h"
#include "tests/support/tcp_line.h"

namespace {

using e2e::Player;
using e2e::PlayerRecord;
using e2e::PtySession;
using e2e::QuestionRecord;
using e2e::ReadFile;
using e2e::RunOptions;
using e2e::Verdict;
using e2e::WriteFile;

// The significant bytes of each record: length, name, and the numbers.
std::vector<std::string> SignificantRecords(const std::string& file) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + e2e::kPlayerRecordSize <= file.size(); at += e2e::kPlayerRecordSize) {
    std::string record = file.substr(at, e2e::kPlayerRecordSize);
    std::size_t length = static_cast<unsigned char>(record[e2e::kNameAt]);
    records.push_back(record.substr(e2e::kNameAt, 1 + length) + record.substr(e2e::kMonthAt));
  }
  return records;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The three-player fixture bulletin with one more row after the third and one padding line less.
std::string WithFourthRow(const std::string& fixture, const std::string& row) {
  std::vector<std::string> lines = SplitLines(fixture);
  lines.insert(lines.begin() + 13, row);
  lines.erase(lines.begin() + 14);
  return JoinLines(lines);
}

struct Date {
  int year, month, day;
};

// The doors' clock stands at ten in the morning of this day (libfaketime), so that every turn
// of a test falls on one day, away from a month's end.
constexpr Date kToday{2026, 12, 23};
constexpr const char* kTodayClock = "2026-12-23 10:00:00";

class TurnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (e2e::FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
    directory_ = e2e::MakeGameDirectory();
    e2e::WriteTurnBanks(directory_, QuestionRecord("Geography", "What is the capital of Italy?",
                                                   "a) Rome  b) Oslo  c) Bern", "a"));
    WriteFile(directory_ + "/user.dat", PlayerRecord(kAlice) + PlayerRecord(kBob) + PlayerRecord(kCarol));
  }

  // The history with the end-of-game check made on `day`; with today's, no start-up of the test
  // ends the game (on the 1st of a month the monthly game would, with the seeded players).
  void WriteHistoryCheckedOn(const Date& day) {
    WriteFile(directory_ + "/history.dat", e2e::HistoryText("ALICE", 12345678, "NOBODY", 0, day.month, day.day));
  }

  // Writes the files of today with `seed`, starts the door and logs on to the main menu; the
  // day the door plays.
  template <typename Seed>
  Date StartToday(std::optional<PtySession>& door, Seed seed) {
    seed(kToday);
    door.emplace(Options());
    e2e::LogOnToMenu(*door);
    return kToday;
  }

  void TearDown() override { e2e::RemoveDirectory(directory_); }

  RunOptions Options() {
    RunOptions options;
    options.directory = directory_;
    options.args = {"DOOR.CFG", "/L"};
    options.env = e2e::FakeDateEnvironment(kTodayClock);
    return options;
  }

  void ExpectRefusal(PtySession& door) {
    door.Type("P");
    ASSERT_TRUE(door.WaitForText("Already played today, try again tomorrow!")) << door.screen().Text();
    EXPECT_EQ(door.screen().Row(20), std::string(14, ' ') + "Already played today, try again tomorrow!");
    EXPECT_EQ(door.screen().Row(21), std::string(14, ' ') + "           < Hit any Key >");
    door.Type(" ");
    ASSERT_TRUE(door.WaitFor([](const e2e::EmulatedTerminal& s) { return s.Row(20).empty(); }))
        << door.screen().Text();
  }

  // From the main menu through a turn of two right answers and a wrong third, declining to
  // submit a question, back to the main menu.
  void PlayTwoRight(PtySession& door) {
    e2e::TurnDialogue turn(door);
    ASSERT_TRUE(turn.Play("p", e2e::TurnBanksAnswers(Verdict::kWrong)));
    ASSERT_TRUE(turn.Decline());
  }

  void ExitDoor(PtySession& door) {
    door.Type("E");
    ASSERT_TRUE(door.WaitForText("I hope we see you tomorrow!")) << door.screen().Text();
    door.Type(" ");
    EXPECT_EQ(door.WaitForExit(), 0);
  }

  const Player kAlice{"ALICE", 12, 22, 2026, 12345678, 9, 0};
  const Player kBob{"BOB", 1, 5, 2026, 54321, 8, 0};
  const Player kCarol{"CAROL", 3, 7, 2026, 54321, 7, 0};
  std::string directory_;
};

TEST_F(TurnTest, AWholeTurnItsFilesTheScoreboardAndTheRefusalOfASecondTurn) {
  std::string history;
  std::optional<PtySession> started;
  const Date played = StartToday(started, [&](const Date& day) {
    WriteFile(directory_ + "/user.dat", PlayerRecord(kAlice) + PlayerRecord(kBob) + PlayerRecord(kCarol));
    WriteHistoryCheckedOn(day);
    history = ReadFile(directory_ + "/history.dat");
  });
  ASSERT_FALSE(HasFatalFailure());
  {
    PtySession& door = *started;
    const e2e::EmulatedTerminal& screen = door.screen();
    e2e::TurnDialogue turn(door);

    ASSERT_TRUE(turn.Start("p", "Your Answer :"));
    EXPECT_EQ(screen.Row(3).substr(0, 15), "       Category");
    EXPECT_EQ(screen.Row(5).substr(0, 16), "       Geography");
    EXPECT_EQ(screen.Row(10), std::string(53, ' ') + "version  2.00");
    EXPECT_TRUE(StartsWith(screen.Row(14), "│  What is the capital of France?")) << screen.Row(14);
    EXPECT_EQ(screen.Background(10, 14), 4);  // blue band
    EXPECT_TRUE(StartsWith(screen.Row(17), "│  a) Berlin  b) Paris  c) Rome")) << screen.Row(17);
    EXPECT_EQ(screen.Background(10, 17), 2);  // green band
    EXPECT_EQ(screen.Row(19), std::string(9, ' ') + "Your Answer :");

    ASSERT_TRUE(turn.Answer("b\r", Verdict::kRight));
    ASSERT_TRUE(turn.Next("Water boils"));
    ASSERT_TRUE(turn.Answer("t\r", Verdict::kRight));
    ASSERT_TRUE(turn.Next("Who wrote Hamlet?"));
    EXPECT_TRUE(StartsWith(screen.Row(17), "│" + std::string(24, ' ') + "***********")) << screen.Row(17);
    ASSERT_TRUE(turn.Answer("Marlowe\r", Verdict::kWrong));
    EXPECT_EQ(screen.Row(22), std::string(14, ' ') + "The correct answer is  SHAKESPEARE   < Hit a key! >");

    ASSERT_TRUE(turn.ToOffer());
    EXPECT_EQ(screen.Row(7), std::string(9, ' ') + "You correctly answered 2 questions and gain 2000 points!");
    ASSERT_TRUE(turn.Decline());

    door.Type("V");
    ASSERT_TRUE(door.WaitForText("< Hit any key >")) << screen.Text();
    EXPECT_EQ(screen.Row(10), std::string(28, ' ') + "This Game's Contenders");
    EXPECT_EQ(screen.Row(13).substr(0, 8), "   ALICE");
    EXPECT_EQ(screen.Row(16).substr(0, 14), "   JANE CALLER");
    EXPECT_EQ(screen.Row(16).substr(67), "    2000");
    door.Type(" ");
    ASSERT_TRUE(door.WaitForText("Exit to BBS")) << screen.Text();

    ExpectRefusal(door);
    door.Type("E");
    ASSERT_TRUE(door.WaitForText("I hope we see you tomorrow!")) << screen.Text();
    door.Type(" ");
    EXPECT_EQ(door.WaitForExit(), 0);
    started.reset();
  }

  Player caller{"JANE CALLER", played.month, played.day, played.year, 2000, 1, 0};
  EXPECT_EQ(SignificantRecords(ReadFile(directory_ + "/user.dat")),
            SignificantRecords(PlayerRecord(kAlice) + PlayerRecord(kBob) + PlayerRecord(kCarol) +
                               PlayerRecord(caller)));
  EXPECT_EQ(ReadFile(directory_ + "/nquesm.dat"), "1");
  EXPECT_EQ(ReadFile(directory_ + "/nquest.dat"), "1");
  EXPECT_EQ(ReadFile(directory_ + "/nquesf.dat"), "1");
  EXPECT_EQ(ReadFile(directory_ + "/history.dat"), history) << "the check was made today already";

  char date[16];
  std::snprintf(date, sizeof date, "%02d/%02d/%d", played.month, played.day, played.year);
  std::string row = "      JANE CALLER" + std::string(14, ' ') + "    " + date + std::string(19, ' ') + "   2000";
  std::string fixtures = std::string(QUIZLORD_SOURCE_DIR) + "/game/play/testdata/bulletin_3.";
  EXPECT_EQ(ReadFile(directory_ + "/topten.ans"), WithFourthRow(ReadFile(fixtures + "ans"), "\x1b[36m" + row));
  EXPECT_EQ(ReadFile(directory_ + "/topten.asc"), WithFourthRow(ReadFile(fixtures + "asc"), row));
  EXPECT_EQ(ReadFile(directory_ + "/topten.bbs"), WithFourthRow(ReadFile(fixtures + "bbs"), "@0B@" + row));
  for (const char* temporary : {"bull.ans", "bull.asc", "bull.bbs", "newuser.dat"}) {
    EXPECT_EQ(ReadFile(directory_ + "/" + temporary), "<missing>") << temporary;
  }

  // Started again the same day, the caller is refused at once.
  std::optional<PtySession> restarted;
  StartToday(restarted, [](const Date&) {});
  ASSERT_FALSE(HasFatalFailure());
  PtySession& again = *restarted;
  ExpectRefusal(again);
  again.Type("q");
  ASSERT_TRUE(again.WaitForText("I hope we see you tomorrow!")) << again.screen().Text();
  again.Type(" ");
  EXPECT_EQ(again.WaitForExit(), 0);
}

// The same caller at two nodes, both at the main menu: a turn at one node means the other node's
// P is refused once its reload sees the saved turn.
TEST_F(TurnTest, ACallerAtTwoNodesPlaysOnlyOneTurnADay) {
  WriteHistoryCheckedOn(kToday);
  PtySession first(Options());
  e2e::LogOnToMenu(first);
  PtySession second(Options());
  e2e::LogOnToMenu(second);

  PlayTwoRight(first);
  ExpectRefusal(second);
  ExitDoor(second);
  ExitDoor(first);

  // The turn was saved with today's date.
  const std::string players = ReadFile(directory_ + "/user.dat");
  const std::string seeded = PlayerRecord(kAlice) + PlayerRecord(kBob) + PlayerRecord(kCarol);
  Player caller{"JANE CALLER", kToday.month, kToday.day, kToday.year, 2000, 1, 0};
  EXPECT_EQ(SignificantRecords(players), SignificantRecords(seeded + PlayerRecord(caller)))
      << "one turn of 2000 points, dated the day it was played";
}

// Each node's clock set with libfaketime. A node logs on at the end of November and waits at the
// menu; a node on the 1st of December ends the game and plays; the first node's scoreboard then
// must not write November's history back, or the next start would end the game again.
TEST_F(TurnTest, AScoreboardOfANodeFromLastMonthKeepsTheGameEndOfAnother) {
  WriteFile(directory_ + "/history.dat", "NOBODY\r\n0\r\nNOBODY\r\n0\r\n11\r\n30\r\n");
  auto at = [&](const std::string& when) {
    RunOptions options = Options();
    options.env = e2e::FakeDateEnvironment(when);
    return options;
  };
  const std::string ended = "ALICE\r\n12345678\r\nALICE\r\n12345678\r\n12\r\n1\r\n";

  PtySession november(at("2026-11-30 23:58:00"));
  e2e::LogOnToMenu(november, "Early Caller");
  {
    PtySession december(at("2026-12-01 08:00:00"));
    e2e::LogOnToMenu(december, "Second Caller");
    ASSERT_EQ(ReadFile(directory_ + "/history.dat"), ended)
        << "the game ended at the December start";
    PlayTwoRight(december);
    ExitDoor(december);
  }
  const std::string players = ReadFile(directory_ + "/user.dat");
  ASSERT_EQ(SignificantRecords(players),
            SignificantRecords(PlayerRecord({"SECOND CALLER", 12, 1, 2026, 2000, 1, 0})));

  november.Type("V");
  ASSERT_TRUE(november.WaitForText("< Hit any key >")) << november.screen().Text();
  EXPECT_EQ(november.screen().Row(7).substr(50, 5), "ALICE")
      << "the last game's winner, read afresh";
  november.Type(" ");
  ASSERT_TRUE(november.WaitForText("Exit to BBS")) << november.screen().Text();
  ExitDoor(november);
  EXPECT_EQ(ReadFile(directory_ + "/history.dat"), ended);

  PtySession later(at("2026-12-01 09:00:00"));
  e2e::LogOnToMenu(later, "Third Caller");
  ExitDoor(later);
  EXPECT_EQ(ReadFile(directory_ + "/history.dat"), ended);
  EXPECT_EQ(ReadFile(directory_ + "/user.dat"), players) << "the December turn is kept";
}

// Every file of a directory with its bytes, but the lock file (created on first use).
std::string DirectorySnapshot(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    if (name != "quizlord.lck") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::string snapshot;
  for (const std::string& name : names) snapshot += name + "\n" + ReadFile(directory + "/" + name) + "\n";
  return snapshot;
}

// The caller's end of a line the door inherits as descriptor `door_fd`.
class RemoteLine {
 public:
  RemoteLine() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) throw std::runtime_error("socketpair failed");
    caller_ = pair[0];
    door_fd_ = pair[1];
    fcntl(caller_, F_SETFD, FD_CLOEXEC);
    fcntl(caller_, F_SETFL, fcntl(caller_, F_GETFL) | O_NONBLOCK);
  }
  ~RemoteLine() {
    HangUp();
    CloseDoorEnd();
  }
  std::string Setting() const { return "QUIZLORD_COM1=fd:" + std::to_string(door_fd_); }
  void CloseDoorEnd() {
    if (door_fd_ >= 0) close(door_fd_);
    door_fd_ = -1;
  }
  void HangUp() {
    if (caller_ >= 0) close(caller_);
    caller_ = -1;
  }
  void Type(const std::string& keys) {
    if (write(caller_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      ADD_FAILURE() << "write to the door failed";
    }
  }
  // Reads what the door sends until `text` came (keeping the sysop's terminal drained).
  bool WaitFor(const std::string& text, PtySession& door) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= until) return false;
      bool closed = false;
      received_ += testing_support::ReadWaiting(caller_, 10, closed);
      door.Serve(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  int caller_ = -1;
  int door_fd_ = -1;
  std::string received_;
};

// A remote caller whose line drops in the middle of the turn leaves the turn's three questions,
// claimed together at P, used, and every other file as it was.
TEST_F(TurnTest, ALineThatDropsDuringTheTurnLeavesItsQuestionsUsedAndEveryOtherFileAsItWas) {
  std::string door_sys = testing_support::DoorSysText(
      {{1, "COM1:"}, {2, "19200"}, {3, "8"}, {4, "1"}, {10, "Remote Caller"}, {15, "10"}, {19, "60"}, {20, "GR"}}, 52, "0");
  WriteFile(directory_ + "/DOOR.SYS", door_sys);
  // The game's files exist already and the end-of-game check was made today.
  WriteFile(directory_ + "/user.dat", PlayerRecord(kAlice) + PlayerRecord(kBob) + PlayerRecord(kCarol));
  WriteHistoryCheckedOn(kToday);
  for (const char* pointer : {"nquesm.dat", "nquest.dat", "nquesf.dat"}) WriteFile(directory_ + "/" + pointer, "0");
  const std::string before = DirectorySnapshot(directory_);

  RemoteLine line;
  RunOptions options = Options();
  options.args = {"DOOR.CFG"};
  options.env.push_back(line.Setting());
  PtySession door(options);
  line.CloseDoorEnd();
  ASSERT_TRUE(line.WaitFor("continue >", door)) << door.screen().Text();
  line.Type(" ");
  ASSERT_TRUE(line.WaitFor("xit to BBS", door)) << door.screen().Text();
  line.Type("P");
  ASSERT_TRUE(line.WaitFor("a) Berlin  b) Paris  c) Rome", door)) << door.screen().Text();
  line.Type("b\r");
  ASSERT_TRUE(line.WaitFor("Hit a key!", door)) << door.screen().Text();
  // The line drops while the door waits for the key; the waiting key read sees it.
  line.HangUp();
  EXPECT_EQ(door.WaitForExit(std::chrono::seconds(10)), 0);
  EXPECT_TRUE(door.WaitForText("Loss of Carrier Detected!  Returning to BBS!")) << door.screen().Text();
  for (const char* pointer : {"nquesm.dat", "nquest.dat", "nquesf.dat"}) {
    EXPECT_EQ(ReadFile(directory_ + "/" + pointer), "1") << pointer;
    WriteFile(directory_ + "/" + pointer, "0");  // as it was, for the comparison of all the rest
  }
  // The claim's journal, new beside them, holds the same pointers.
  const e2e::JournalEntry claim = e2e::LatestJournalEntry(ReadFile(directory_ + "/nques.jnl"));
  EXPECT_TRUE(claim.whole);
  EXPECT_EQ(claim.sequence, 1);
  for (int kind = 0; kind < 3; ++kind) EXPECT_EQ(claim.next[kind], 1) << kind;
  std::filesystem::remove(directory_ + "/nques.jnl");
  EXPECT_EQ(DirectorySnapshot(directory_), before);
}

}  // namespace
