#include "game/play/league_screen.h"

#include <cstdint>
#include <string_view>

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/session/door_session.h"
#include "game/play/league_format.h"
#include "game/play/listing_screen.h"
#include "game/play/shown_text.h"
#include "game/session/game_state.h"
#include "platform/text/blanks.h"

namespace {

constexpr int kPageRows = kListingLastRow - kListingFirstRow + 1;
constexpr int kRowColumn = 4;
// A row is blanked to column 77, so that a shorter one on the next page leaves nothing behind.
constexpr std::size_t kRowWidth = 74;
constexpr std::string_view kNoneYet = "No league standings have arrived yet.";
constexpr std::string_view kPlainTitle = "  Q U I Z L O R D   -   L E A G U E";
constexpr std::string_view kPlainRule = "  ===================================";

// Rows 6-11 over the listing: the league and its season on the left, the last season's winner
// on the right, as the scoreboard shows its all-time and last game's best.
void DrawAnsiHeader(const LeagueView& view) {
  WriteHeadingLine({Heading{10, "Quizlord League"}, Heading{45, "Last Season's Champion"}}, 15, 4);
  for (int row = 7; row <= 9; ++row) WriteHeadingLine({Heading{1, ""}}, 15, 4);
  DoorSetColor(14, 0);
  DoorWrite(Blanks(28));
  DoorWriteLn("This Season's Standings");
  String headings;
  AppendStandingHeadings(headings);
  WriteHeadingLine({Heading{kRowColumn, headings.view()}}, 15, 1);

  DoorGotoXY(14, 7);
  DoorSetColor(10, 4);
  DoorWrite(Shown(view.Name, ShownIn::kTerminal));
  DoorGotoXY(17, 8);
  DoorSetColor(11, 4);
  String season;
  AppendSeason(view.Season, season);
  DoorWrite(season);

  const LeagueWinner& winner = view.LastWinner;
  DoorGotoXY(51, 7);
  DoorSetColor(10, 4);
  DoorWrite(Shown(winner.Season != 0 ? winner.Name.view() : std::string_view("No One Yet!"), ShownIn::kTerminal));
  if (winner.Season != 0) {
    DoorGotoXY(54, 8);
    DoorSetColor(11, 4);
    DoorWriteLong(winner.Points);
    if (!winner.Board.empty()) {
      DoorWrite("  (");
      DoorWrite(winner.Board);
      DoorWrite(")");
    }
  }

  DoorGotoXY(29, 9);
  DoorSetColor(15, 4);
  String ends = " Season Ends:  ";
  AppendSeasonEnd(view, ends);
  DoorWrite(ends);
}

// The title lines without ANSI; the league's own lines follow when there is a snapshot.
void WritePlainTitle() {
  DoorClearScreen();
  DoorWriteLn("");
  DoorWriteLn(kPlainTitle);
  DoorWriteLn(kPlainRule);
  DoorWriteLn("");
}

void WritePlainHeader(const LeagueView& view) {
  WritePlainTitle();
  String line = "  ";
  AppendShown(view.Name, ShownIn::kTerminal, line);
  DoorWriteLn(line);
  line.Assign("  ");
  AppendSeason(view.Season, line);
  line.Append(", ends ");
  AppendSeasonEnd(view, line);
  DoorWriteLn(line);
  line.Assign("  ");
  AppendLastWinner(view, ShownIn::kTerminal, line);
  DoorWriteLn(line);
  DoorWriteLn("");
  String headings;
  AppendStandingHeadings(headings);
  line.Assign("   ");
  line.Append(headings);
  DoorWriteLn(line);
  // Each heading underlined with dashes.
  for (std::size_t i = 3; i < line.size(); ++i) {
    if (line[i] != ' ') line[i] = '-';
  }
  DoorWriteLn(line);
}

// Row `slot` (0-9) of the page: the standing `index`, or blanks past the last.
void WriteRow(const LeagueView& view, int index, int slot) {
  String text;
  if (index < view.StandingCount) AppendStandingRow(view, index, ShownIn::kTerminal, text);
  if (!Door().AnsiEnabled) {
    if (index >= view.StandingCount) return;
    DoorWrite("   ");
    DoorWriteLn(text);
    return;
  }
  DoorGotoXY(kRowColumn, kListingFirstRow + slot);
  DoorSetColor(slot % 2 == 0 ? 15 : 11, 0);
  DoorWrite(text);
  if (text.size() < kRowWidth) DoorWrite(Blanks(kRowWidth - text.size()));
}

// The page prompt between pages; true when the caller quit.
bool PagePrompt() {
  if (Door().AnsiEnabled) {
    DoorGotoXY(4, kListingPromptRow);
    return ListingPagePrompt();
  }
  DoorWrite(kListingPagePrompt);
  std::uint8_t key = DoorReadKey();
  DoorWriteLn("");
  return key == 'Q' || key == 'q';
}

// Lists the standings a page at a time; true when the caller quit at a page prompt.
bool ListStandings(const LeagueView& view) {
  if (view.StandingCount == 0) {
    DoorGotoXY(34, 15);
    DoorSetColor(15, 0);
    DoorWriteLn(Door().AnsiEnabled ? "No one yet!" : "   No one yet!");
    return false;
  }
  for (int first = 0; first < view.StandingCount; first += kPageRows) {
    for (int slot = 0; slot < kPageRows; ++slot) WriteRow(view, first + slot, slot);
    if (first + kPageRows < view.StandingCount && PagePrompt()) return true;
  }
  return false;
}

void ShowNoneYet() {
  if (Door().AnsiEnabled) {
    DrawListingBanner();
    DoorGotoXY(22, 15);
    DoorSetColor(15, 0);
    DoorWriteLn(kNoneYet);
  } else {
    WritePlainTitle();
    String line = "  ";
    line.Append(kNoneYet);
    DoorWriteLn(line);
    DoorWriteLn("");
  }
}

}  // namespace

void ShowLeagueStandings() { ShowLeagueStandings(Game().League.View()); }

void ShowLeagueStandings(const LeagueView* view) {
  bool quit = false;
  if (view == nullptr) {
    ShowNoneYet();
  } else {
    if (Door().AnsiEnabled) {
      DrawListingBanner();
      DrawAnsiHeader(*view);
    } else {
      WritePlainHeader(*view);
    }
    quit = ListStandings(*view);
  }
  DoorGotoXY(10, kListingPromptRow);
  DoorSetColor(14, 0);
  if (!quit) {
    DoorWrite(kListingEndPrompt);
    DoorReadKey();
  }
  DoorSetColor(0, 0);
}
