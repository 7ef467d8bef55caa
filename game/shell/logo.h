// The game's name in block letters, drawn through the door's output one row at a time.
#pragma once

#include <string_view>

constexpr int kLogoRows = 5;
constexpr int kLogoLetterWidth = 7;  // six columns of letter and one of space

// One row (0-4) of `word` in block letters: full blocks where the letters are, blanks between.
// `out` must hold kLogoLetterWidth bytes for each letter.
std::string_view LogoRow(std::string_view word, int row, char* out);
