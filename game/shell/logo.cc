/*
 * Turns a word into block letters, one text row per call, by looking up each capital in a table of
 * six-by-five patterns and padding it to a fixed-width cell.
 */
#include "game/shell/logo.h"

#include <cstring>

namespace {

struct Glyph {
  char letter;
  const char* rows[kLogoRows];
};

constexpr Glyph kGlyphs[] = {
    {'Q', {" #### ", "##  ##", "##  ##", "## ## ", " ## ##"}},
    {'U', {"##  ##", "##  ##", "##  ##", "##  ##", " #### "}},
    {'I', {"######", "  ##  ", "  ##  ", "  ##  ", "######"}},
    {'Z', {"######", "   ## ", "  ##  ", " ##   ", "######"}},
    {'L', {"##    ", "##    ", "##    ", "##    ", "######"}},
    {'O', {" #### ", "##  ##", "##  ##", "##  ##", " #### "}},
    {'R', {"##### ", "##  ##", "##### ", "## ## ", "##  ##"}},
    {'D', {"##### ", "##  ##", "##  ##", "##  ##", "##### "}},
};

constexpr char kFullBlock = '\xDB';

const Glyph* Find(char letter) {
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.letter == letter) return &glyph;
  }
  return nullptr;
}

}  // namespace

std::string_view LogoRow(std::string_view word, int row, char* out) {
  std::size_t length = 0;
  for (char letter : word) {
    const Glyph* glyph = Find(letter);
    for (int column = 0; column < kLogoLetterWidth; ++column) {
      // Column 6 is the gap, past the pattern's six characters. A letter without a glyph gives
      // seven blanks, so later letters keep their place.
      char cell = (glyph != nullptr && column < 6) ? glyph->rows[row][column] : ' ';
      out[length++] = cell == '#' ? kFullBlock : ' ';
    }
  }
  // The view points into the caller's buffer and has no terminating zero.
  return std::string_view(out, length);
}
