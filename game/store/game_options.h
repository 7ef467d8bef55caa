// The sysop's options file "options.cfg": eight text lines, only read by the game.
#pragma once

#include <cstdint>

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

// Ends the program (status 1) with "Error reading OPTIONS.CFG file, does not exist" when the
// directory's file cannot be opened.
void CheckOptionsFile(const GameFiles& files);
void CheckOptionsFile();  // of the session's directory
// The eight lines of the directory's options file (the last step of LoadGameData); a missing
// file ends the program as CheckOptionsFile does.
GameOptions ReadGameOptions(const GameFiles& files);
