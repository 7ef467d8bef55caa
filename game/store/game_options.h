// The sysop's options file "options.cfg": eight text lines, only read by the game.
#pragma once

#include <cstdint>
#include <optional>

#include "game/store/game_files.h"
#include "platform/text/fixed_string.h"

struct GameOptions {
  String GameEnd;         // "0": by calendar month; else the target score
  String AllowQuestions;  // "Y" or "y": offer question submission after a turn
  String AnsiBulletinFile;
  String AsciiBulletinFile;
  String BbsBulletinFile;
  std::int16_t MaxMakeups = 0;
};

// What the caller is told when the directory's options file cannot be opened (the session then
// ends with status 1).
inline constexpr const char* kOptionsMissingMessage = "Error reading OPTIONS.CFG file, does not exist";

// Whether the directory's options file opens.
bool OptionsFileOpens(const GameFiles& files);
// The eight lines of the directory's options file (the last step of ReadGameData); nothing when
// it cannot be opened. A line that cannot be read ends the program with its run-time error.
std::optional<GameOptions> ReadGameOptions(const GameFiles& files);
