#include "game/play/bulletins.h"

#include <cstdio>
#include <string_view>

#include "door/console/door_output.h"
#include "game/data/game_files.h"
#include "game/data/game_state.h"
#include "game/data/shared_files_lock.h"
#include "game/play/art.h"
#include "game/play/listing_format.h"
#include "platform/files/dos_file.h"
#include "platform/local/display.h"
#include "platform/local/screen.h"

namespace {

constexpr int kListed = 10;
constexpr int kListedLines = 12;

constexpr std::string_view kEsc = "\x1b";

enum class Format { kAnsi, kPlain, kColourCode };

// A bulletin's failures never end the session: the turn is saved by then, so the bulletin is
// skipped and the sysop told. `failure` names the step that failed and `error` its DOS error.
struct Bulletin {
  Format format;
  std::string_view temporary_name;
  const String* path;
  platform::TextFile* file;
  bool refused = false;  // the path names one of the game's own files
  const char* failure = nullptr;
  int error = platform::kDosOk;

  bool on() const { return !(*path == "0"); }
  bool writing() const { return on() && !refused && failure == nullptr; }
  void Fail(const char* step, int dos_error) {
    if (failure != nullptr) return;
    failure = step;
    error = dos_error;
  }
};

void WriteLine(Bulletin& b, std::string_view text) {
  if (b.failure != nullptr) return;
  int error = b.file->WriteLine(text);
  if (error != platform::kDosOk) b.Fail("writing", error);
}

// Whatever the spelling (letter case, "..", an absolute path, a link), a path that leads to a
// file the game keeps would replace the players, the banks or the history by a bulletin.
bool NamesAGameFile(const String& path) { return platform::SameDosEntryAsAny(path, kGameOwnFiles); }

// The sysop's message, on the local screen (and standard error when no terminal shows it), in
// yellow whatever colour the turn left, which may be black on black.
void TellSysop(const Bulletin& b) {
  char text[400];
  if (b.refused) {
    std::snprintf(text, sizeof text,
                  "\xFE Bulletin not written to '%.*s': the game keeps its own data there\r\n",
                  static_cast<int>(b.path->size()), b.path->data());
  } else {
    std::snprintf(text, sizeof text, "\xFE Bulletin not written to '%.*s': error %d %s %.*s\r\n",
                  static_cast<int>(b.path->size()), b.path->data(), b.error, b.failure,
                  static_cast<int>(b.temporary_name.size()), b.temporary_name.data());
  }
  platform::Screen& screen = platform::LocalScreen();
  std::uint8_t attribute = screen.attribute();
  screen.set_attribute(0x0E);
  platform::WriteLocalMessage(text);
  screen.set_attribute(attribute);
}

void AppendRepeated(char ch, int count, String& out) {
  for (int i = 0; i < count; ++i) out.Append(ch);
}

// The frame's edge (60 columns) or a letters line between full blocks.
void AppendFrameEdge(char edge, String& out) {
  out.Append(cp437::kFullBlock);
  AppendRepeated(edge, static_cast<int>(kBulletinBannerWidth), out);
  out.Append(cp437::kFullBlock);
}

void AppendLettersLine(int line, String& out) {
  out.Append(cp437::kFullBlock);
  out.Append(BulletinBannerLetters(line));
  out.Append(cp437::kFullBlock);
}

// The plain banner line `line` (1-5) without indentation or colour.
void AppendPlainBanner(int line, String& out) {
  if (line == 1) {
    AppendFrameEdge(cp437::kUpperHalfBlock, out);
  } else if (line == 5) {
    AppendFrameEdge(cp437::kLowerHalfBlock, out);
  } else {
    AppendLettersLine(line - 1, out);
  }
}

void AppendEsc(std::string_view sequence, String& out) {
  out.Append(kEsc);
  out.Append(sequence);
}

constexpr std::string_view kHeadings =
    "Player                      Last Played                     Score    ";

void WriteAnsiHeader(Bulletin& b) {
  for (int line = 1; line <= 5; ++line) {
    String text;
    if (line == 1) {
      AppendEsc("[9C", text);
      AppendEsc("[0;31;44m", text);
      AppendFrameEdge(cp437::kUpperHalfBlock, text);
    } else if (line == 5) {
      AppendEsc("[44m", text);
      AppendEsc("[9C", text);
      AppendFrameEdge(cp437::kLowerHalfBlock, text);
    } else {
      AppendEsc("[44m", text);
      AppendEsc("[9C", text);
      text.Append(cp437::kFullBlock);
      AppendEsc("[1;33m", text);
      text.Append(BulletinBannerLetters(line - 1));
      AppendEsc("[0;31;44m", text);
      text.Append(cp437::kFullBlock);
    }
    AppendEsc("[40m", text);
    WriteLine(b, text);
  }
  String text;
  AppendEsc("[0m", text);
  AppendEsc("[255D", text);
  WriteLine(b, text);

  text.Clear();
  AppendEsc("[44m", text);
  AppendEsc("[26C", text);
  AppendEsc("[1;32;40m", text);
  text.Append("   Top 10 Quizlords");
  WriteLine(b, text);

  WriteLine(b, "");

  text.Clear();
  text.Append("   ");
  AppendEsc("[44m", text);
  text.Append("   ");
  AppendEsc("[37m", text);
  text.Append(kHeadings);
  AppendEsc("[40m", text);
  WriteLine(b, text);

  text.Clear();
  AppendEsc("[44m", text);
  AppendEsc("[0m", text);
  AppendEsc("[255D", text);
  WriteLine(b, text);
}

void WritePlainHeader(Bulletin& b) {
  for (int line = 1; line <= 5; ++line) {
    String text = "        ";
    AppendPlainBanner(line, text);
    WriteLine(b, text);
  }
  WriteLine(b, " ");
  WriteLine(b, "                             Top 10 Quizlords");
  WriteLine(b, "");
  String text = "      ";
  text.Append(kHeadings);
  WriteLine(b, text);
  text.Assign("      ");
  AppendRepeated(cp437::kHorizontalLine, 6, text);
  AppendRepeated(' ', 22, text);
  AppendRepeated(cp437::kHorizontalLine, 11, text);
  AppendRepeated(' ', 21, text);
  AppendRepeated(cp437::kHorizontalLine, 5, text);
  text.Append(' ');
  WriteLine(b, text);
}

void WriteColourCodeHeader(Bulletin& b) {
  for (int line = 1; line <= 5; ++line) {
    String text = "       @71@";
    AppendPlainBanner(line, text);
    text.Append("@00@");
    WriteLine(b, text);
  }
  WriteLine(b, " ");
  WriteLine(b, "@0A@                          Top 10 Quizlords");
  WriteLine(b, "");
  String text = "@1F@      ";
  text.Append(kHeadings);
  text.Append("@00@");
  WriteLine(b, text);
  WriteLine(b, "");
}

void WriteHeader(Bulletin& b) {
  switch (b.format) {
    case Format::kAnsi:
      WriteAnsiHeader(b);
      break;
    case Format::kPlain:
      WritePlainHeader(b);
      break;
    case Format::kColourCode:
      WriteColourCodeHeader(b);
      break;
  }
}

// The visible columns of one player's line, common to the three formats.
void AppendPlayerRow(const PlayerRecord& player, String& out) {
  out.Append("      ");
  AppendPaddedName(player, out);
  out.Append("    ");
  AppendPlayDate(player, out);
  AppendRepeated(' ', 19, out);
  AppendRightAligned(player.Score, 7, out);
}

void WritePlayer(Bulletin& b, const PlayerRecord& player, int count) {
  bool odd = count % 2 == 1;
  String text;
  switch (b.format) {
    case Format::kAnsi:
      AppendEsc(odd ? "[0;1m" : "[36m", text);
      break;
    case Format::kPlain:
      break;
    case Format::kColourCode:
      text.Append(odd ? "@0F@" : "@0B@");
      break;
  }
  AppendPlayerRow(player, text);
  WriteLine(b, text);
}

// Puts the finished temporary file at its path, or drops it when the format is off. The
// replacement is one rename over the old bulletin, so the BBS never finds the path missing or
// half written. Nothing is synced: every turn writes the bulletins again, so one lost to a power
// failure is back after the next turn, and the caller does not wait for the disk. When
// the path is the temporary file itself the rename leaves it where it is. A bulletin that was
// refused or could not be written or moved leaves no temporary file behind, and the old
// bulletin at its path stays.
void PutInPlace(Bulletin& b) {
  if (b.writing()) {
    int error = platform::RenameOverDosFile(b.temporary_name, *b.path);
    if (error != platform::kDosOk) b.Fail("moving", error);
  }
  // Best effort: a temporary file that cannot be removed is overwritten by the next turn.
  if (!b.writing()) platform::DeleteDosFile(b.temporary_name);
  if (b.on() && !b.writing()) TellSysop(b);
}

}  // namespace

