#include "game/store/game_options.h"

#include "door/console/door_output.h"
#include "game/session/game_state.h"
#include "game/store/check.h"
#include "game/store/game_files.h"
#include "platform/files/dos_file.h"
#include "platform/process/exit.h"

namespace {

void OpenOptionsFile(const GameFiles& files, platform::TextFile& file) {
  if (file.OpenRead(files.Path(kOptionsFile)) == platform::kDosOk) return;
  DoorWriteLnLogged("Error reading OPTIONS.CFG file, does not exist");
  platform::ProgramExit(1, platform::Ending::kError);
}

void SkipLine(platform::TextFile& file) {
  String unused;
  Check(file.ReadLine(unused));
}

}  // namespace

void CheckOptionsFile(const GameFiles& files) {
  platform::TextFile file;
  OpenOptionsFile(files, file);
  file.Close();
}

void CheckOptionsFile() { CheckOptionsFile(Game().Files); }

GameOptions ReadGameOptions(const GameFiles& files) {
  GameOptions options;
  platform::TextFile file;
  OpenOptionsFile(files, file);
  Check(file.ReadLine(options.GameEnd));
  Check(file.ReadLine(options.AllowQuestions));
  SkipLine(file);
  Check(file.ReadLine(options.AnsiBulletinFile));
  Check(file.ReadLine(options.AsciiBulletinFile));
  Check(file.ReadLine(options.BbsBulletinFile));
  SkipLine(file);
  std::int32_t max_makeups = 0;
  Check(file.ReadNumber(max_makeups));
  options.MaxMakeups = static_cast<std::int16_t>(max_makeups);
  file.Close();
  return options;
}
