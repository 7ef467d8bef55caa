/*
 * Tests history.dat through the path a start-up takes: LoadGameData reads it into Game(), then
 * CheckGameEnd decides by date or score whether the game is over and rewrites it. The tests set up
 * files, a fake clock and the caller's name, run those steps, and compare whole file contents as
 * well as the state left in Game(). Later tests break the same path with injected file faults and
 * with child processes killed at random moments. What they demand is that the next start-up
 * records the same winner as an undisturbed end. Game() and Door() are shared by the whole
 * process, so StartUp clears the first and sets the caller before it loads.
 */
#include "game/store/history.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "door/session/door_session.h"
#include "game/session/game_end.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/store/player_file.h"
#include "game/store/shared_files_lock.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/fakes.h"
#include "tests/support/game_directory.h"

namespace {

using testing_support::ExitCodeOf;
using testing_support::FakeFileSystem;
using testing_support::GameDirectory;
using testing_support::Player;
using testing_support::StartChild;
using testing_support::WaitChild;

// Builds the expected bytes without WriteHistory, so that a mistake there cannot hide in both
// sides of a comparison. ("A", 1, "B", 2, 3, 4) gives A, 1, B, 2, 3 and 4 on six lines, the last
// one also closed by CR LF.
std::string HistoryText(const std::string& best, int best_score, const std::string& winner, int winner_score,
                        int month, int day) {
  return best + "\r\n" + std::to_string(best_score) + "\r\n" + winner + "\r\n" + std::to_string(winner_score) +
         "\r\n" + std::to_string(month) + "\r\n" + std::to_string(day) + "\r\n";
}

class HistoryTest : public ::testing::Test {
 protected:
  // Start-up as the game does it: load the data, then check the end of the game.
  void StartUp(int year, int month, int day, const std::string& caller = "ann") {
    // Drops what an earlier start-up in this process left in memory, as a new process would; from
    // here on only the files carry anything over.
    Game() = GameState{};
    clock.Set(year, month, day, 9, 0, 0);
    Door().UserName = caller;
    LoadGameData();
    CheckGameEnd();
  }

