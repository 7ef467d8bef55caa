/*
 * Builds league views for display tests and sets up a board's league on disk for tests that run
 * the session's league. The views are filled in memory and touch no file. The board's setup works
 * through the current directory and the global game state, so such a test must stay in one
 * directory while the object lives.
 */
#include "tests/support/league_support.h"

#include <cstdio>
#include <filesystem>

#include "game/league/board/board_league.h"
#include "game/session/game_state.h"
#include "tests/support/league_files.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

std::unique_ptr<LeagueView> MakeLeagueView(const std::vector<ViewPlayer>& players) {
  auto view = std::make_unique<LeagueView>();
  view->Tag = "QNET";
  view->Name = "Quiz Net League";
  view->HubAddress = "21:1/100";
  view->HubSequence = 7;
  view->Season = 3;
  view->Rule = SeasonRule::kMonthly;
  const char* const members[][3] = {{"21:1/101", "QNB", "Quiz Net Board"},
                                    {"21:1/102", "TRIV", "Trivia Tower"},
                                    {"21:1/103", "ZAP", "Zap Zone"}};
  for (const auto& m : members) {
    // Members keep this order, so a ViewPlayer's member 0 is QNB, 1 is TRIV and 2 is ZAP.
    LeagueMember& member = view->Members[view->MemberCount++];
    member.Address = m[0];
    member.Board = m[1];
    member.BoardName = m[2];
  }
  for (const ViewPlayer& p : players) {
    // Standings are stored in the order given, neither sorted nor checked against the array's
    // size: the caller passes them ranked and few enough to fit.
    LeagueStanding& s = view->Standings[view->StandingCount++];
    s.Name = p.name;
    s.Member = static_cast<std::uint16_t>(p.member);
    s.Points = p.points;
    s.Turns = p.turns;
  }
  return view;
}

std::vector<ViewPlayer> ManyViewPlayers(int count) {
  std::vector<ViewPlayer> players;
  for (int i = 1; i <= count; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "PLAYER %03d", i);
    // With a count of 4 the members run 0, 1, 2, 0 and the points 400, 300, 200, 100, so the list
    // is already in ranking order.
    players.push_back({name, (i - 1) % 3, (count - i + 1) * 100, static_cast<std::int16_t>(i)});
  }
  return players;
}

BoardInLeague::BoardInLeague() {
  const std::string here = std::filesystem::current_path().string();
  MakeHostDirectory("league-filebox");
  MakeHostDirectory("league-inbound");
  WriteLeagueConfig("league.cfg",
                "; a board of the Quiz Net league\n"
                "league QNET\n"
                "name Quiz Net Board\n"
                "board QNB\n"
                "address 21:1/101\n"
                "hub 21:1/100\n"
                "filebox " +
                    here +
                    "/league-filebox\n"
                    "inbound " +
                    here + "/league-inbound\nsecret " + SecretText("QNB") + "\n");
  Game().League.Start(Game().Files);
}

BoardInLeague::~BoardInLeague() {
  // The file has to go before the restart, or the league would be started on it again.
  std::filesystem::remove("league.cfg");
  Game().League.Start(Game().Files);
}

}  // namespace testing_support
