/*
 * Writes the top-ten list in three markups side by side: the records are fetched once under the
 * shared lock, then each step (create, header, rows, padding, close, move) runs over an array of
 * three BulletinFile entries before the next step begins. Each entry carries its own state, so one
 * that is off, refused or failed drops out through writing() while the others go on. The helpers
 * above WriteBulletins only build lines; the file work and error keeping are in bulletin_file.
 */
#include "game/play/bulletins.h"

#include <string_view>

#include "door/console/door_output.h"
#include "game/play/art.h"
#include "game/play/bulletin_file.h"
#include "game/play/listing_format.h"
#include "game/session/game_state.h"
#include "game/store/game_files.h"
#include "game/store/shared_files_lock.h"
#include "platform/files/dos_file.h"

namespace {

constexpr int kListed = 10;
// Lines below the header, filled or not: three players give 3 rows and 9 empty lines, ten give 10
// and 2.
constexpr int kListedLines = 12;

// Whatever the spelling (letter case, "..", an absolute path, a link), a path that leads to a
// file the game keeps would replace the players, the banks or the history by a bulletin.
bool NamesAGameFile(const String& path) { return platform::SameDosEntryAsAny(path, kGameOwnFiles); }

constexpr std::string_view kHeadings =
    "Player                      Last Played                     Score    ";

// The colours carry over from line to line: the bold set with the green title is still on at
// "[37m", so the headings come out bright white on blue until the reset below.
void WriteAnsiHeader(BulletinFile& b) {
  String text;
  AppendEsc("[44m", text);
  AppendEsc("[26C", text);
  AppendEsc("[1;32;40m", text);
  text.Append("   Top 10 Quizlords");
  WriteBulletinLine(b, text);

  WriteBulletinLine(b, "");

  text.Clear();
  text.Append("   ");
  AppendEsc("[44m", text);
  text.Append("   ");
  AppendEsc("[37m", text);
  text.Append(kHeadings);
  AppendEsc("[40m", text);
  WriteBulletinLine(b, text);

  text.Clear();
  AppendEsc("[44m", text);
  AppendEsc("[0m", text);
  AppendEsc("[255D", text);
  WriteBulletinLine(b, text);
}

void WritePlainHeader(BulletinFile& b) {
  WriteBulletinLine(b, "                             Top 10 Quizlords");
  WriteBulletinLine(b, "");
  String text = "      ";
  text.Append(kHeadings);
  WriteBulletinLine(b, text);
  text.Assign("      ");
  // The rule's pieces follow kHeadings: 6, 11 and 5 dashes under "Player", "Last Played" and
  // "Score". Change both together.
  AppendRepeated(cp437::kHorizontalLine, 6, text);
  AppendRepeated(' ', 22, text);
  AppendRepeated(cp437::kHorizontalLine, 11, text);
  AppendRepeated(' ', 21, text);
  AppendRepeated(cp437::kHorizontalLine, 5, text);
  text.Append(' ');
  WriteBulletinLine(b, text);
}

void WriteAtCodesHeader(BulletinFile& b) {
  WriteBulletinLine(b, "@0A@                          Top 10 Quizlords");
  WriteBulletinLine(b, "");
  String text = "@1F@      ";
  text.Append(kHeadings);
  text.Append("@00@");
  WriteBulletinLine(b, text);
  WriteBulletinLine(b, "");
}

void WriteHeader(BulletinFile& b) {
  WriteBulletinBanner(b);
  switch (b.markup) {
    case BulletinMarkup::kAnsi:
      WriteAnsiHeader(b);
      break;
    case BulletinMarkup::kPlain:
      WritePlainHeader(b);
      break;
    case BulletinMarkup::kAtCodes:
      WriteAtCodesHeader(b);
      break;
  }
}

// The visible columns of one player's line, common to the three formats.
void AppendPlayerRow(const PlayerRecord& player, ShownIn where, String& out) {
  out.Append("      ");
  AppendPaddedName(player, where, out);
  out.Append("    ");
  AppendPlayDate(player, out);
  AppendRepeated(' ', 19, out);
  AppendRightAligned(player.Score, 7, out);
}

void WritePlayer(BulletinFile& b, const PlayerRecord& player, int count) {
  // Rows count from 1. Only odd ANSI rows reset and set bold; even rows change just the colour and
  // inherit the bold, which gives the same bright white and bright cyan as @0F@ and @0B@.
  bool odd = count % 2 == 1;
  String text;
  switch (b.markup) {
    case BulletinMarkup::kAnsi:
      AppendEsc(odd ? "[0;1m" : "[36m", text);
      break;
    case BulletinMarkup::kPlain:
      break;
    case BulletinMarkup::kAtCodes:
      text.Append(odd ? "@0F@" : "@0B@");
      break;
  }
  AppendPlayerRow(player, ShownInto(b.markup), text);
  WriteBulletinLine(b, text);
}

}  // namespace

void WriteBulletins() {
  GameState& game = Game();
  if (game.Options.AnsiBulletinFile == "0") {
    DoorSetColor(0, 0);
    return;
  }

  // Declared ahead of the text files, so it is let go after they are destroyed.
  SharedFilesLock lock(game.Files);

  // The top ten as the save under this same hold of the lock wrote it, or else the first ten
  // records of the player file, in one read.
  const TopTen* saved = TopTenOfLastSave();
  const TopTen listed = saved != nullptr ? *saved : ReadTopTen(game.Files);
  const int count = listed.Count < kListed ? listed.Count : kListed;

  platform::TextFile ansi;
  platform::TextFile plain;
  platform::TextFile at_codes;
  BulletinFile bulletins[] = {
      {BulletinMarkup::kAnsi, "bull.ans", &game.Options.AnsiBulletinFile, &ansi},
      {BulletinMarkup::kPlain, "bull.asc", &game.Options.AsciiBulletinFile, &plain},
      {BulletinMarkup::kAtCodes, "bull.bbs", &game.Options.BbsBulletinFile, &at_codes},
  };
  for (BulletinFile& b : bulletins) b.refused = b.on() && NamesAGameFile(*b.path);
  // A format that is off or refused gets its temporary file too; PutBulletinInPlace deletes it.
  for (BulletinFile& b : bulletins) CreateBulletin(b);

  for (BulletinFile& b : bulletins) {
    if (b.writing()) WriteHeader(b);
  }

  for (int i = 0; i < count; ++i) {
    // Overwrites the working record: after the call it holds the last player listed, not the
    // caller's.
    game.Player = listed.Records[i];
    for (BulletinFile& b : bulletins) {
      if (b.writing()) WritePlayer(b, game.Player, i + 1);
    }
  }

  for (BulletinFile& b : bulletins) {
    if (!b.writing()) continue;
    for (int i = 0; i < kListedLines - count; ++i) WriteBulletinLine(b, "");
  }
  // The plain file's last line, whether its format is on or not.
  WriteBulletinLine(bulletins[1], "");

  // Closing comes before moving because a failed close must still stop the rename.
  for (BulletinFile& b : bulletins) CloseBulletin(b);
  for (BulletinFile& b : bulletins) PutBulletinInPlace(b);
  DoorSetColor(0, 0);
}
