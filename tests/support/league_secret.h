// The secrets of the test leagues, and their league.cfg written as a sysop must write it. Needs
// nothing of the game: the end-to-end tests use it too.
#pragma once

#include <string>

#include "platform/crypto/mac.h"

namespace testing_support {

// The secret a test league gives the board `board` ("B1"): 32 bytes, in base64 as league.cfg
// holds it, and as the key.
std::string SecretText(const std::string& board);
platform::MacKey SecretKey(const std::string& board);
// league.cfg written readable by its owner alone, as a file of secrets must be.
void WriteLeagueConfig(const std::string& path, const std::string& text);

}  // namespace testing_support
