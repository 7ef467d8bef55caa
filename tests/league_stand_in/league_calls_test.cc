// The turns the door hands to the league, seen through the stand-in's record of them: a day's
// turn and a makeup turn each give the record as the player file holds it, under the hold of the
// lock their save ran in.
#include <gtest/gtest.h>

#include "door/session/door_session.h"
#include "game/data/game_state.h"
#include "game/play/makeup_days.h"
#include "tests/league_stand_in/league_stand_in.h"
#include "tests/support/league_support.h"
#include "tests/support/play_support.h"

namespace {

using testing_support::BoardInLeague;
using testing_support::MakePlayer;
using testing_support::PlayTest;
using testing_support::ReadPlayerFile;
using testing_support::WriteHostFile;
using testing_support::WritePlayerFile;
using testing_support::WriteTurnBanks;

class LeagueCallsTest : public PlayTest {
 protected:
  LeagueCallsTest() {
    WriteOptions("0", "N", "top.ans", "top.asc", "top.bbs", 2);
    WriteTurnBanks();
    WritePlayerFile({MakePlayer("ZED", 12, 8, 2026, 5000, 4)});
    for (const char* name : {"nquesm.dat", "nquest.dat", "nquesf.dat"}) WriteHostFile(name, "0");
    Door().UserName = "jane Player";
    LoadGameData();
  }
  BoardInLeague league;
};

TEST_F(LeagueCallsTest, EachSavedTurnIsHandedOnAsStored) {
  // P and a turn of three right answers; M and a makeup turn the same; E.
  keyboard.Type("Pb\r t\r shakespeare\r  Mb\r t\r shakespeare\r  E ");
  EXPECT_EQ(RunMainLoop(), -1);
  const std::vector<PlayerRecord> stored = ReadPlayerFile();
  ASSERT_EQ(stored.size(), 2u);
  const PlayerRecord& jane = stored[0];
  EXPECT_EQ(jane.Name, "JANE PLAYER");
  EXPECT_EQ(jane.DaysPlayed, 2);

  // The day's turn, then the makeup turn.
  ASSERT_EQ(StandInLeagueTurnCount(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const StandInLeagueTurn& turn = StandInLeagueTurnAt(i);
    EXPECT_TRUE(turn.same_hold_as_save);
    EXPECT_EQ(turn.saved.Name, "JANE PLAYER");
    EXPECT_EQ(turn.saved.DaysPlayed, i + 1);
    EXPECT_EQ(turn.saved.MakeupsToday, i);
    EXPECT_EQ(turn.saved.Month, 12);
    EXPECT_EQ(turn.saved.Day, 22);
    EXPECT_EQ(turn.saved.Year, 2026);
  }
  EXPECT_EQ(StandInLeagueTurnAt(1).saved.Score, jane.Score);
}

}  // namespace