void WriteBulletins() {
  GameState& game = Game();
  if (game.Options.AnsiBulletinFile == "0") {
    DoorSetColor(0, 0);
    return;
  }

  SharedFilesLock lock(game.Files);

  // The top ten as the save under this same hold of the lock wrote it, or else the first ten
  // records of the player file, in one read.
  const TopTen* saved = TopTenOfLastSave();
  const TopTen listed = saved != nullptr ? *saved : ReadTopTen(game.Files);
  const int count = listed.Count < kListed ? listed.Count : kListed;

  platform::TextFile ansi;
  platform::TextFile plain;
  platform::TextFile colour_code;
  Bulletin bulletins[] = {
      {Format::kAnsi, "bull.ans", &game.Options.AnsiBulletinFile, &ansi},
      {Format::kPlain, "bull.asc", &game.Options.AsciiBulletinFile, &plain},
      {Format::kColourCode, "bull.bbs", &game.Options.BbsBulletinFile, &colour_code},
  };
  for (Bulletin& b : bulletins) b.refused = b.on() && NamesAGameFile(*b.path);
  for (Bulletin& b : bulletins) {
    int error = b.file->Create(b.temporary_name);
    if (error != platform::kDosOk) b.Fail("creating", error);
  }

  for (Bulletin& b : bulletins) {
    if (b.writing()) WriteHeader(b);
  }

  for (int i = 0; i < count; ++i) {
    game.Player = listed.Records[i];
    for (Bulletin& b : bulletins) {
      if (b.writing()) WritePlayer(b, game.Player, i + 1);
    }
  }

  for (Bulletin& b : bulletins) {
    if (!b.writing()) continue;
    for (int i = 0; i < kListedLines - count; ++i) WriteLine(b, "");
  }
  WriteLine(bulletins[1], "");  // the plain file's last line, whether its format is on or not

  for (Bulletin& b : bulletins) {
    int error = b.file->Close();
    if (error != platform::kDosOk) b.Fail("writing", error);
  }

  for (Bulletin& b : bulletins) PutInPlace(b);
  DoorSetColor(0, 0);
}
