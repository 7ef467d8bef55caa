// Quizlord: a trivia competition door for bulletin board systems.
#include <cstdio>
#include <iostream>
#include <string_view>

#include "door/startup/door_startup.h"
#include "game/session/game_version.h"
#include "game/shell/game_run.h"
#include "game/shell/setup_check.h"
#include "platform/host/host.h"

namespace {

constexpr std::string_view kUsage =
    "usage: quizlord DOOR.CFG [/L | /Nn | IRQ]     run in the game directory\n"
    "  quizlord DOOR.CFG          a caller from the BBS (the drop file says who)\n"
    "  quizlord DOOR.CFG /L       a local logon: the name is asked at the console\n"
    "  quizlord DOOR.CFG 5        a caller on a serial port at interrupt line 5 (0-15)\n"
    "  quizlord DOOR.CFG /N3      a caller on node 3\n"
    "  quizlord --check DOOR.CFG [/L | /Nn]\n"
    "                             checks the set-up without a caller: one line a problem\n"
    "  quizlord --help | --version\n"
    "The caller's line is set by QUIZLORD_COM1 ... QUIZLORD_COM4 (see quizlord(6)).\n";

}  // namespace

// Only the first argument is compared with the options, so --check must come before DOOR.CFG. Help
// and version are answered before the host is initialised and need no game directory.
int main(int argc, char** argv) {
  // Without arguments this is empty, matches no option and falls through to a normal start.
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help") {
    std::cout << kUsage;
    return 0;
  }
  if (first == "--version") {
    std::cout << "Quizlord " << kGameVersion << "\n";
    return 0;
  }
  // For "quizlord --check DOOR.CFG /L" the count drops from 4 to 3 and "--check" moves into the
  // program name's place, leaving DOOR.CFG as the first parameter.
  if (first == "--check") {
    // The rest of the command line as a session would see it: ParamStr(1) is DOOR.CFG.
    platform::SetCommandLine(argc - 1, argv + 1);
    return CheckSetup(std::cout);
  }
  platform::InitializeHost(argc, argv);
  DoorStartup();
  // Does not return: the game ends through ProgramExit, so main needs no return value here.
  GameMain();
}
