// quizlord-league: the sysop's tool for a league (the commands are in tools/league_tool.h).
#include <iostream>

#include "game/league/board/board_side.h"
#include "game/play/league_bulletin_writer.h"
#include "tools/league_tool.h"

int main(int argc, char** argv) {
  // A board's toss, or the hub's for its own board, writes the league bulletins it applies.
  SetLeagueBulletinWriter(WriteConfiguredLeagueBulletins);
  return RunLeagueTool(argc, argv, std::cout, std::cerr);
}
