// The frame the scoreboard's screens share: the banner of the game's name on rows 1-5, heading
// lines across the screen, and a listing on rows 13-22 with its page prompt on row 23.
#pragma once

#include <initializer_list>
#include <string_view>

constexpr int kListingFirstRow = 13;
constexpr int kListingLastRow = 22;
constexpr int kListingPromptRow = 23;
// Between pages, at column 4 of the prompt row.
constexpr std::string_view kListingPagePrompt =
    "         Hit <Q> to quit or < Any other key > to continue";
// After the last page, at column 10 of the prompt row.
constexpr std::string_view kListingEndPrompt =
    "                 < Hit any key >                        ";

// Clears the screen and draws rows 1-5: the name in yellow letters in a red frame on blue.
void DrawListingBanner();

// A line of `text` items laid out at columns, padded with blanks to column 78.
struct Heading {
  int column;
  std::string_view text;
};
void WriteHeadingLine(std::initializer_list<Heading> headings, int foreground, int background);

// Writes the page prompt where the cursor is and reads a key; then blanks the prompt and leaves
// the cursor at column 4 of the first listing row in white. True when the key was Q or q.
bool ListingPagePrompt();