  testing_support::FakeClock clock;
  GameDirectory dir;
};

TEST_F(HistoryTest, WrittenAsSixLinesWithCrLf) {
  dir.WriteOptions();
  Door().UserName = "ann";
  LoadGameData();
  History& history = Game().history;
  history.BestName = "BEST ONE";
  history.BestScore = 123456;
  // An empty name still takes up its line; without it the score below would move up and be read as
  // the name.
  history.LastWinnerName = "";
  history.LastWinnerScore = -7;
  history.CheckMonth = 4;
  history.CheckDay = 1;
  WriteHistory(Game().Files, history);
  EXPECT_EQ(dir.Read("history.dat"), "BEST ONE\r\n123456\r\n\r\n-7\r\n4\r\n1\r\n");
}

TEST_F(HistoryTest, MissingHistoryIsCreatedEmptyAndReadsAsZeros) {
  dir.WriteOptions();
  Door().UserName = "ann";
  LoadGameData();
  // Reading creates the file but writes no lines into it. The reads past its end give empty names
  // and zeros, and month 0 and day 0 match no real date, so a first check is not mistaken for one
  // already made.
  EXPECT_EQ(dir.Read("history.dat"), "");
  const History& history = Game().history;
  EXPECT_EQ(history.BestName, "");
  EXPECT_EQ(history.BestScore, 0);
  EXPECT_EQ(history.LastWinnerName, "");
  EXPECT_EQ(history.CheckMonth, 0);
  EXPECT_EQ(history.CheckDay, 0);
}

TEST_F(HistoryTest, HistoryIsReadFromItsSixLines) {
  dir.WriteOptions();
  dir.Write("history.dat", "TOP DOG\r\n90000\r\nLAST ONE\r\n45000\r\n11\r\n30\r\n");
  Door().UserName = "ann";
  LoadGameData();
  const History& history = Game().history;
  EXPECT_EQ(history.BestName, "TOP DOG");
  EXPECT_EQ(history.BestScore, 90000);
  EXPECT_EQ(history.LastWinnerName, "LAST ONE");
  EXPECT_EQ(history.LastWinnerScore, 45000);
  EXPECT_EQ(history.CheckMonth, 11);
  EXPECT_EQ(history.CheckDay, 30);
}

TEST_F(HistoryTest, WhenTheGameEnds) {
  struct Case {
    const char* what;
    const char* game_end;
    int check_month, check_day;  // in the history
    int month, day;               // of the start-up
    std::int32_t leader_score;
    bool ends;
    // Differs from `ends` in target mode, where a check that finds the score too low is still
    // dated in the file. In the monthly cases the date moves only when the game ends.
    bool check_recorded;
  };
  // Monthly mode ends the game on day 1 when the recorded month is another one. Target mode checks
  // when the recorded day differs from today's and compares days alone: 5 March against 5 April
  // counts as the same day, so even 9000 points against 5000 end nothing. With "lots" read as 0, a
  // leader with 0 points has reached the target.
  const Case cases[] = {
      {"monthly, 1 April after month 3", "0", 3, 15, 4, 1, 100, true, true},
      {"monthly, 2 April after month 3", "0", 3, 15, 4, 2, 100, false, false},
      {"monthly, 1 April already checked in April", "0", 4, 1, 4, 1, 100, false, false},
      {"target reached exactly", "5000", 3, 14, 3, 15, 5000, true, true},
      {"target not reached: the check is recorded", "5000", 3, 14, 3, 15, 4999, false, true},
      {"target, same day of the next month: no check", "5000", 3, 5, 4, 5, 9000, false, false},
      {"target that is no number counts as 0", "lots", 3, 5, 3, 6, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The best score of 1000000 is above every leader's in the table, so the best lines stay put
    // and just the winner and the date can change.
    const std::string history = HistoryText("BEST", 1000000, "PREV", 800, c.check_month, c.check_day);
    dir.Write("history.dat", history);
    dir.WriteOptions(c.game_end);
    dir.WritePlayers({Player("LEADER", c.leader_score), Player("ANN", 0)});

    StartUp(2026, c.month, c.day);

    const GameState& game = Game();
    EXPECT_EQ(game.ResetDue, c.ends);
    EXPECT_EQ(game.GameWasReset, c.ends);
    EXPECT_EQ(dir.ReadPlayers().size(), c.ends ? 0u : 2u);
    if (c.ends) {
      EXPECT_EQ(dir.Read("history.dat"), HistoryText("BEST", 1000000, "LEADER", c.leader_score, c.month, c.day));
    } else if (c.check_recorded) {
      EXPECT_EQ(dir.Read("history.dat"), HistoryText("BEST", 1000000, "PREV", 800, c.month, c.day));
    } else {
      EXPECT_EQ(dir.Read("history.dat"), history);
    }
    EXPECT_EQ(game.ResetChecked, c.check_recorded);
  }
}

TEST_F(HistoryTest, GameEndMakesTheLeaderTheWinnerAndStartsAfresh) {
  dir.WriteOptions("0");
  dir.Write("history.dat", HistoryText("OLD BEST", 7000, "PREV", 800, 3, 31));
  // The winner is the first record of the player file, not the result of a search for the highest
  // score, so the leader has to be written first.
  dir.WritePlayers({Player("LEADER", 9000), Player("ANN", 4000, 2026, 4, 1)});

  StartUp(2026, 4, 1);

  GameState& game = Game();
  EXPECT_EQ(dir.Read("history.dat"), HistoryText("LEADER", 9000, "LEADER", 9000, 4, 1));
  EXPECT_EQ(dir.Read("user.dat"), "");  // deleted and created anew, empty
  EXPECT_TRUE(game.GameWasReset);
  EXPECT_FALSE(game.PlayedToday);  // the caller's record was dated today, but the game is new
  EXPECT_TRUE(game.NewPlayer);
  EXPECT_EQ(game.Player.Score, 0);
  EXPECT_EQ(game.Player.DaysPlayed, 0);
  EXPECT_EQ(game.history.LastWinnerName, "LEADER");
  EXPECT_EQ(game.history.CheckMonth, 4);

  // A second start-up that day does nothing.
  dir.WritePlayers({Player("EARLY BIRD", 3000)});
  // The history now holds month 4, so the monthly rule finds this April already checked and the
  // new game's first player survives.
  StartUp(2026, 4, 1, "bob");
  EXPECT_FALSE(Game().GameWasReset);
  EXPECT_EQ(dir.ReadPlayers().size(), 1u);
  EXPECT_EQ(dir.Read("history.dat"), HistoryText("LEADER", 9000, "LEADER", 9000, 4, 1));
}

TEST_F(HistoryTest, WinnerEqualToTheBestLeavesTheBestHolder) {
  dir.WriteOptions("0");
  // A tie: 9000 > 9000 is false, so the best lines keep their holder while the winner lines still
  // change to LEADER.
  dir.Write("history.dat", HistoryText("OLD BEST", 9000, "PREV", 800, 3, 31));
  dir.WritePlayers({Player("LEADER", 9000)});
  StartUp(2026, 4, 1);
  EXPECT_EQ(dir.Read("history.dat"), HistoryText("OLD BEST", 9000, "LEADER", 9000, 4, 1));
}

TEST_F(HistoryTest, GameEndWithNoPlayerKeepsTheLastWinner) {
  dir.WriteOptions("0");
  dir.Write("history.dat", HistoryText("OLD BEST", 9000, "PREV", 800, 3, 31));
  // An empty player file has no first record, so the winner lines are left alone. The end still
  // counts as one: the date moves to 4/1 and the game is marked as reset.
  dir.WritePlayers({});
  StartUp(2026, 4, 1);
  EXPECT_TRUE(Game().GameWasReset);
  EXPECT_EQ(dir.Read("history.dat"), HistoryText("OLD BEST", 9000, "PREV", 800, 4, 1));
  EXPECT_EQ(dir.Read("user.dat"), "");
}

TEST_F(HistoryTest, TargetPassedDuringATurnEndsTheGameOnlyTheNextDay) {
  dir.WriteOptions("5000");
  dir.WritePlayers({Player("ANN", 3000)});
  StartUp(2026, 6, 10);  // the day's first start-up: checked, not over
  // The first start-up found 3000 below 5000 and recorded day 10. The 6000 saved now is not looked
  // at by bob's start-up on the same day; on day 11 the recorded day differs, and 6000 >= 5000
  // ends the game.
  Game().Player.Score = 6000;
  SavePlayer();

  StartUp(2026, 6, 10, "bob");
  EXPECT_FALSE(Game().GameWasReset);
  StartUp(2026, 6, 11, "bob");
  EXPECT_TRUE(Game().GameWasReset);
  EXPECT_EQ(Game().history.LastWinnerName, "ANN");
}

TEST_F(HistoryTest, CheckDateIsKeptInMemoryForLaterRewrites) {
  dir.WriteOptions("5000");
  dir.Write("history.dat", HistoryText("BEST", 1, "PREV", 1, 6, 9));
  StartUp(2026, 6, 10);
  // If just the file held the new date, a later WriteHistory from memory would put 6/9 back and
  // the game would be checked a second time that day.
  EXPECT_EQ(Game().history.CheckMonth, 6);
  EXPECT_EQ(Game().history.CheckDay, 10);
}

TEST_F(HistoryTest, AGameEndedByAnotherNodeIsNotEndedAgain) {
  dir.WriteOptions("0");
  dir.Write("history.dat", HistoryText("BEST", 100, "PREV", 800, 3, 31));
  dir.WritePlayers({Player("LEADER", 9000)});
  clock.Set(2026, 4, 1, 0, 0, 1);
  Door().UserName = "ann";
  // StartUp is not used here because the other node's changes must fall between the load and the
  // check. Memory keeps the date 3/31 while the file moves on to 4/1.
  LoadGameData();
  // Meanwhile another node has ended the game, and a first player has already saved.
  const std::string ended = HistoryText("LEADER", 9000, "LEADER", 9000, 4, 1);
  dir.Write("history.dat", ended);
  dir.WritePlayers({Player("FAST", 3000)});

  // Has to go by the history on disk. Judged by the 3/31 in memory, the game would end again, with
  // FAST and 3000 points as its winner.
  CheckGameEnd();
  EXPECT_FALSE(Game().GameWasReset);
  EXPECT_EQ(dir.Read("history.dat"), ended);
  EXPECT_EQ(dir.ReadPlayers().size(), 1u);
}

// A name stored with control characters (a player file of another tool or an earlier version)
// reaches the history as the game's end and the scoreboard's new best write it: with blanks in
// their place, so that every later start reads the history back.
TEST_F(HistoryTest, ControlCharactersInANameAreWrittenAsBlanks) {
  // Pairs of stored and written name; each control character becomes one blank, so the length
  // stays the same, as with the trailing blank for DEL. The NUL case passes its length of 5
  // because a string built from the bare literal would stop at the NUL.
  const std::pair<std::string, std::string> kNames[] = {
      {"CR\rIN NAME", "CR IN NAME"}, {"LF\nX", "LF X"},        {"CUT\x1AOFF", "CUT OFF"},
      {"TAB\tDEL\x7F", "TAB DEL "},   {std::string("NUL\0X", 5), "NUL X"},
  };
  for (bool at_game_end : {true, false}) {
    for (const auto& [stored, written] : kNames) {
      SCOPED_TRACE(std::string(at_game_end ? "the game's end: " : "the scoreboard's best: ") + written);
      dir.WriteOptions("0");
      dir.Write("history.dat", HistoryText("OLD BEST", 7000, "PREV", 800, 3, 31));
      dir.WritePlayers({Player(stored, 9000), Player("ANN", 100)});
      const int code = ExitCodeOf([&] {
        if (at_game_end) {
          StartUp(2026, 4, 1);
        } else {
          // 31 March is not the first of a month, so this start-up merely loads the data. The new
          // best then comes from WriteHistoryWithLeader, since 9000 > 7000.
          StartUp(2026, 3, 31);  // no end, no new best yet
          const PlayerRecord leader = dir.ReadPlayers().at(0);
          Game().history = WriteHistoryWithLeader(Game().Files, &leader);
        }
      });
      EXPECT_EQ(code, -1);
      EXPECT_EQ(Game().history.BestName, written);
      const std::string history = dir.Read("history.dat");
      EXPECT_EQ(history.substr(0, history.find("\r\n")), written);
      // On 2 April no monthly end is due, so this start-up tests the reading back. A CR left in
      // the name would split it over two lines, and its second half would be read as a number and
      // end the program with an error.
      EXPECT_EQ(ExitCodeOf([this] { StartUp(2026, 4, 2); }), -1);
      EXPECT_EQ(Game().history.BestName, written);
      EXPECT_EQ(Game().history.BestScore, 9000);
    }
  }
}

// Whether another process could take the game data's lock right now (without waiting for it):
// 1 when it could, 0 when the lock is held, 2 when the lock file cannot be opened.
int AnotherProcessCanLock() {
  return testing_support::WaitChild(testing_support::StartChild([] {
    // The child opens the file itself: an flock lock belongs to the open file, so a descriptor
    // inherited from the parent would share the parent's lock and the attempt would succeed.
    int fd = open(kSharedFilesLockName, O_RDWR);
    if (fd < 0) return 2;
    // LOCK_NB makes the attempt return at once instead of waiting. A lock gained here goes away
    // when the child exits and its descriptor closes.
    return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
  }));
}

// The end check takes the lock and, inside, each file's own holder takes it again: the inner
// holders coming and going must leave the lock held, or a second node's end check would run
// on the files in the middle of this one's.
TEST_F(HistoryTest, TheLockIsHeldUntilTheOutermostHolderLetsGo) {
  dir.WriteOptions("0");
  dir.Write("history.dat", HistoryText("BEST", 100, "PREV", 800, 3, 31));
  dir.WritePlayers({Player("LEADER", 9000)});
  clock.Set(2026, 4, 1, 9, 0, 0);
  Door().UserName = "ann";
  LoadGameData();
  {
    SharedFilesLock outer(Game().Files);
    // ReadHistory, WriteHistory and their like each take and release the lock inside this call,
    // while `outer` still holds it.
    CheckGameEnd();
    EXPECT_TRUE(Game().GameWasReset);
    EXPECT_EQ(AnotherProcessCanLock(), 0) << "an inner holder gave the lock away";
  }
  EXPECT_EQ(AnotherProcessCanLock(), 1) << "the outermost holder kept the lock";
}

TEST_F(HistoryTest, BinaryJunkHistoryIsAnInvalidNumberAndTouchesNoPlayer) {
  dir.WriteOptions();
  dir.WritePlayers({Player("ANN", 500)});
  const std::string players = dir.Read("user.dat");
  std::string junk;
  // 37 is odd, so any 256 successive values of i produce every byte value once. Ctrl-Z (0x1A) is
  // replaced by 0 because it ends a text file: at i = 35, ahead of the first CR or LF, it would
  // cut the junk off within line one, and the numbers after it would read as zeros instead of
  // failing.
  for (int i = 0; i < 600; ++i) junk += static_cast<char>((i * 37 + 11) % 256 == 0x1A ? 0 : (i * 37 + 11) % 256);
  dir.Write("history.dat", junk);

  Door().UserName = "ann";
  EXPECT_EQ(ExitCodeOf([] { LoadGameData(); }), 106);
  EXPECT_EQ(dir.Read("user.dat"), players);
  EXPECT_EQ(dir.Read("history.dat"), junk);
}

TEST_F(HistoryTest, AHistoryThatCannotBeReplacedLeavesTheOldGameWhole) {
  dir.WriteOptions("0");
  const std::string history = HistoryText("OLD BEST", 7000, "PREV", 800, 3, 31);
  dir.Write("history.dat", history);
  dir.WritePlayers({Player("LEADER", 9000), Player("ANN", 4000)});
  const std::string players = dir.Read("user.dat");
  FakeFileSystem files;
  // From here on the game works on the copies in `files`, so the checks use files.Get rather than
  // dir.Read.
  files.CopyFromHost(".");
  files.SetReadOnly("history.dat");

  // SetEndedGameAside tests history.dat before it renames user.dat, which is why error 5 leaves
  // both files as they were.
  EXPECT_EQ(ExitCodeOf([this] { StartUp(2026, 4, 1); }), 5);
  EXPECT_EQ(testing_support::LineUnderRuntimeError(), "Writing history.dat failed.");
  EXPECT_EQ(files.Get("user.dat"), players);
  EXPECT_EQ(files.Get("history.dat"), history);

  // Once the sysop mends it, the next start ends the game with its winner.
  files.SetReadOnly("history.dat", false);
  // The failed start recorded no check, so the month on file is still 3 and the same 1 April ends
  // the game.
  StartUp(2026, 4, 1);
  EXPECT_EQ(files.Get("history.dat"), HistoryText("LEADER", 9000, "LEADER", 9000, 4, 1));
  EXPECT_EQ(files.Get("user.dat"), "");
}

// A game's end that fails at any of its writes, syncs or renames ends with the error; the game is
// then either whole, or ended with its players in endgame.dat, and the next start records the
// same winner as an end without a fault.
TEST_F(HistoryTest, AGameEndFailingAtAnyStepIsFinishedByTheNextStartWithTheSameWinner) {
  dir.WriteOptions("0");
  const std::string history = HistoryText("OLD BEST", 7000, "PREV", 800, 3, 31);
  dir.Write("history.dat", history);
  dir.WritePlayers({Player("LEADER", 9000), Player("ANN", 4000)});
  const std::string players = dir.Read("user.dat");
  auto prepare = [](FakeFileSystem& files) { files.CopyFromHost("."); };
  auto start = [this] { return ExitCodeOf([this] { StartUp(2026, 4, 1); }); };
  // Run after each fault. The code must be above 0, since -1 would mean that the failure went
  // unnoticed. Then either both old files are intact or endgame.dat holds all the players, and
  // with the faults cleared a start-up by another caller has to finish the job. Repeating the end
  // is harmless: if LEADER is already the best with 9000, 9000 > 9000 is false and the same lines
  // are written again.
  auto check = [&](FakeFileSystem& files, const std::string& fault, int code) {
    SCOPED_TRACE(fault);
    EXPECT_GT(code, 0);
    bool whole = files.Get("user.dat") == players && files.Get("history.dat") == history;
    EXPECT_TRUE(whole || files.Get("endgame.dat") == players) << "neither the old game nor its end";
    files.ClearFaults();
    StartUp(2026, 4, 1, "bob");
    EXPECT_EQ(files.Get("history.dat"), HistoryText("LEADER", 9000, "LEADER", 9000, 4, 1));
    EXPECT_EQ(files.Get("user.dat"), "");
    EXPECT_FALSE(files.Has("endgame.dat"));
  };
  int writes = testing_support::ForEachFailingWrite(
      prepare, start, [&](FakeFileSystem& files, int n, int code) { check(files, "write " + std::to_string(n), code); });
  // Guards against a loop in which no write failed and `check` never ran.
  EXPECT_GE(writes, 1);

  // The two renames fail on different sides of the turning point. When user.dat cannot be renamed,
  // the old game stays whole; when history.dat cannot be replaced, user.dat has already become
  // endgame.dat and the next start must finish the end.
  const std::pair<const char*, void (*)(FakeFileSystem&)> kFaults[] = {
      {"every sync", [](FakeFileSystem& files) { files.FailSync("*"); }},
      {"history.dat renamed", [](FakeFileSystem& files) { files.FailRename("history.dat", platform::kDosAccessDenied); }},
      {"user.dat renamed", [](FakeFileSystem& files) { files.FailRename("user.dat", platform::kDosAccessDenied); }},
      {"full disk", [](FakeFileSystem& files) { files.SetFreeBytes(0); }},
  };
  for (const auto& [name, fault] : kFaults) {
    FakeFileSystem files;
    prepare(files);
    // Set after the copying, so that the fault strikes the game's own file work and not the
    // preparation.
    fault(files);
    check(files, name, start());
  }
}

// The game's end killed at a random moment: either the old game is whole, or the next start
// finishes the end; in both cases the next start records the same winner.
TEST_F(HistoryTest, AGameEndKilledAtAnyPointIsFinishedByTheNextStartWithTheSameWinner) {
  dir.WriteOptions("0");
  // The fixed seed repeats the delays from run to run, but the step at which a kill lands still
  // depends on scheduling. The three counters are therefore printed and not checked.
  std::mt19937 random(2026);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  int whole = 0, cut = 0, done = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string history = HistoryText("OLD BEST", 7000, "PREV", 800, 3, 31);
    dir.Write("history.dat", history);
    dir.WritePlayers({Player("LEADER", 9000), Player("ANN", 4000)});
    const std::string players = dir.Read("user.dat");
    int child = StartChild([this] {
      StartUp(2026, 4, 1);
      return 0;
    });
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    testing_support::KillChild(child);
    // Waits until the child is really gone, so that the files no longer change below. Its status
    // is ignored because a child with a long delay may have finished before the kill.
    WaitChild(child);

    // Tested first, as a kill before the rename leaves both files unchanged. After the rename
    // endgame.dat marks an unfinished end, and with neither condition true the end had got as far
    // as removing it.
    if (dir.Exists("user.dat") && dir.Read("user.dat") == players &&
        dir.Read("history.dat") == history) {
      ++whole;
    } else if (dir.Exists("endgame.dat")) {
      ++cut;
      EXPECT_EQ(dir.Read("endgame.dat"), players);
    } else {
      ++done;
    }
    StartUp(2026, 4, 1, "bob");
    ASSERT_EQ(dir.Read("history.dat"), HistoryText("LEADER", 9000, "LEADER", 9000, 4, 1));
    ASSERT_EQ(dir.Read("user.dat"), "");
    ASSERT_FALSE(dir.Exists("endgame.dat"));
  }
  std::printf("game ends killed: %d before any change, %d midway, %d after the end\n", whole, cut,
              done);
}

// The history is replaced in one step: a kill while it is rewritten leaves the old six lines or
// the new ones, never a short file.
TEST_F(HistoryTest, AHistoryRewriteKilledAtAnyPointLeavesACompleteHistory) {
  dir.WriteOptions("0");
  // The two histories differ in every line, so a file that mixes them or stops short equals
  // neither.
  const std::string first = HistoryText("FIRST", 1111, "A", 1, 1, 1);
  const std::string second = HistoryText("SECOND", 2222, "B", 2, 2, 2);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    dir.Write("history.dat", first);
    int child = StartChild([] {
      // Runs until it is killed, writing SECOND for even i and FIRST for odd, so the first rewrite
      // already changes the file. The return after the loop is not reached.
      for (int i = 0;; ++i) {
        History& history = Game().history;
        history.BestName = i % 2 == 0 ? "SECOND" : "FIRST";
        history.BestScore = i % 2 == 0 ? 2222 : 1111;
        history.LastWinnerName = i % 2 == 0 ? "B" : "A";
        history.LastWinnerScore = i % 2 == 0 ? 2 : 1;
        history.CheckMonth = static_cast<std::int16_t>(i % 2 == 0 ? 2 : 1);
        history.CheckDay = history.CheckMonth;
        WriteHistory(Game().Files, history);
      }
      return 0;
    });
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    testing_support::KillChild(child);
    // 128 + 9 is the status for a death by SIGKILL. Any other value means that the child ended by
    // itself, for example with a run-time error in WriteHistory.
    ASSERT_EQ(WaitChild(child), 128 + 9);
    const std::string after = dir.Read("history.dat");
    ASSERT_TRUE(after == first || after == second) << after;
  }
}

TEST_F(HistoryTest, AHistoryThatExistsButCannotBeReadIsNotCreatedAnew) {
  dir.WriteOptions();
  const std::string history = HistoryText("KEEP ME", 5, "WINNER", 4, 3, 2);
  dir.Write("history.dat", history);
  FakeFileSystem files;
  files.CopyFromHost(".");
  // Access denied is not "file not found", so ReadHistory must skip its create branch and end with
  // error 5.
  files.FailOpen("history.dat", platform::kDosAccessDenied);

  Door().UserName = "ann";
  EXPECT_EQ(ExitCodeOf([] { LoadGameData(); }), 5);
  EXPECT_EQ(testing_support::LineUnderRuntimeError(), "Opening history.dat for reading failed.");
  EXPECT_EQ(files.Get("history.dat"), history);
  // The unchanged contents do not prove this by themselves: a create that was tried and refused
  // would leave them the same.
  EXPECT_TRUE(files.Logged("open history.dat create").empty());
}

}  // namespace
