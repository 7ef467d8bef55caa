// Makeup days: each limit's message in turn, and the makeup turn scored and saved like the
// day's turn.
#include "game/play/makeup_days.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "tests/support/child_process.h"
#include "tests/support/play_support.h"

namespace {

using testing_support::DirectorySnapshot;
using testing_support::MakePlayer;
using testing_support::PlayerFileBytes;
using testing_support::PlayTest;
using testing_support::ReadHostFile;
using testing_support::TrimRight;
using testing_support::WriteHostFile;
using testing_support::WritePlayerFile;
using testing_support::WriteTurnBanks;

// The leading blanks belong to the expected text, since only the right end is trimmed. The limit 2
// is part of kTwoPerDay, so cases that expect it set max_makeups to 2.
constexpr const char* kNotAllowed = "  Your Sysop does not wish to allow Makeup Days!";
constexpr const char* kTwoPerDay = "  Your Sysop only allows 2 Makeup Days per Day!";
constexpr const char* kEveryDay = "        You have played every day!";
constexpr const char* kPrompt = "                     < Any Key to Continue >";
constexpr const char* kEveryDayPrompt = "                 < Any Key to Continue >";

class MakeupDaysTest : public PlayTest {
 protected:
  MakeupDaysTest() {
    WriteOptions("0", "N", "top.ans", "top.asc", "top.bbs", 2);
    WriteTurnBanks();
    WritePlayerFile({MakePlayer("ZED", 12, 8, 2026, 5000, 4)});
    for (const char* name : {"nquesm.dat", "nquest.dat", "nquesf.dat"}) WriteHostFile(name, "0");
  }

  // The caller's working record as the day's turn left it, on `day` of December.
  void StartOn(int day, std::int16_t max_makeups, std::int16_t makeups_today, std::int16_t days_played) {
    // A makeup turn goes on from the working record without loading the game data first, so the
    // state is set here directly. Options repeat what the constructor wrote to the file, apart
    // from the limit under test.
    clock.Set(2026, 12, day, 10, 0, 0);
    Game().Options.GameEnd = "0";
    Game().Options.AllowQuestions = "N";
    Game().Options.MaxMakeups = max_makeups;
    Game().Options.AnsiBulletinFile = "top.ans";
    Game().Options.AsciiBulletinFile = "top.asc";
    Game().Options.BbsBulletinFile = "top.bbs";
    Game().PlayedToday = true;
    Game().Player = MakePlayer("JANE PLAYER", 12, day, 2026, 3000, days_played, makeups_today);
  }
};

struct RefusalCase {
  const char* name;
  int day;
  std::int16_t max_makeups, makeups_today, days_played;
  std::vector<std::pair<std::string, std::string>> messages;  // rows 20 (from column 10) and 21, per key
};

class RefusalTest : public MakeupDaysTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ShowsEachMessageThatAppliesInTurnAndPlaysNoTurn) {
  const RefusalCase& c = GetParam();
  StartOn(c.day, c.max_makeups, c.makeups_today, c.days_played);
  const std::string before = DirectorySnapshot();
  // Each refusal waits for one key, so one blank is typed per expected message, and none where
  // neither a message nor a turn is due.
  keyboard.Type(std::string(c.messages.size(), ' '));
  PlayMakeupDays();

  ASSERT_EQ(keyboard.screens.size(), c.messages.size());
  for (std::size_t i = 0; i < c.messages.size(); ++i) {
    // Reading on to column 80 also shows that a longer first message was blanked before a shorter
    // second one was written.
    EXPECT_EQ(TrimRight(keyboard.screens[i].At(10, 20, 71)), c.messages[i].first) << i;
    EXPECT_EQ(TrimRight(keyboard.screens[i].Row(21)), c.messages[i].second) << i;
    // Column 12 of row 20 lies within each message and column 22 of row 21 within both prompts, so
    // one pair of positions serves all cases.
    EXPECT_EQ(keyboard.screens[i].Foreground(12, 20), 15) << i;
    EXPECT_EQ(keyboard.screens[i].Foreground(22, 21), 12) << i;
  }
  // An unchanged directory shows that no question was claimed and nothing was saved.
  EXPECT_EQ(DirectorySnapshot(), before);
  EXPECT_EQ(Game().Player.DaysPlayed, c.days_played);
  EXPECT_EQ(Game().Player.MakeupsToday, c.makeups_today);
}

