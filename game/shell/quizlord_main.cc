// Quizlord: a trivia competition door for bulletin board systems.
#include "door/session/door_startup.h"
#include "game/shell/game_run.h"
#include "platform/process/host.h"

int main(int argc, char** argv) {
  platform::InitializeHost(argc, argv);
  DoorStartup();
  GameMain();
}
