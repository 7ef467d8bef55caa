/*
 * Draws the banner and heading lines and runs the page prompt for listings. The banner clears the
 * screen, so it must be drawn before anything else on it.
 */
#include "game/play/listing_screen.h"

#include <cstdint>

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "game/play/art.h"
#include "platform/text/blanks.h"
#include "platform/text/fixed_string.h"

namespace {

constexpr std::size_t kLineWidth = 78;

void WriteFrameEdge(char edge) {
  String line;
  line.Append(cp437::kFullBlock);
  for (std::size_t i = 0; i < kScoreboardBannerWidth; ++i) line.Append(edge);
  line.Append(cp437::kFullBlock);
  DoorSetColor(4, 1);
  DoorWriteLn(line);
}

}  // namespace

void DrawListingBanner() {
  DoorClearScreen();
  WriteFrameEdge(cp437::kUpperHalfBlock);
  for (int line = 1; line <= kBannerLetterLines; ++line) {
    DoorSetColor(4, 1);
    // The constant is a single character without a terminating null, hence the explicit length of
    // 1.
    DoorWrite(std::string_view(&cp437::kFullBlock, 1));
    DoorSetColor(14, 1);
    DoorWrite(ScoreboardBannerLetters(line));
    DoorSetColor(4, 1);
    DoorWriteLn(std::string_view(&cp437::kFullBlock, 1));
  }
  WriteFrameEdge(cp437::kLowerHalfBlock);
}

// Columns count from 1, so column 10 gets nine blanks before it. Headings must come in rising
// column order; one whose column is already passed is joined on directly. The padding is written
// in the same colours, so even an empty heading paints a full band.
void WriteHeadingLine(std::initializer_list<Heading> headings, int foreground, int background) {
  String line;
  for (const Heading& h : headings) {
    while (line.size() + 1 < static_cast<std::size_t>(h.column)) line.Append(' ');
    line.Append(h.text);
  }
  while (line.size() < kLineWidth) line.Append(' ');
  DoorSetColor(foreground, background);
  DoorWriteLn(line);
}

bool ListingPagePrompt() {
  DoorSetColor(14, 0);
  DoorWrite(kListingPagePrompt);
  std::uint8_t key = DoorReadKey();
  DoorSetColor(0, 0);
  DoorGotoXY(4, kListingPromptRow);
  DoorWrite(Blanks(kListingPagePrompt.size()));
  DoorGotoXY(4, kListingFirstRow);
  DoorSetColor(15, 0);
  return key == 'Q' || key == 'q';
}