// With a limit of 0, MakeupsToday 0 also reaches the limit, yet only the "not allowed" message may
// appear. In the last case 5 turns by the 3rd are neither equal to the day nor below it, so
// PlayMakeupDays returns without reading a key.
INSTANTIATE_TEST_SUITE_P(
    Limits, RefusalTest,
    ::testing::Values(
        RefusalCase{"NotAllowed", 9, 0, 0, 3, {{kNotAllowed, kPrompt}}},
        RefusalCase{"NotAllowedAndEveryDayPlayed", 9, 0, 0, 9, {{kNotAllowed, kPrompt}, {kEveryDay, kEveryDayPrompt}}},
        RefusalCase{"TodaysMakeupsUsed", 9, 2, 2, 4, {{kTwoPerDay, kPrompt}}},
        RefusalCase{"TodaysMakeupsUsedAndEveryDayPlayed", 9, 2, 2, 9,
                    {{kTwoPerDay, kPrompt}, {kEveryDay, kEveryDayPrompt}}},
        RefusalCase{"FirstOfTheMonth", 1, 2, 0, 1, {{kEveryDay, kEveryDayPrompt}}},
        RefusalCase{"MoreTurnsThanDaysGivesNeitherMessageNorTurn", 3, 2, 0, 5, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MakeupDaysTest, PlaysOneTurnSavedWithTodaysDateThenTheDayLimitHolds) {
  // The game data was loaded late on the 8th; the makeup command comes after midnight.
  StartOn(8, 2, 1, 4);
  // Only the clock moves on; the saved date 12/9 therefore depends on PlayMakeupDays setting
  // Game().Today again.
  clock.Set(2026, 12, 9, 0, 1, 0);
  Game().Player.MakeupsToday = 1;
  // Two right answers and a wrong third earn 2000 points with no bonus: 3000 becomes 5000. The
  // blanks dismiss the three results and the result screen.
  keyboard.Type("b\r t\r marlowe\r  ");
  PlayMakeupDays();

  EXPECT_EQ(keyboard.pending(), 0u);
  EXPECT_EQ(ReadHostFile("user.dat"), PlayerFileBytes({MakePlayer("ZED", 12, 8, 2026, 5000, 4),
                                                       MakePlayer("JANE PLAYER", 12, 9, 2026, 5000, 5, 2)}));
  for (const char* name : {"nquesm.dat", "nquest.dat", "nquesf.dat"}) EXPECT_EQ(ReadHostFile(name), "1") << name;
  EXPECT_NE(ReadHostFile("top.asc").find("JANE PLAYER"), std::string::npos);
  EXPECT_EQ(Game().Player.DaysPlayed, 5);
  EXPECT_EQ(Game().Player.MakeupsToday, 2);

  // MakeupsToday is now 2, equal to the limit, while DaysPlayed 5 is still below 9, so one refusal
  // appears and one key is enough.
  keyboard.screens.clear();
  keyboard.Type(" ");
  PlayMakeupDays();
  ASSERT_EQ(keyboard.screens.size(), 1u);
  EXPECT_EQ(TrimRight(keyboard.screens[0].At(10, 20, 71)), kTwoPerDay);
}

TEST_F(MakeupDaysTest, TwoNodesPlayingMakeupTurnsAtOnceLoseNothing) {
  constexpr int kTurns = 20;
  // The limit of 30 leaves room for all 20 turns. The day limit does too: DaysPlayed goes from 1
  // to 21, below the 22nd.
  WriteOptions("0", "N", "top.ans", "top.asc", "top.bbs", 30);
  auto node = [this](const char* name) {
    // This inner function runs in the child process, after the player file below is written, so
    // LoadGameData finds the node's own record there.
    return [this, name] {
      Door().UserName = name;
      LoadGameData();
      Game().PlayedToday = true;
      std::string keys;
      // Three right answers at once (no time passes on the fake clock): 3000 + 2000 + 600.
      for (int turn = 0; turn < kTurns; ++turn) keys += "b\r t\r shakespeare\r  ";
      keyboard.Type(keys);
      for (int turn = 0; turn < kTurns; ++turn) PlayMakeupDays();
      // Leftover keys mean that some turn was refused or took another path, and the child then
      // reports 1.
      return keyboard.pending() == 0 ? 0 : 1;
    };
  };
  // NODE A's 10 points settle the final order: both nodes gain 20 * 5600 = 112000, ending at
  // 112010 and 112000, so the highest-first file has one possible content whichever node saves
  // last.
  WritePlayerFile({MakePlayer("ZED", 12, 8, 2026, 5000, 4), MakePlayer("NODE A", 12, 22, 2026, 10, 1),
                   MakePlayer("NODE B", 12, 22, 2026, 0, 1)});
  const int first = testing_support::StartChild(node("Node A"));
  const int second = testing_support::StartChild(node("Node B"));
  ASSERT_EQ(testing_support::WaitChild(first), 0);
  ASSERT_EQ(testing_support::WaitChild(second), 0);

  // A record lost or stored twice shows here as a wrong count, before the comparison of bytes.
  EXPECT_EQ(testing_support::ReadPlayerFile().size(), 3u);
  EXPECT_EQ(ReadHostFile("user.dat"),
            PlayerFileBytes({MakePlayer("NODE A", 12, 22, 2026, 10 + kTurns * 5600, 1 + kTurns, kTurns),
                             MakePlayer("NODE B", 12, 22, 2026, kTurns * 5600, 1 + kTurns, kTurns),
                             MakePlayer("ZED", 12, 8, 2026, 5000, 4)}));
}

}  // namespace
