#include "game/play/art.h"

#include <cstring>

namespace {

constexpr char kName[] = "QUIZLORD";
constexpr int kLetters = 8;

// The turn logo: a bar above and below letters seven rows high, four columns wide, one apart.
// '#' is a full block; the bars are half blocks.
constexpr int kBlockHeight = 7;
constexpr int kBlockWidth = 4;
struct BlockGlyph {
  char letter;
  const char* rows[kBlockHeight];
};
constexpr BlockGlyph kBlockGlyphs[] = {
    {'Q', {" ## ", "#  #", "#  #", "#  #", "# ##", "#  #", " ###"}},
    {'U', {"#  #", "#  #", "#  #", "#  #", "#  #", "#  #", " ## "}},
    {'I', {"####", " ## ", " ## ", " ## ", " ## ", " ## ", "####"}},
    {'Z', {"####", "   #", "  # ", " ## ", " #  ", "#   ", "####"}},
    {'L', {"#   ", "#   ", "#   ", "#   ", "#   ", "#   ", "####"}},
    {'O', {" ## ", "#  #", "#  #", "#  #", "#  #", "#  #", " ## "}},
    {'R', {"### ", "#  #", "#  #", "### ", "# # ", "#  #", "#  #"}},
    {'D', {"### ", "#  #", "#  #", "#  #", "#  #", "#  #", "### "}},
};

// The banner letters: three rows of double-line box characters, five columns wide. The
// pictures use stand-ins, mapped to code page 437 below.
constexpr int kBoxWidth = 5;
struct BoxGlyph {
  char letter;
  const char* rows[3];
};
constexpr BoxGlyph kBoxGlyphs[] = {
    {'Q', {"F===7", "|   |", "L==+J"}}, {'U', {"|   |", "|   |", "L===J"}},
    {'I', {" =T= ", "  |  ", " =W= "}}, {'Z', {"====7", "F===J", "L===="}},
    {'L', {"|    ", "|    ", "L===="}}, {'O', {"F===7", "|   |", "L===J"}},
    {'R', {"F===7", "E==TJ", "|  L="}}, {'D', {"F==7 ", "|  L7", "L===J"}},
};

struct BoxChar {
  char stand_in;
  char cp437;
};
constexpr BoxChar kBoxChars[] = {
    {'=', '\xCD'}, {'|', '\xBA'}, {'F', '\xC9'}, {'7', '\xBB'}, {'L', '\xC8'}, {'J', '\xBC'},
    {'E', '\xCC'}, {'T', '\xCB'}, {'W', '\xCA'}, {'+', '\xCE'},
};

char BoxByte(char stand_in) {
  for (const BoxChar& c : kBoxChars) {
    if (c.stand_in == stand_in) return c.cp437;
  }
  return ' ';
}

template <typename Glyph, std::size_t N>
const Glyph& GlyphOf(const Glyph (&glyphs)[N], char letter) {
  for (const Glyph& g : glyphs) {
    if (g.letter == letter) return g;
  }
  return glyphs[0];
}

// Lays the letters of the name out in `out` (`width` bytes): `left` blanks, then the letters
// `gap` columns apart, blanks to the end.
void LayOutBoxLine(int line, int left, int gap, char* out, std::size_t width) {
  std::memset(out, ' ', width);
  std::size_t at = static_cast<std::size_t>(left);
  for (int i = 0; i < kLetters; ++i) {
    const char* row = GlyphOf(kBoxGlyphs, kName[i]).rows[line - 1];
    for (int c = 0; c < kBoxWidth && at < width; ++c) out[at++] = BoxByte(row[c]);
    at += static_cast<std::size_t>(gap);
  }
}

template <std::size_t Width>
struct BannerLines {
  char lines[kBannerLetterLines][Width];
  BannerLines(int left, int gap) {
    for (int line = 1; line <= kBannerLetterLines; ++line) {
      LayOutBoxLine(line, left, gap, lines[line - 1], Width);
    }
  }
  std::string_view Line(int line) const {
    if (line < 1 || line > kBannerLetterLines) return {};
    return std::string_view(lines[line - 1], Width);
  }
};

struct TurnLogo {
  char rows[kTurnLogoRows][kTurnLogoWidth];
  TurnLogo() {
    std::memset(rows[0], cp437::kLowerHalfBlock, kTurnLogoWidth);
    std::memset(rows[kTurnLogoRows - 1], cp437::kUpperHalfBlock, kTurnLogoWidth);
    for (int r = 0; r < kBlockHeight; ++r) {
      char* out = rows[r + 1];
      std::memset(out, ' ', kTurnLogoWidth);
      for (int i = 0; i < kLetters; ++i) {
        const char* glyph_row = GlyphOf(kBlockGlyphs, kName[i]).rows[r];
        for (int c = 0; c < kBlockWidth; ++c) {
          if (glyph_row[c] == '#') out[i * (kBlockWidth + 1) + c] = cp437::kFullBlock;
        }
      }
    }
  }
};

}  // namespace

std::string_view TurnLogoRow(int row) {
  static const TurnLogo logo;
  if (row < 1 || row > kTurnLogoRows) return {};
  return std::string_view(logo.rows[row - 1], kTurnLogoWidth);
}

std::string_view BulletinBannerLetters(int line) {
  // 8 letters of 5 columns, 2 apart: 54 columns, 2 blanks on each side.
  static const BannerLines<kBulletinBannerWidth> banner(2, 2);
  return banner.Line(line);
}

std::string_view ScoreboardBannerLetters(int line) {
  // 8 letters of 5 columns, 3 apart: 61 columns, 7 blanks before and 8 after.
  static const BannerLines<kScoreboardBannerWidth> banner(7, 3);
  return banner.Line(line);
}
