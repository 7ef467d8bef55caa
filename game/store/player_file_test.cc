#include "game/store/player_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/store/player_stream.h"
#include "platform/files/dos_file.h"
#include "platform/text/upper_case.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/fakes.h"
#include "tests/support/game_directory.h"

namespace {

using testing_support::ExitCodeOf;
using testing_support::FakeFileSystem;
using testing_support::GameDirectory;
using testing_support::Player;

std::vector<std::string> Names(const std::vector<PlayerRecord>& players) {
  std::vector<std::string> names;
  for (const PlayerRecord& player : players) names.emplace_back(player.Name.view());
  return names;
}

std::vector<std::string> NamesAndScores(const std::vector<PlayerRecord>& players) {
  std::vector<std::string> entries;
  for (const PlayerRecord& player : players) {
    entries.push_back(std::string(player.Name.view()) + " " + std::to_string(player.Score));
  }
  return entries;
}

class PlayerFileTest : public ::testing::Test {
 protected:
  PlayerFileTest() {
    clock.Set(2026, 5, 5, 12, 0, 0);
    dir.WriteOptions();
  }

  void LoadAs(const std::string& name) {
    Door().UserName = name;
    LoadGameData();
  }

  testing_support::FakeClock clock;
  GameDirectory dir;
};

TEST_F(PlayerFileTest, NewCallerGetsARecordInMemoryOnly) {
  dir.WritePlayers({Player("ZED", 500)});
  LoadAs("new caller");

  const GameState& game = Game();
  EXPECT_TRUE(game.NewPlayer);
  EXPECT_FALSE(game.PlayedToday);
  EXPECT_EQ(game.Player.Name, "NEW CALLER");
  EXPECT_EQ(game.Player.Score, 0);
  EXPECT_EQ(game.Player.DaysPlayed, 0);
  EXPECT_EQ(game.Player.MakeupsToday, 0);
  EXPECT_EQ(game.Player.Month, 5);
  EXPECT_EQ(game.Player.Day, 5);
  EXPECT_EQ(game.Player.Year, 2026);
  EXPECT_EQ(game.LeaderScore, 500);
  EXPECT_EQ(Door().UserName, "NEW CALLER");
  EXPECT_EQ(Names(dir.ReadPlayers()), std::vector<std::string>{"ZED"});
}

TEST_F(PlayerFileTest, MissingPlayerFileIsCreatedEmpty) {
  LoadAs("Ann");
  EXPECT_EQ(dir.Read("user.dat"), "");
  EXPECT_TRUE(Game().NewPlayer);
  EXPECT_EQ(Game().LeaderScore, 0);
}

TEST_F(PlayerFileTest, PlayedTodayAndMakeupsTodayFollowTheStoredDate) {
  struct Case {
    const char* what;
    int year, month, day;
    bool played_today;
    int makeups_today;
  };
  // Today is 5 May 2026; every stored record has MakeupsToday 2.
  const Case cases[] = {
      {"today", 2026, 5, 5, true, 2},
      {"yesterday", 2026, 5, 4, false, 0},
      {"same day and month of another year", 2025, 5, 5, false, 2},
      {"the 5th of last month", 2026, 4, 5, false, 2},
      {"the 6th of last month", 2026, 4, 6, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game() = GameState{};
    PlayerRecord stored = Player("ANN", 3000, c.year, c.month, c.day);
    stored.MakeupsToday = 2;
    stored.DaysPlayed = 4;
    dir.WritePlayers({Player("LEADER", 9000), stored});
    LoadAs("Ann");
    EXPECT_FALSE(Game().NewPlayer);
    EXPECT_EQ(Game().PlayedToday, c.played_today);
    EXPECT_EQ(Game().Player.MakeupsToday, c.makeups_today);
    EXPECT_EQ(Game().Player.Score, 3000);
    EXPECT_EQ(Game().Player.DaysPlayed, 4);
    EXPECT_EQ(Game().LeaderScore, 9000);
  }
}

TEST_F(PlayerFileTest, NamesAreMatchedUpperCasedAndCutTo25) {
  const std::string long_name = "Bartholomew Fitzwilliam-Smythe";  // 30 characters
  LoadAs(long_name);
  Game().Player.Score = 1000;
  SavePlayer();
  ASSERT_EQ(Names(dir.ReadPlayers()), std::vector<std::string>{"BARTHOLOMEW FITZWILLIAM-S"});

  Game() = GameState{};
  LoadAs("bartholomew fitzwilliam-sXYZ");  // differs only after the 25th character
  EXPECT_FALSE(Game().NewPlayer);
  EXPECT_EQ(Game().Player.Score, 1000);

  Game() = GameState{};
  LoadAs("bartholomew fitzwilliam");
  EXPECT_TRUE(Game().NewPlayer);
}

// The logon looks only at each record's name field: the stored length byte (clamped to the
// field) and that many bytes must be the caller's name upper-cased and cut to 25, whatever the
// rest of the field holds, wherever in the file (and its blocks) the record lies.
TEST_F(PlayerFileTest, LogonFindsTheRecordWhoseNameFieldHoldsTheCallersName) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  struct Case {
    std::string what;
    std::string stored;       // the name field's bytes after the length byte, padded with zeros
    int length;               // the stored length byte
    std::string caller;
    bool found;
  };
  std::vector<Case> cases;
  for (int n = 0; n <= 25; ++n) {
    const std::string name = letters.substr(0, static_cast<std::size_t>(n));
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    const std::string length = std::to_string(n);
    cases.push_back({"length " + length + " in lower case", name, n, lower, true});
    if (n > 0) cases.push_back({"length " + length + ", caller one shorter", name, n, lower.substr(1), false});
    if (n > 0) {
      std::string other = name;
      other.back() = '0';
      cases.push_back({"length " + length + ", last character differs", name, n, other, false});
    }
    // Past the field's capacity the caller's name is cut, so a longer name is the same player.
    cases.push_back({"length " + length + ", caller one longer", name, n, lower + "z", n == 25});
  }
  cases.push_back({"bytes after the name are not looked at", "ANNZZZZ", 3, "ann", true});
  cases.push_back({"a name stored in lower case is another name", "ann", 3, "ANN", false});
  cases.push_back({"a corrupt length byte is clamped to the field", std::string(25, 'X'), 200, std::string(25, 'x'), true});
  cases.push_back({"a clamped name is 25 characters", std::string(25, 'X'), 200, std::string(24, 'x'), false});

  const int edge = kPlayerBlockRecords;
  const int positions[] = {0, 1, edge - 1, edge, edge + 1, 2 * edge + 2};
  const int count = 2 * edge + 3;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const int position = positions[i % std::size(positions)];
    SCOPED_TRACE(c.what + ", record " + std::to_string(position));
    std::string bytes;
    for (int at = 0; at < count; ++at) {
      std::uint8_t record[kPlayerRecordSize];
      PlayerRecord filler = Player("#" + std::to_string(at), 100000 - at, 2026, 5, 4);
      filler.DaysPlayed = 1;
      EncodePlayerRecord(filler, record);
      if (at == position) {
        filler.DaysPlayed = 77;
        EncodePlayerRecord(filler, record);
        record[0] = static_cast<std::uint8_t>(c.length);
        std::fill(record + 1, record + 26, 0);
        std::copy(c.stored.begin(), c.stored.end(), record + 1);
      }
      bytes.append(reinterpret_cast<const char*>(record), kPlayerRecordSize);
    }
    dir.Write("user.dat", bytes);
    Game() = GameState{};
    LoadAs(c.caller);
    EXPECT_EQ(Game().NewPlayer, !c.found);
    EXPECT_EQ(Game().LeaderScore, 100000);
    if (c.found) {
      EXPECT_EQ(Game().Player.Name, c.stored.substr(0, std::min<std::size_t>(static_cast<std::size_t>(c.length), 25)));
      EXPECT_EQ(Game().Player.Score, 100000 - position);
      EXPECT_EQ(Game().Player.DaysPlayed, 77);
      EXPECT_EQ(Game().Player.Day, 4);
    } else {
      EXPECT_EQ(Game().Player.Score, 0);
      EXPECT_EQ(Game().Player.Day, 5);
    }
  }
}

