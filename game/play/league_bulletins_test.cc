#include "game/play/league_bulletins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/local/screen.h"
#include "tests/support/league_support.h"
#include "tests/support/play_support.h"

namespace {

using testing_support::FileExists;
using testing_support::MakeLeagueView;
using testing_support::ManyViewPlayers;
using testing_support::PlayTest;
using testing_support::ReadHostFile;
using testing_support::WriteHostFile;

// The views of testdata/make_league_bulletins.py.
std::unique_ptr<LeagueView> View(int players) {
  if (players == 3) {
    auto view =
        MakeLeagueView({{"ANN", 1, 12345678, 31}, {"BOB", 0, 700, 2}, {"CAROL", 2, 700, 3}});
    view->LastWinner = {2, "ZED", "ZAP", 45000};
    return view;
  }
  return MakeLeagueView(ManyViewPlayers(players));
}

std::string Fixture(int players, const char* extension) {
  return ReadHostFile(std::string(QUIZLORD_SOURCE_DIR) + "/game/play/testdata/league_" +
                      std::to_string(players) + "." + extension);
}

// The message the sysop gets on the local screen for a bulletin that was not written.
bool SysopWasTold(const std::string& message) {
  std::string screen = testing_support::ScreenText();  // rows of 80 cells: a long message wraps
  std::erase(screen, '\n');
  return screen.find("\u25A0 Bulletin not written to " + message) != std::string::npos;
}

class LeagueBulletinsTest : public PlayTest {
 protected:
  LeagueBulletinsTest() {
    std::filesystem::create_directory("league");
    std::filesystem::create_directory("bulls");
  }
  static void Write(const GameFiles& files, const std::vector<std::string>& paths,
                    const LeagueView& view) {
    std::vector<String> strings(paths.begin(), paths.end());
    WriteLeagueBulletins(files, strings, view);
  }
};

// The markup goes by the name's end in any letter case; anything but .ans and .bbs is plain.
TEST_F(LeagueBulletinsTest, WritesEachMarkupByteForByte) {
  struct Case {
    const char* path;
    const char* written;
    const char* markup;
  };
  const Case cases[] = {
      {"bulls\\league.ans", "bulls/league.ans", "ans"},
      {"bulls\\LEAGUE.Asc", "bulls/LEAGUE.Asc", "asc"},
      {"BULLS\\league.BBS", "bulls/league.BBS", "bbs"},
      {"bulls\\league.txt", "bulls/league.txt", "asc"},
  };
  for (int players : {0, 3, 22}) {
    SCOPED_TRACE(std::to_string(players) + " players");
    std::vector<std::string> paths;
    for (const Case& c : cases) paths.push_back(c.path);
    WriteHostFile("bulls/league.ans", "the old bulletin");
    Write(GameFiles(), paths, *View(players));
    for (const Case& c : cases)
      EXPECT_EQ(ReadHostFile(c.written), Fixture(players, c.markup)) << c.path;
    EXPECT_FALSE(FileExists("league/bulletin.tmp"));
  }
  EXPECT_EQ(testing_support::TrimRight(testing_support::ScreenText()).find("Bulletin"),
            std::string::npos);
}

// A path that would replace a file of the game or the league, and one that cannot be written, are
// each skipped with the sysop told why; the bulletin after them is written all the same.
TEST_F(LeagueBulletinsTest, ARefusedOrFailedBulletinIsSkippedAndTheNextWritten) {
  std::filesystem::create_directories("game/league");
  struct Case {
    const char* directory;  // of the game
    const char* path;
    const char* kept;  // the file that must stay as it was, "" none
    std::string message;
  };
  const Case cases[] = {
      {"", "USER.DAT", "user.dat", "'USER.DAT': the game keeps its own data there"},
      {"", "bulls\\..\\options.cfg", "options.cfg",
       "'bulls\\..\\options.cfg': the game keeps its own data there"},
      {"", "League.Cfg", "league.cfg", "'League.Cfg': the game keeps its own data there"},
      {"", "league\\view.dat", "league/view.dat",
       "'league\\view.dat': the game keeps its own data there"},
      {"", "LEAGUE\\bulletin.tmp", "", "'LEAGUE\\bulletin.tmp': the game keeps its own data there"},
      {"game", "game\\history.dat", "game/history.dat",
       "'game\\history.dat': the game keeps its own data there"},
      {"game", "game\\league\\state.dat", "game/league/state.dat",
       "'game\\league\\state.dat': the game keeps its own data there"},
      {"", "nofolder\\league.asc", "",
       "'nofolder\\league.asc': error 3 moving league/bulletin.tmp"},
      {"", "bulls", "", "'bulls': error 5 moving league/bulletin.tmp"},
      {"game", "game\\nofolder\\x.asc", "",
       "'game\\nofolder\\x.asc': error 3 moving game/league/bulletin.tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    platform::LocalScreen().ClearWindow();
    const std::string kept = c.kept;
    if (!kept.empty()) WriteHostFile(kept, "the game's own data");
    std::filesystem::remove("bulls/after.asc");
    Write(GameFiles(c.directory), {c.path, "bulls\\after.asc"}, *View(3));
    if (!kept.empty()) {
      EXPECT_EQ(ReadHostFile(kept), "the game's own data");
    }
    EXPECT_TRUE(SysopWasTold(c.message)) << testing_support::ScreenText();
    EXPECT_EQ(ReadHostFile("bulls/after.asc"), Fixture(3, "asc"));
    EXPECT_TRUE(std::filesystem::is_directory("bulls"));
    EXPECT_FALSE(FileExists("league/bulletin.tmp"));
    EXPECT_FALSE(FileExists("game/league/bulletin.tmp"));
  }
  // The game's files are those of its own directory: a file of the same name elsewhere is not.
  WriteHostFile("game/user.dat", "the game's players");
  Write(GameFiles("game"), {"user.dat"}, *View(3));
  EXPECT_EQ(ReadHostFile("user.dat"), Fixture(3, "asc"));
  EXPECT_EQ(ReadHostFile("game/user.dat"), "the game's players");
}

// What a BBS shows of a bulletin acts on nothing of a name: no byte of one forms a control
// sequence, and in the "@" code form no "@" code; code page 437's letters stay as they are.
TEST_F(LeagueBulletinsTest, NamesFormNoControlSequenceAndNoAtCode) {
  auto view = MakeLeagueView({{"\x80\x81\x9B" "2J", 0, 900, 4}, {"@X4F@CLS@", 1, 800, 3}});
  view->Name = "@INCLUDE:X@ \x1B[2J";
  view->LastWinner = {2, "@PAUSE@\x9B", "ZAP", 45000};
  Write(GameFiles(), {"bulls\\league.ans", "bulls\\league.asc", "bulls\\league.bbs"}, *view);
  struct Case {
    const char* file;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"bulls/league.ans", {"\x80\x81?2J ", "@X4F@CLS@ ", "@INCLUDE:X@ ?[2J", "won by @PAUSE@? (ZAP)"}},
      {"bulls/league.asc", {"\x80\x81?2J ", "@X4F@CLS@ ", "@INCLUDE:X@ ?[2J", "won by @PAUSE@? (ZAP)"}},
      {"bulls/league.bbs", {"\x80\x81?2J ", "?X4F?CLS? ", "?INCLUDE:X? ?[2J", "won by ?PAUSE?? (ZAP)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = ReadHostFile(c.file);
    for (const std::string& shown : c.shown) EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
    EXPECT_EQ(text.find('\x9B'), std::string::npos);
    // The file's own escape sequences (.ans) and colour codes (.bbs) are all there is of either.
    std::string rest = text;
    for (const std::regex& own : {std::regex("\x1B\\[[0-9;]*[A-Za-z]"), std::regex("@[0-9A-F]{2}@")}) {
      rest = std::regex_replace(rest, own, "");
    }
    EXPECT_EQ(rest.find('\x1B'), std::string::npos) << rest;
    if (std::string(c.file).ends_with(".bbs")) {
      EXPECT_EQ(rest.find('@'), std::string::npos) << rest;
    }
  }
}

}  // namespace
