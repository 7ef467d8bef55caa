// quizlord-league: the sysop's tool for a league (the commands are in tools/league_tool.h).
#include <iostream>

#include "tools/league_tool.h"

int main(int argc, char** argv) { return RunLeagueTool(argc, argv, std::cout, std::cerr); }
