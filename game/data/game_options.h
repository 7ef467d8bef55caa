// The sysop's options file "options.cfg": eight text lines, only read by the game.
#pragma once

#include <cstdint>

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
// file cannot be opened.
void CheckOptionsFile();
// Reads the eight lines into Game().Options (the last step of LoadGameData).
void ReadGameOptions();
