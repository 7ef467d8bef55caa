/*
 * Reads the options by their place in the file, one value to a line. A file that does not open is
 * an ordinary result handed back to the caller, but once it is open a failing read ends the
 * program through Check.
 */
#include "game/store/game_options.h"

#include "game/store/check.h"
#include "game/store/game_files.h"
#include "platform/files/dos_file.h"

namespace {

bool OpenOptionsFile(const GameFiles& files, platform::TextFile& file) {
  return file.OpenRead(files.Path(kOptionsFile)) == platform::kDosOk;
}

void SkipLine(platform::TextFile& file) {
  String unused;
  Check(file.ReadLine(unused));
}

}  // namespace

bool OptionsFileOpens(const GameFiles& files) {
  platform::TextFile file;
  if (!OpenOptionsFile(files, file)) return false;
  file.Close();
  return true;
}

std::optional<GameOptions> ReadGameOptions(const GameFiles& files) {
  GameOptions options;
  platform::TextFile file;
  if (!OpenOptionsFile(files, file)) return std::nullopt;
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
