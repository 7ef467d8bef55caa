/*
 * Turns the 4000 bytes of a text screen into a readable dump and compares it with a fixture file
 * in the source tree. The dump has a text block and, unless only text is wanted, one block each
 * for foreground and background, every block opening with a "-- " header line. On a mismatch the
 * two dumps are compared line by line, and the headers are used to name the block and row of each
 * difference. With QUIZLORD_WRITE_SCREENS set to 1 the dump is written as the fixture instead of
 * being compared.
 */
#include "tests/support/screen_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace testing_support {

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr char kHex[] = "0123456789ABCDEF";
// Rows that differ shown in a failure; the rest only counted.
constexpr int kRowsShown = 8;

// Code page 437 as Unicode, the display glyphs of the control characters included.
constexpr std::string_view kGlyphs[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",
};

// A file that cannot be opened gives an empty string, which ScreenMatches takes as a missing
// fixture.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // Blank rows stay as empty strings, which keeps the row numbers right; the newline that ends the
  // last row adds no extra line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The code points of a UTF-8 line, one string each, so that carets fall under columns.
std::vector<std::string> CodePoints(const std::string& line) {
  std::vector<std::string> points;
  for (std::size_t i = 0; i < line.size();) {
    // Starts at one so that the loop moves on whatever the byte is; the bytes that follow with top
    // bits 10 belong to the same character, so the three bytes of a box-drawing glyph become one
    // column.
    std::size_t length = 1;
    while (i + length < line.size() && (static_cast<unsigned char>(line[i + length]) & 0xC0) == 0x80) ++length;
    points.push_back(line.substr(i, length));
    i += length;
  }
  return points;
}

// Marks the columns that differ: "AB" against "AC D" gives " ^ ^", the third column matching
// because a blank equals the cut end. Lines that are alike give an empty string.
std::string Carets(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> a = CodePoints(expected);
  const std::vector<std::string> b = CodePoints(actual);
  std::string carets;
  // A text row's end is cut of its blanks: past it, a cell is a blank.
  auto at = [](const std::vector<std::string>& points, std::size_t i) { return i < points.size() ? points[i] : " "; };
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) carets += at(a, i) == at(b, i) ? ' ' : '^';
  while (!carets.empty() && carets.back() == ' ') carets.pop_back();
  return carets;
}

// "text row 3", "foreground row 12": the block and row a line of a dump stands for.
std::string LineName(const std::vector<std::string>& lines, std::size_t index) {
  // Walks back to the nearest header. As the header is itself a line, the distance to it is the
  // row counted from 1: in a full dump the foreground header has index 26, so index 38 is
  // "foreground row 12".
  std::size_t header = index;
  while (header > 0 && lines[header].rfind("-- ", 0) != 0) --header;
  // No header above, as in a file that is not a dump: falls back to the plain line number.
  if (lines[header].rfind("-- ", 0) != 0) return "line " + std::to_string(index + 1);
  if (header == index) return "the header \"" + lines[index] + "\"";
  return lines[header].substr(3) + " row " + std::to_string(index - header);
}

}  // namespace

// The view points at static text and stays valid. Codes 0, 32 and 255 all give a blank, so a text
// dump cannot tell them apart.
std::string_view Cp437Glyph(unsigned char ch) { return kGlyphs[ch]; }

// `video` must hold at least 80 x 25 x 2 = 4000 bytes; the length is not checked. Row and column
// count from 0 here, unlike in ScreenSnapshot.
std::string ScreenDump(std::string_view video, ScreenParts parts) {
  auto cell = [&video](int row, int column, int byte) {
    return static_cast<unsigned char>(video[static_cast<std::size_t>(((row * kColumns) + column) * 2 + byte)]);
  };
  // Trailing blanks are cut from text rows only. Colour rows keep all 80 digits, so a colour
  // change on an empty part of the screen still shows.
  std::string dump = "-- text\n";
  for (int row = 0; row < kRows; ++row) {
    std::string line;
    for (int column = 0; column < kColumns; ++column) line += Cp437Glyph(cell(row, column, 0));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    dump += line + "\n";
  }
  if (parts == ScreenParts::kText) return dump;
  // Shift 0 takes the low half of the attribute and 4 the high half: 0x1E becomes E in the
  // foreground block and 1 in the background block.
  for (int shift : {0, 4}) {
    dump += shift == 0 ? "-- foreground\n" : "-- background\n";
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) dump += kHex[(cell(row, column, 1) >> shift) & 0x0F];
      dump += "\n";
    }
  }
  return dump;
}

::testing::AssertionResult ScreenMatches(std::string_view video, const std::string& fixture, ScreenParts parts) {
  const std::string path = std::string(QUIZLORD_SOURCE_DIR) + "/" + fixture;
  const std::string actual = ScreenDump(video, parts);
  const char* write = std::getenv("QUIZLORD_WRITE_SCREENS");
  // Only the exact value "1" switches to writing. The check then succeeds without looking at the
  // old fixture, so a run in this mode tests nothing about the screens.
  if (write != nullptr && std::string_view(write) == "1") {
    std::ofstream out(path, std::ios::binary);
    if (!(out << actual)) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess() << "wrote " << fixture;
  }
  const std::string expected = ReadWhole(path);
  if (actual == expected) return ::testing::AssertionSuccess();
  // A dump is never empty, as it starts with its text header, so an absent or empty fixture always
  // gets here and the whole screen is printed.
  if (expected.empty()) {
    return ::testing::AssertionFailure() << "no fixture " << fixture << "; the screen is:\n"
                                         << actual << "(QUIZLORD_WRITE_SCREENS=1 writes it)";
  }
  return ::testing::AssertionFailure() << "the screen differs from " << fixture << ":\n"
                                       << ScreenDifferences(expected, actual)
                                       << "(QUIZLORD_WRITE_SCREENS=1 rewrites the fixture from the screen)";
}

std::string ScreenDifferences(const std::string& fixture_dump, const std::string& screen_dump) {
  const std::vector<std::string> want = Lines(fixture_dump);
  const std::vector<std::string> got = Lines(screen_dump);
  std::string text;
  int differing = 0;
  // Runs to the longer dump's end, so lines that only one side has are reported too, with "(none)"
  // for the other, as when a text-only fixture meets a full dump.
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string a = i < want.size() ? want[i] : "(none)";
    const std::string b = i < got.size() ? got[i] : "(none)";
    if (a == b) continue;
    // Counting goes on after the limit so that the last line can give the rest: with 11 differing
    // rows, 8 are shown and "and 3 rows more" follows.
    if (++differing > kRowsShown) continue;
    // Rows are named from the screen's dump while it lasts, and from the fixture's beyond its end.
    // The caret line is indented by 12, the width of the labels with their bar, so that each caret
    // stands under its column.
    text += LineName(i < got.size() ? got : want, i) + ":\n" +
            "  fixture: |" + a + "|\n" +
            "  screen:  |" + b + "|\n" +
            "            " + Carets(a, b) + "\n";
  }
  if (differing > kRowsShown) text += "and " + std::to_string(differing - kRowsShown) + " rows more\n";
  return text;
}

}  // namespace testing_support
