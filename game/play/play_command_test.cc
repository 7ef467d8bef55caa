// The day's turn and the scoreboard as the main loop runs them (keys P and V).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/shell/screens.h"
#include "game/store/shared_files_lock.h"
#include "game/store/turns_in_play.h"
#include "platform/local/keyboard.h"
#include "platform/text/byte_codec.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/play_support.h"
#include "tests/support/screen_fixture.h"

namespace {

using testing_support::DirectorySnapshot;
using testing_support::FileExists;
using testing_support::MakePlayer;
using testing_support::PlayerFileBytes;
using testing_support::PlayTest;
using testing_support::ReadHostFile;
using testing_support::WriteHostFile;
using testing_support::WritePlayerFile;

class PlayCommandTest : public PlayTest {
 protected:
  PlayCommandTest() {
    WriteTwoPlayerGame();
    LoadGameData();
  }
};

TEST_F(PlayCommandTest, PlaysScoresSavesAndWritesTheBulletinsThenRefusesASecondTurn) {
  keyboard.ms_per_key = 1000;
  // P; three right answers, each result dismissed; the result screen's key; P again and its key;
  // E and the exit screen's key.
  keyboard.Type("Pb\r t\r shakespeare\r  p E ");
  EXPECT_EQ(RunMainLoop(), -1);

  // The turn screen was drawn after the first key (10:00:01); the third answer was judged
  // after the 19th (10:00:19): 18 seconds, a time bonus of 420.
  PlayerRecord caller = MakePlayer("JANE PLAYER", 12, 22, 2026, 3000 + 2000 + 420, 1, 0);
  EXPECT_EQ(ReadHostFile("user.dat"),
            PlayerFileBytes({caller, MakePlayer("ZED", 12, 21, 2026, 5000, 4),
                             MakePlayer("AMY", 12, 20, 2026, 1000, 1)}));
  for (const char* name : {"nquesm.dat", "nquest.dat", "nquesf.dat"}) EXPECT_EQ(ReadHostFile(name), "1") << name;
  for (const char* name : {"top.ans", "top.asc", "top.bbs"}) {
    EXPECT_NE(ReadHostFile(name).find("JANE PLAYER                  12/22/2026                      5420"),
              std::string::npos)
        << name;
  }
  EXPECT_TRUE(Game().PlayedToday);
  EXPECT_EQ(Game().Player.Score, 5420);
  EXPECT_EQ(Game().Player.DaysPlayed, 1);

  // The screen at the second P: the main menu was drawn again after the turn.
  const auto& menu = keyboard.screens.at(keyboard.screens.size() - 4);
  EXPECT_EQ(menu.At(45, 14, 7), "Version");
  const auto& refused = keyboard.screens.at(keyboard.screens.size() - 3);
  EXPECT_EQ(refused.At(15, 20, 41), "Already played today, try again tomorrow!");
  EXPECT_EQ(refused.At(15, 21, 26), "           < Hit any Key >");
}

// The sysop edits options.cfg and history.dat while the caller sits at the menu: the turn goes by
// the files as they are at P (the offer of a question, the new bulletin paths), not as they were
// when the caller came in.
TEST_F(PlayCommandTest, TheDaysTurnReadsTheOptionsAndTheHistoryAnew) {
  WriteOptions("0", "Y", "new.ans", "new.asc", "new.bbs");
  WriteHostFile("history.dat", "NEW BEST\r\n9000\r\nWIN\r\n50\r\n12\r\n1\r\n");
  // P; three right answers, each result dismissed; n to the offer; E and the exit screen's key.
  keyboard.Type("Pb\r t\r shakespeare\r n E ");
  EXPECT_EQ(RunMainLoop(), -1);
  const auto offered = std::find_if(keyboard.screens.begin(), keyboard.screens.end(), [](const auto& screen) {
    return screen.At(20, 12, 39) == "Do you wish to enter a question? (Y/N) ";
  });
  EXPECT_NE(offered, keyboard.screens.end()) << "no offer of a question after the turn";
  for (const char* name : {"new.ans", "new.asc", "new.bbs"}) {
    EXPECT_NE(ReadHostFile(name).find("JANE PLAYER"), std::string::npos) << name;
  }
  for (const char* name : {"top.ans", "top.asc", "top.bbs"}) EXPECT_FALSE(FileExists(name)) << name;
  EXPECT_EQ(Game().history.BestName, "NEW BEST");
  EXPECT_EQ(Game().history.BestScore, 9000);
  EXPECT_EQ(Game().Player.Score, 3000 + 2000 + 600);  // the caller's record as before, and the turn
}

// A bank missing at P, before the turn screen is drawn: its two lines stand under the menu the
// caller pressed P at, each on a line of its own, in white on black as under the turn screen;
// the menu keeps its "Version 2.00".
TEST_F(PlayCommandTest, AMissingBanksTwoLinesStandUnderTheMenuOnLinesOfTheirOwn) {
  std::filesystem::remove("tques.dat");
  Door().AnsiEnabled = true;
  ShowMainMenu();
  keyboard.Type("P");
  EXPECT_EQ(RunMainLoop(), 1);
  EXPECT_TRUE(testing_support::ScreenMatches(testing_support::ScreenSnapshot().video,
                                             "game/play/testdata/missing_bank.screen"));
}

// What a day's turn costs the other nodes: it takes the shared files' lock twice (the re-check
// with the claim of its three questions, the save with the bulletins) and waits for the disk
// three times (the claim journal's entry, the save's file and its directory); the first claim
// in a game directory syncs the new journal's directory once more.
TEST_F(PlayCommandTest, ADaysTurnTakesTheLockTwiceAndSyncsThreeTimes) {
  struct Case {
    bool journal_there;  // an earlier turn claimed questions
    std::vector<std::string> syncs;
    const char* pointer;  // each pointer file after the turn
  };
  const Case cases[] = {
      {true, {"sync nques.jnl", "sync newuser.dat", "syncdir ."}, "2"},
      {false, {"sync nquesj.tmp", "syncdir .", "sync newuser.dat", "syncdir ."}, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.journal_there);
    testing_support::FakeFileSystem files;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      files.CopyFromHost(entry.path().filename().string());
    if (c.journal_there) {
      QuestionRecord earlier[kQuestionKinds];
      ClaimTurnQuestions(earlier);
    }
    Game().PlayedToday = false;
    auto hold_number = [] {
      SharedFilesLock probe(Game().Files);
      return SharedFilesLock::Hold();
    };
    const std::uint32_t before = hold_number();
    files.log.clear();
    keyboard.Type("Pb\r t\r shakespeare\r  E ");
    EXPECT_EQ(RunMainLoop(), -1);
    EXPECT_EQ(hold_number() - before - 1, 2u);
    std::vector<std::string> waits;
    for (const std::string& entry : files.log) {
      if (entry.rfind("sync ", 0) == 0 || entry.rfind("syncdir ", 0) == 0) waits.push_back(entry);
    }
    EXPECT_EQ(waits, c.syncs);
    for (const char* name : {"nquesm.dat", "nquest.dat", "nquesf.dat"})
      EXPECT_EQ(files.Get(name), c.pointer);
    // The turn ran to its end on the fake disk.
    EXPECT_NE(files.Get("user.dat").find("JANE PLAYER"), std::string::npos);
  }
}

TEST_F(PlayCommandTest, ViewListsThePlayersAndKeepsTheCallersRecord) {
  Game().Player.Score = 777;
  keyboard.Type("v E ");
  EXPECT_EQ(RunMainLoop(), -1);
  const auto& board = keyboard.screens.at(1);  // the scoreboard's final prompt
  EXPECT_EQ(board.At(4, 13, 3), "ZED");
  EXPECT_EQ(board.At(4, 14, 3), "AMY");
  EXPECT_EQ(Game().Player.Score, 777);
}

TEST_F(PlayCommandTest, AScoreStopsAtTheLargestThirtyTwoBitValue) {
  struct Case {
    std::int32_t before;
    std::int32_t after;
  };
  const Case cases[] = {
      {2147483647 - 5420, 2147483647},  // a turn of 5420 points just fits
      {2147483000, 2147483647},         // and no more
      {2147483647, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    for (const char* name : {"nquesm.dat", "nquest.dat", "nquesf.dat"}) WriteHostFile(name, "0");
    WritePlayerFile({MakePlayer("JANE PLAYER", 12, 21, 2026, c.before, 4)});
    Game().PlayedToday = false;
    keyboard.ms_per_key = 1000;
    keyboard.Type("Pb\r t\r shakespeare\r  E ");  // three right answers, 18 seconds: 5420 points
    EXPECT_EQ(RunMainLoop(), -1);
    EXPECT_EQ(ReadHostFile("user.dat"),
              PlayerFileBytes({MakePlayer("JANE PLAYER", 12, 22, 2026, c.after, 5)}));
  }
}

struct CutOffCase {
  const char* name;
  const char* keys;       // typed before the cut
  bool press_f9;          // then the sysop's F9
  std::int16_t minutes;   // the caller's time allowed
  const char* message;    // the door's last line on the local screen (row 22 once it scrolled)
  std::int32_t points;    // judged before the cut
};

class CutOffTest : public PlayCommandTest, public ::testing::WithParamInterface<CutOffCase> {
 protected:
  // The caller's next session of the same day, as far as its data is loaded.
  void CallBack(const char* name) {
    testing_support::CatchProgramExit();
    Door().UserName = name;
    Game() = GameState{};
    LoadGameData();
  }
};

// A turn counts from the claim of its three questions at P, wherever the door cuts it off: the
// questions stay used, the caller who calls back the same day is refused a second turn and has
// the points judged before the cut. The player file and the bulletins are untouched until a save
// stores the turn.
TEST_P(CutOffTest, ATurnCutOffByTheDoorCountsWithThePointsJudgedBeforeTheCut) {
  const CutOffCase& c = GetParam();
  Door().MinutesAllowed = c.minutes;
  const std::string players = ReadHostFile("user.dat");
  keyboard.Type(c.keys);
  if (c.press_f9) keyboard.TypeExtended(platform::scan::kF9);
  EXPECT_EQ(RunMainLoop(), 0);
  EXPECT_EQ(testing_support::ScreenRow(22).substr(0, std::string(c.message).size()), c.message);
  for (const char* name : {"nquesm.dat", "nquest.dat", "nquesf.dat"}) EXPECT_EQ(ReadHostFile(name), "1") << name;
  EXPECT_EQ(ReadHostFile("user.dat"), players);
  EXPECT_FALSE(testing_support::FileExists("top.ans"));

  CallBack("Jane Player");
  EXPECT_TRUE(Game().PlayedToday);
  EXPECT_EQ(Game().Player.Score, c.points);
  EXPECT_EQ(Game().Player.DaysPlayed, 1);
  keyboard.screens.clear();
  keyboard.Type("p E ");
  EXPECT_EQ(RunMainLoop(), -1);
  EXPECT_EQ(keyboard.screens.at(1).At(15, 20, 41), "Already played today, try again tomorrow!");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, CutOffTest,
    ::testing::Values(CutOffCase{"AtTheFirstQuestion", "P", true, 60, "", 0},
                      CutOffCase{"SysopF9", "Pb\r t\r shakespeare\r", true, 60, "", 3000},
                      CutOffCase{"Inactivity", "Pb\r t\r", false, 60,
                                 "Keyboard input time has expired!", 2000},
                      CutOffCase{"TimeLimit", "Pb\r ", false, 2, "Sorry, your time has expired!", 1000},
                      // All right at once: the 2000 bonus and 600 for no second taken.
                      CutOffCase{"AtTheResultScreen", "Pb\r t\r shakespeare\r ", true, 60, "", 5600}),
    [](const auto& info) { return std::string(info.param.name); });

// A turn cut off at a node whose process has ended (here a child that plays it) is stored by the
// next save of any node, with that save's own turn, and counts: a day's turn as the day's, a
// makeup turn as one of today's makeups.
TEST_F(PlayCommandTest, TheNextSaveStoresATurnCutOffAtANodeThatEnded) {
  struct Case {
    const char* name;
    PlayerRecord before;  // the caller's record
    const char* keys;     // then F9
    PlayerRecord stored;  // the caller's record once another caller's turn is saved
  };
  const Case cases[] = {
      {"day's turn", MakePlayer("JANE PLAYER", 12, 21, 2026, 500, 3, 0), "Pb\r t\r",
       MakePlayer("JANE PLAYER", 12, 22, 2026, 2500, 4, 0)},
      {"makeup turn", MakePlayer("JANE PLAYER", 12, 22, 2026, 500, 3, 0), "Mb\r",
       MakePlayer("JANE PLAYER", 12, 22, 2026, 1500, 4, 1)},
  };
  WriteOptions("0", "N", "top.ans", "top.asc", "top.bbs", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("nques.jnl");
    WritePlayerFile({c.before});
    testing_support::CatchProgramExit();
    Game() = GameState{};
    LoadGameData();
    const int node = testing_support::StartChild([&] {
      keyboard.Type(c.keys);
      keyboard.TypeExtended(platform::scan::kF9);
      return RunMainLoop();
    });
    ASSERT_EQ(testing_support::WaitChild(node), 0);

    Door().UserName = "Jane Player";
    testing_support::CatchProgramExit();
    Game() = GameState{};
    LoadGameData();
    EXPECT_EQ(Game().Player.MakeupsToday, c.stored.MakeupsToday) << "a makeup turn cut off is not used";
    EXPECT_EQ(Game().Player.DaysPlayed, c.stored.DaysPlayed);

    Door().UserName = "Amy";
    Game() = GameState{};
    LoadGameData();
    keyboard.Type("Pc\r x\r x\r  E ");  // one right answer
    EXPECT_EQ(RunMainLoop(), -1);
    EXPECT_EQ(ReadHostFile("user.dat"),
              PlayerFileBytes({c.stored, MakePlayer("AMY", 12, 22, 2026, 1000, 1)}));
    Door().UserName = "Jane Player";
  }
}

// Hundreds of nodes whose turns were cut off (their doors ended in the middle of a turn): the next
// save of any node stores every one of them.
TEST_F(PlayCommandTest, TheNextSaveStoresTheTurnsCutOffAtHundredsOfNodes) {
  constexpr int kCutOff = 300;
  const int ended = testing_support::StartChild([] { return 0; });
  ASSERT_EQ(testing_support::WaitChild(ended), 0);
  std::string journal(kFirstTurnBlock * kTurnSlotSize, '\0');
  std::vector<PlayerRecord> stored;
  for (int i = 0; i < kCutOff; ++i) {
    const PlayerRecord turn = MakePlayer("CUT " + std::to_string(1000 + i), 12, 22, 2026, 10 * i, 1);
    stored.push_back(turn);
    std::uint8_t slot[kTurnSlotSize] = {};
    PutI32(slot + kTurnPidAt, ended);
    EncodePlayerRecord(turn, slot + kTurnRecordAt);
    std::uint8_t checked[kTurnCheckAt];
    std::copy(slot, slot + kTurnCheckAt, checked);
    PutI32(checked + kTurnScoreAt, 0);  // the score is left out of the check
    PutI32(slot + kTurnCheckAt, static_cast<std::int32_t>(Fnv1a(checked, kTurnCheckAt)));
    journal.append(reinterpret_cast<const char*>(slot), kTurnSlotSize);
  }
  WriteHostFile("nques.jnl", journal);

  Door().UserName = "Amy";
  Game() = GameState{};
  LoadGameData();
  keyboard.Type("Pc\r x\r x\r  E ");  // one right answer
  EXPECT_EQ(RunMainLoop(), -1);
  std::vector<PlayerRecord> cut_off;
  for (const PlayerRecord& record : testing_support::ReadPlayerFile()) {
    if (record.Name.view().starts_with("CUT ")) cut_off.push_back(record);
  }
  ASSERT_EQ(cut_off.size(), stored.size());
  std::reverse(cut_off.begin(), cut_off.end());  // highest score first
  for (int i = 0; i < kCutOff; ++i) {
    EXPECT_EQ(cut_off[i].Name.view(), stored[i].Name.view());
    EXPECT_EQ(cut_off[i].Score, stored[i].Score);
    EXPECT_EQ(cut_off[i].DaysPlayed, 1);
  }
}

// A turn in play that the player file already holds (its save was done and the slot's clearing
// lost, as a power failure may lose it) is never stored again over a later record: the next save
// only clears it.
TEST_F(PlayCommandTest, ATurnInPlayThatThePlayerFileHoldsIsNotStoredAgain) {
  const int node = testing_support::StartChild([&] {
    keyboard.Type("Pb\r");
    keyboard.TypeExtended(platform::scan::kF9);
    return RunMainLoop();
  });
  ASSERT_EQ(testing_support::WaitChild(node), 0);
  const PlayerRecord later = MakePlayer("JANE PLAYER", 12, 22, 2026, 9999, 1);
  WritePlayerFile({later});

  Door().UserName = "Amy";
  testing_support::CatchProgramExit();
  Game() = GameState{};
  LoadGameData();
  keyboard.Type("Pc\r x\r x\r  E ");  // one right answer
  EXPECT_EQ(RunMainLoop(), -1);
  EXPECT_EQ(ReadHostFile("user.dat"), PlayerFileBytes({later, MakePlayer("AMY", 12, 22, 2026, 1000, 1)}));

  WritePlayerFile({});
  Door().UserName = "Jane Player";
  Game() = GameState{};
  LoadGameData();
  EXPECT_FALSE(Game().PlayedToday) << "the turn in play was not cleared";
}

}  // namespace
