#include "game/play/scoreboard.h"

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/console/door_show_file.h"
#include "door/session/door_session.h"
#include "game/play/art.h"
#include "game/play/listing_format.h"
#include "game/play/listing_screen.h"
#include "game/play/shown_text.h"
#include "game/session/game_session.h"
#include "game/session/game_state.h"
#include "game/store/check.h"
#include "game/store/game_files.h"
#include "game/store/history.h"
#include "game/store/shared_files_lock.h"
#include "platform/files/dos_file.h"
#include "platform/files/record_stream.h"
#include "platform/process/exit.h"
#include "platform/text/blanks.h"

namespace {

constexpr int kFirstRow = kListingFirstRow;
constexpr int kPageFullRow = kListingPromptRow;

void DrawHeaderFrame() {
  DrawListingBanner();
  WriteHeadingLine({Heading{10, "All-Time Quizlord"}, Heading{45, "Last Game's Quizlord"}}, 15, 4);
  for (int row = 7; row <= 9; ++row) WriteHeadingLine({Heading{1, ""}}, 15, 4);
  DoorSetColor(14, 0);
  DoorWrite(Blanks(28));
  DoorWriteLn("This Game's Contenders");
  WriteHeadingLine({Heading{4, "Player"}, Heading{29, "Last Played"}, Heading{47, "Days Played"},
                    Heading{71, "Score"}},
                   15, 1);
}

void WriteGameReset() {
  DoorGotoXY(29, 9);
  DoorSetColor(15, 4);
  DoorWrite(" Game Reset:  ");
  const String& game_end = Game().Options.GameEnd;
  DoorWrite(game_end == "0" ? std::string_view("Monthly") : game_end.view());
}

void FillHeader(const PlayerRecord& leader) {
  History& history = Game().history;
  if (leader.Score > history.BestScore) {
    history.BestScore = leader.Score;
    history.BestName = leader.Name.view();
  }
  DoorGotoXY(14, 7);
  DoorSetColor(10, 4);
  DoorWrite(Shown(history.BestName, ShownIn::kTerminal));
  DoorGotoXY(51, 7);
  DoorSetColor(10, 4);
  DoorWrite(Shown(history.LastWinnerScore > 0 ? history.LastWinnerName.view() : std::string_view("No One Yet!"),
                  ShownIn::kTerminal));
  DoorGotoXY(17, 8);
  DoorSetColor(11, 4);
  DoorWriteLong(history.BestScore);
  DoorGotoXY(54, 8);
  DoorWriteLong(history.LastWinnerScore);
  WriteGameReset();
}

void ShowEmptyBoard() {
  const History& history = Game().history;
  DoorGotoXY(14, 7);
  DoorSetColor(10, 4);
  DoorWrite(Shown(history.BestName, ShownIn::kTerminal));
  DoorGotoXY(51, 7);
  DoorWrite(Shown(history.LastWinnerName, ShownIn::kTerminal));
  DoorGotoXY(17, 8);
  DoorSetColor(11, 4);
  DoorWriteLong(history.BestScore);
  DoorGotoXY(54, 8);
  DoorWriteLong(history.LastWinnerScore);
  DoorGotoXY(34, 15);
  DoorSetColor(15, 0);
  DoorWriteLn("No one yet!");
  WriteGameReset();
}

void WriteListingLine(const PlayerRecord& player, int row) {
  String name;
  AppendPaddedName(player, ShownIn::kTerminal, name);
  String date;
  AppendPlayDate(player, date);
  String days;
  AppendDaysPlayed(player.DaysPlayed, days);
  String score_blanks;
  AppendScoreboardScoreBlanks(player.Score, score_blanks);
  DoorWrite(name);
  DoorGotoXY(30, row);
  DoorWrite(date);
  DoorGotoXY(52, row);
  DoorWrite(days);
  DoorGotoXY(68, row);
  DoorWrite(score_blanks);
  DoorWriteLong(player.Score);
  DoorSetColor(0, 0);
  DoorWriteLn(" ");
}

// The player file as the listing walks it: its length taken once, when it is opened, and its
// records read a block at a time, so that a page costs at most one read. Static: the block is no
// allocation and no large stack frame.
constexpr std::int32_t kListingBlockRecords = 100;
platform::StaticRecordBlock<kListingBlockRecords * kPlayerRecordSize> listing_block;
platform::RecordReader listing;

PlayerRecord NextListed() {
  int error = platform::kDosOk;
  const std::uint8_t* bytes = listing.NextBytes(error);
  // A file cut short while it is listed is a failed read, never a shorter listing.
  if (listing.cut_short()) {
    platform::RuntimeError(platform::NoteFileFailure(platform::kDosReadPastEnd, "Reading %s failed.", kPlayerFile));
  }
  Check(error);
  return DecodePlayerRecord(bytes);
}

// Lists the players; returns true when the caller quit at a page prompt. `leader` gets the first
// record, and `has_leader` tells whether there was one.
bool ListPlayers(PlayerRecord& leader, bool& has_leader) {
  GameState& game = Game();
  int row = kFirstRow;
  bool quit = false;
  bool first = true;
  do {
    if (listing.at_end() && game.NewPlayer) game.GameWasReset = true;
    if (game.PlayedToday) game.GameWasReset = false;
    if (listing.at_end()) break;
    game.Player = NextListed();
    if (first) {
      leader = game.Player;
      has_leader = true;
      FillHeader(game.Player);
      first = false;
    }
    DoorSetColor(15, 0);
    DoorGotoXY(4, row);
    if (row == kPageFullRow) {
      quit = ListingPagePrompt();
      row = kFirstRow;
    } else {
      DoorSetColor((row - kFirstRow) % 2 == 0 ? 15 : 11, 0);
    }
    if (!quit) WriteListingLine(game.Player, row);
    if (listing.at_end()) {
      for (int i = 0; i < 22 - row; ++i) DoorWriteLn(Blanks(77));
    }
    ++row;
  } while (!listing.at_end() && !quit);
  return quit;
}

}  // namespace

void ShowScoreboard() {
  GameState& game = Game();
  if (Door().AnsiEnabled) DrawHeaderFrame();

  {
    // Opened under the shared lock; the open file stays readable while another node replaces
    // it, and the lock is not held across the page prompts.
    // The header shows the history as it is now, beside the players of the same moment.
    SharedFilesLock lock(game.Files);
    game.history = ReadHistory(game.Files);
    const String players = game.Files.Path(kPlayerFile);
    if (listing.Open(players, kPlayerRecordSize, listing_block) != platform::kDosOk) {
      // None to list: an empty file is made, as a save would find it.
      platform::RecordFile made;
      Check(made.Create(players, kPlayerRecordSize));
      Check(made.Close());
    }
  }
  if (!Door().AnsiEnabled) DoorShowFile("screen4.asc", true);

  PlayerRecord leader;
  bool has_leader = false;
  bool quit = ListPlayers(leader, has_leader);

  Check(listing.Close());
  // Only the all-time best is the scoreboard's to change; the rest is kept as it is on disk.
  game.history = WriteHistoryWithLeader(game.Files, has_leader ? &leader : nullptr);

  if (game.GameWasReset) ShowEmptyBoard();

  DoorGotoXY(10, 23);
  DoorSetColor(14, 0);
  if (!quit) {
    DoorWrite(kListingEndPrompt);
    DoorReadKey();
  }
  DoorSetColor(7, 0);
  RestorePlayerCopy();
  DoorSetColor(0, 0);
}
