// Test support for the league as the door shows it: views of a league built in place, and a
// board put in a league for the length of a test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/league/wire/league_view.h"

namespace testing_support {

struct ViewPlayer {
  std::string name;
  int member;  // index into the view's members
  std::int32_t points;
  std::int16_t turns;
};

// A view of league "Quiz Net League", season 3 (monthly) of members QNB, TRIV and ZAP (board
// names "Quiz Net Board", "Trivia Tower", "Zap Zone"), with `players` as its standings and no
// winner yet. Held on the heap: a view is too large for a test's stack.
std::unique_ptr<LeagueView> MakeLeagueView(const std::vector<ViewPlayer>& players);
// `count` players "PLAYER 001"... with points descending from count x 100, turns 1-count, on the
// members in turn.
std::vector<ViewPlayer> ManyViewPlayers(int count);

// While it lives the current directory holds a board's league.cfg (a filebox and an inbound
// beside it) and the session's league (Game().League) is started on it; at the end league.cfg
// is gone and the league started again, off.
class BoardInLeague {
 public:
  BoardInLeague();
  ~BoardInLeague();
  BoardInLeague(const BoardInLeague&) = delete;
  BoardInLeague& operator=(const BoardInLeague&) = delete;
};

}  // namespace testing_support