TEST_F(PlayerFileTest, UpperCasingChangesOnlyLettersAToZ) {
  dir.WritePlayers({Player("J\x84RG O'NEIL-2", 10)});
  LoadAs("j\x84rg o'neil-2");
  EXPECT_FALSE(Game().NewPlayer);
  EXPECT_EQ(Door().UserName, "J\x84RG O'NEIL-2");
}

TEST_F(PlayerFileTest, SavePlacesTheCallerByScore) {
  struct Case {
    const char* what;
    const char* caller;
    std::int32_t score;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"equal scores keep the earlier records first", "NEW", 3000, {"A", "B", "C", "NEW", "D"}},
      {"highest goes first", "NEW", 9000, {"NEW", "A", "B", "C", "D"}},
      {"lowest goes last", "NEW", 10, {"A", "B", "C", "D", "NEW"}},
      {"the old record is dropped when moving up", "C", 4000, {"A", "C", "B", "D"}},
      {"the old record is dropped when staying", "D", 1500, {"A", "B", "C", "D"}},
      {"a negative score sorts below zero", "NEW", -5, {"A", "B", "C", "D", "NEW"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game() = GameState{};
    dir.WritePlayers({Player("A", 5000), Player("B", 3000), Player("C", 3000), Player("D", 1000)});
    LoadAs(c.caller);
    Game().Player.Score = c.score;
    SavePlayer();
    std::vector<PlayerRecord> players = dir.ReadPlayers();
    EXPECT_EQ(Names(players), c.order);
    EXPECT_EQ(dir.Read("user.dat").size(), c.order.size() * kPlayerRecordSize);
    for (const PlayerRecord& player : players) {
      if (player.Name == c.caller) {
        EXPECT_EQ(player.Score, c.score);
      }
    }
  }
}

// The file is read and written in blocks: a caller's old record and new place on either side of
// a block's edge, in a file of more than two blocks, leave every other record as it was.
TEST_F(PlayerFileTest, SaveAcrossBlockEdgesKeepsEveryOtherRecord) {
  const int count = 2 * kPlayerBlockRecords + 37;
  std::vector<PlayerRecord> stored;
  for (int i = 0; i < count; ++i) {
    // Pairs of equal scores, so that ties meet the block edges too.
    stored.push_back(Player("P" + std::to_string(i), (count - i / 2) * 10));
  }
  struct Case {
    int caller;  // index of the caller's old record, or -1 for a new player
    int place;   // index of the record the caller's new score equals, or -1 for below all
  };
  const int edge = kPlayerBlockRecords;
  const Case cases[] = {
      {edge - 1, edge + 1}, {edge, edge - 2}, {edge + 1, 0}, {count - 1, edge},
      {-1, 2 * edge - 1},   {-1, -1},        {0, count - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("caller " + std::to_string(c.caller) + ", score of " + std::to_string(c.place));
    Game() = GameState{};
    dir.WritePlayers(stored);
    const std::string name = c.caller >= 0 ? "P" + std::to_string(c.caller) : "NEW";
    LoadAs(name);
    const std::int32_t score = c.place >= 0 ? stored[static_cast<std::size_t>(c.place)].Score : 1;
    Game().Player.Score = score;
    SavePlayer();

    // The order of the file: the old record dropped, the new one before the first lower score.
    PlayerRecord saved = Game().Player;
    saved.Name = name;
    std::vector<PlayerRecord> expected;
    bool placed = false;
    for (const PlayerRecord& record : stored) {
      if (record.Name == name) continue;
      if (!placed && record.Score < score) {
        expected.push_back(saved);
        placed = true;
      }
      expected.push_back(record);
    }
    if (!placed) expected.push_back(saved);
    EXPECT_EQ(NamesAndScores(dir.ReadPlayers()), NamesAndScores(expected));
  }
}

// One save of several nodes' turns leaves the file byte for byte as their saves one after
// another would: old records of their names dropped, each placed by its score, equal scores in
// the order given, of one name given twice the later one.
TEST_F(PlayerFileTest, ASaveOfSeveralTurnsLeavesWhatTheirSavesOneByOneWould) {
  struct Case {
    const char* what;
    std::vector<PlayerRecord> stored;
    std::vector<PlayerRecord> saved;
  };
  std::vector<PlayerRecord> many;
  for (int i = 0; i < 3 * kPlayerBlockRecords; ++i) many.push_back(Player("P" + std::to_string(i), 90000 - 10 * i));
  const Case cases[] = {
      {"new names among old ones, above, between and below",
       {Player("A", 5000), Player("B", 3000), Player("C", 1000)},
       {Player("N1", 9000), Player("N2", 3000), Player("N3", 10), Player("N4", 3000)}},
      {"old records moving up and down past each other",
       {Player("A", 5000), Player("B", 3000), Player("C", 1000), Player("D", 500)},
       {Player("D", 6000), Player("A", 900), Player("C", 3000)}},
      {"a name given twice counts as its later turn",
       {Player("A", 5000), Player("B", 3000)},
       {Player("B", 8000), Player("N", 4000), Player("B", 3500)}},
      {"into an empty file", {}, {Player("X", 0), Player("Y", 0), Player("Z", 7)}},
      {"many records over several blocks, names alike but for their ends",
       many,
       {Player("P7", 10), Player("P700", 89995), Player("P70", 40000), Player("P1000", 40000), Player("Q7", 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WritePlayers(c.stored);
    for (const PlayerRecord& record : c.saved) SavePlayer(GameFiles(), record);
    const std::string one_by_one = dir.Read("user.dat");
    const std::vector<PlayerRecord> one_by_one_players = dir.ReadPlayers();
    dir.WritePlayers(c.stored);
    SavePlayers(GameFiles(), c.saved.data(), static_cast<int>(c.saved.size()));
    EXPECT_EQ(NamesAndScores(dir.ReadPlayers()), NamesAndScores(one_by_one_players));
    EXPECT_EQ(dir.Read("user.dat"), one_by_one);
  }
}

TEST_F(PlayerFileTest, SaveIntoAnEmptyFileWritesOneRecordDatedToday) {
  LoadAs("ann");
  Game().Player.Score = 3000;
  Game().Player.DaysPlayed = 1;
  Game().Player.MakeupsToday = 1;
  Game().Player.Day = 1;  // the working record's date is not what is stored
  SavePlayer();

  std::vector<PlayerRecord> players = dir.ReadPlayers();
  ASSERT_EQ(dir.Read("user.dat").size(), kPlayerRecordSize);
  EXPECT_EQ(players[0].Name, "ANN");
  EXPECT_EQ(players[0].Score, 3000);
  EXPECT_EQ(players[0].DaysPlayed, 1);
  EXPECT_EQ(players[0].MakeupsToday, 1);
  EXPECT_EQ(players[0].Month, 5);
  EXPECT_EQ(players[0].Day, 5);
  EXPECT_EQ(players[0].Year, 2026);
  EXPECT_FALSE(dir.Exists("newuser.dat"));
  // The question pointers were claimed during the turn; a save must not write them again.
  EXPECT_FALSE(dir.Exists("nquesm.dat"));
  // The working record comes back as it was, and the kept copy holds it too.
  EXPECT_EQ(Game().Player.Day, 1);
  EXPECT_EQ(Game().PlayerCopy.Day, 1);
}

TEST_F(PlayerFileTest, ReloadAfterThePlayerFileWasDeletedMakesANewPlayer) {
  LoadAs("ann");
  Game().Player.Score = 3000;
  Game().Player.DaysPlayed = 3;
  SavePlayer();
  std::filesystem::remove(dir.path() / "user.dat");

  LoadGameData();
  EXPECT_TRUE(Game().NewPlayer);
  EXPECT_EQ(Game().Player.Score, 0);
  EXPECT_EQ(Game().Player.DaysPlayed, 0);
}

std::string FileBytes(const std::vector<PlayerRecord>& players) {
  std::string bytes(players.size() * kPlayerRecordSize, '\0');
  for (std::size_t i = 0; i < players.size(); ++i) {
    EncodePlayerRecord(players[i],
                       reinterpret_cast<std::uint8_t*>(bytes.data()) + i * kPlayerRecordSize);
  }
  return bytes;
}

// The day's turn reads the caller's record again as the file holds it then: in one block around
// where the logon found it (every other save since moved it by one place at most), and in the
// whole file only when it is not there (moved further, or gone with a new game or an erase).
TEST_F(PlayerFileTest, TheTurnsRecheckReadsTheCallersRecordAsTheFileHoldsItNow) {
  constexpr int kOthers = 3 * kPlayerBlockRecords;
  constexpr int kCaller = kOthers / 2;  // where the logon finds the caller
  // Others "P0", "P1", ... of scores 100000 down, the caller among them; dated yesterday.
  auto board = [](int caller_score, int extra_above) {
    std::vector<PlayerRecord> players;
    for (int i = 0; i < extra_above; ++i)
      players.push_back(Player("NEW" + std::to_string(i), 200000, 2026, 5, 4));
    for (int i = 0; i < kOthers; ++i)
      players.push_back(Player("P" + std::to_string(i), 100000 - i, 2026, 5, 4));
    PlayerRecord ann = Player("ANN", caller_score, 2026, 5, 4);
    std::size_t at = 0;
    while (at < players.size() && players[at].Score >= caller_score) ++at;
    players.insert(players.begin() + static_cast<std::ptrdiff_t>(at), ann);
    return players;
  };
  const std::int32_t logon_score = 100000 - kCaller + 1;  // after P0 .. P(kCaller - 1)
  struct Case {
    const char* what;
    std::string file;  // user.dat at the turn; "<missing>": erased
    bool one_block;
    std::int32_t index;  // -1: not found
    std::int32_t score;
    bool played_today;
  };
  std::vector<PlayerRecord> played = board(logon_score + 500, 0);
  for (PlayerRecord& player : played) {
    if (player.Name == "ANN") player.Day = 5;  // saved today at another node
  }
  const Case cases[] = {
      {"unchanged", FileBytes(board(logon_score, 0)), true, kCaller, logon_score, false},
      {"a thousand new players above", FileBytes(board(logon_score, 1000)), true, kCaller + 1000,
       logon_score, false},
      {"played at another node since", FileBytes(played), true, kCaller - 500, logon_score + 500,
       true},
      {"moved out of the block", FileBytes(board(logon_score, kPlayerBlockRecords)), false,
       kCaller + kPlayerBlockRecords, logon_score, false},
      {"a new game without the caller", FileBytes({Player("FAST", 3000, 2026, 5, 5)}), false, -1, 0,
       false},
      {"erased", "<missing>", false, -1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileSystem files;
    files.CopyFromHost("options.cfg");
    files.Put("user.dat", FileBytes(board(logon_score, 0)));
    Game() = GameState{};
    LoadAs("ann");
    ASSERT_EQ(Game().PlayerIndex, kCaller);
    ASSERT_FALSE(Game().PlayedToday);
    if (c.file == "<missing>") {
      platform::DeleteDosFile("user.dat");
    } else {
      files.Put("user.dat", c.file);
    }
    const int reads_before = files.reads("user.dat");
    ReloadPlayer();
    EXPECT_EQ(Game().PlayerIndex, c.index);
    EXPECT_EQ(Game().NewPlayer, c.index < 0);
    EXPECT_EQ(Game().Player.Score, c.score);
    EXPECT_EQ(Game().PlayedToday, c.played_today);
    EXPECT_EQ(Game().Player.Name, "ANN");
    if (c.one_block) {
      EXPECT_EQ(files.reads("user.dat") - reads_before, 1);
    }
    EXPECT_TRUE(files.Has("user.dat"));  // an erased file is made again, empty
  }
}

TEST_F(PlayerFileTest, SysopIsTheCallerWithTheSysopsNameOnly) {
  struct Case {
    const char* sysop;
    const char* caller;
    bool has_record;
    bool is_sysop;
  };
  const Case cases[] = {
      {"Sam Sysop", "sam SYSOP", false, true},
      {"Sam Sysop", "sam sysop", true, true},
      {"Sam Sysop", "Sam", true, false},
      {"", "", false, false},  // no sysop line in the door configuration
      {"", "Ann", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sysop) + " / " + c.caller);
    Game() = GameState{};
    Door() = DoorSession{};
    dir.WritePlayers({});
    if (c.has_record) {
      String match = c.caller;
      for (std::size_t i = 0; i < match.size(); ++i) match[i] = platform::UpperChar(match[i]);
      dir.WritePlayers({Player(std::string(match.view()), 100)});
    }
    Door().SysopName = c.sysop;
    LoadAs(c.caller);
    EXPECT_EQ(Game().IsSysop, c.is_sysop);
    EXPECT_EQ(Game().NewPlayer, !c.has_record);
    EXPECT_EQ(CallerIsSysop(), c.is_sysop);
    EXPECT_EQ(Door().SysopName, c.sysop) << "the session's record keeps the sysop's name as written";
  }
}

TEST_F(PlayerFileTest, PartialTrailingRecordIsIgnoredAndDroppedByTheNextSave) {
  std::string bytes;
  for (const PlayerRecord& record : {Player("A", 900), Player("ANN", 500)}) {
    std::uint8_t encoded[kPlayerRecordSize];
    EncodePlayerRecord(record, encoded);
    bytes.append(reinterpret_cast<const char*>(encoded), kPlayerRecordSize);
  }
  const std::string with_tail = bytes + std::string(17, '\x7F');
  dir.Write("user.dat", with_tail);

  LoadAs("ann");
  EXPECT_FALSE(Game().NewPlayer);
  EXPECT_EQ(Game().Player.Score, 500);
  EXPECT_EQ(dir.Read("user.dat"), with_tail);  // loading changes nothing

  Game().Player.Score = 1000;
  SavePlayer();
  EXPECT_EQ(Names(dir.ReadPlayers()), (std::vector<std::string>{"ANN", "A"}));
  EXPECT_EQ(dir.Read("user.dat").size(), 2 * kPlayerRecordSize);
}

TEST_F(PlayerFileTest, FailedSaveLeavesThePlayerFileUntouched) {
  dir.WritePlayers({Player("A", 900), Player("B", 500)});
  const std::string before = dir.Read("user.dat");
  LoadAs("ann");
  Game().Player.Score = 700;
  std::filesystem::create_directory(dir.path() / "newuser.dat");  // cannot be created as a file

  EXPECT_EQ(ExitCodeOf([] { SavePlayer(); }), 5);
  EXPECT_EQ(dir.Read("user.dat"), before);
}

TEST_F(PlayerFileTest, PlayerFileThatCannotBeOpenedIsNotReplaced) {
  std::filesystem::create_directory(dir.path() / "user.dat");
  EXPECT_EQ(ExitCodeOf([this] { LoadAs("ann"); }), 5);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "user.dat"));
}

// A save that fails at any of its writes ends with the disk error, says which file, and leaves
// user.dat as it was.
TEST_F(PlayerFileTest, ASaveFailingAtAnyWriteLeavesThePlayerFileWhole) {
  std::vector<PlayerRecord> players;
  for (int i = 0; i < 300; ++i) players.push_back(Player("P" + std::to_string(i), 3000 - i));
  dir.WritePlayers(players);
  const std::string before = dir.Read("user.dat");
  auto prepare = [this](FakeFileSystem& files) {
    files.CopyFromHost(".");
    Game() = GameState{};
    LoadAs("ann");
    Game().Player.Score = 1500;
  };
  int writes = testing_support::ForEachFailingWrite(
      prepare, [] { return ExitCodeOf([] { SavePlayer(); }); },
      [&before](FakeFileSystem& files, int failed_write, int code) {
        SCOPED_TRACE("write " + std::to_string(failed_write));
        EXPECT_EQ(code, platform::kDosDiskWrite);
        EXPECT_EQ(files.Get("user.dat"), before);
        const std::string said = testing_support::LineUnderRuntimeError();
        EXPECT_TRUE(said.rfind("Writing ", 0) == 0 && said.find(".dat failed.") != std::string::npos)
            << said;
      });
  EXPECT_GE(writes, 1);
}

// The other ways a save can fail on the disk: each leaves user.dat as it was.
TEST_F(PlayerFileTest, ASaveOnAFullOrFailingDiskLeavesThePlayerFileWhole) {
  dir.WritePlayers({Player("A", 900), Player("B", 500)});
  const std::string before = dir.Read("user.dat");
  const struct {
    const char* name;
    void (*fault)(FakeFileSystem&);
    int exit_code;
  } kCases[] = {
      {"full disk", [](FakeFileSystem& files) { files.SetFreeBytes(50); }, platform::kDosDiskWrite},
      {"no room at all", [](FakeFileSystem& files) { files.SetFreeBytes(0); }, platform::kDosDiskWrite},
      {"sync fails", [](FakeFileSystem& files) { files.FailSync("*"); }, platform::kDosDiskWrite},
      {"rename refused", [](FakeFileSystem& files) { files.FailRename("user.dat", platform::kDosAccessDenied); },
       platform::kDosAccessDenied},
      {"directory read-only", [](FakeFileSystem& files) { files.SetReadOnly("."); }, platform::kDosAccessDenied},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem files;
    files.CopyFromHost(".");
    Game() = GameState{};
    LoadAs("ann");
    Game().Player.Score = 700;
    c.fault(files);
    EXPECT_EQ(ExitCodeOf([] { SavePlayer(); }), c.exit_code);
    EXPECT_EQ(files.Get("user.dat"), before);
  }
}

}  // namespace
