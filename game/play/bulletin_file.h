// What every bulletin of the game has in common: the three markups, the framed banner of the
// game's name at its top, and a file built under a temporary name and then put at its path, its
// failures told to the sysop instead of ending the session.
#pragma once

#include <string_view>

#include "game/play/shown_text.h"
#include "platform/files/dos_file.h"
#include "platform/text/fixed_string.h"

// ANSI escape sequences (.ans), plain text (.asc), or "@" colour codes (.bbs): "@" + background
// and foreground as hex digits + "@".
enum class BulletinMarkup { kAnsi, kPlain, kAtCodes };

// How a name is shown in a bulletin of that markup (AppendShown): what a BBS shows it with, a
// terminal, acts on nothing of it.
inline ShownIn ShownInto(BulletinMarkup markup) {
  return markup == BulletinMarkup::kAtCodes ? ShownIn::kAtCodes : ShownIn::kTerminal;
}

// One bulletin as it is written. Every step after a failure is skipped; the first failure is
// kept for the sysop's message.
struct BulletinFile {
  BulletinMarkup markup;
  std::string_view temporary_name;
  const String* path;
  platform::TextFile* file;
  bool refused = false;           // the path names one of the game's own files
  const char* failure = nullptr;  // the step that failed: "creating", "writing", "moving"
  int error = platform::kDosOk;
  platform::FailureCause cause = platform::FailureCause::kOther;  // of that failure (a full disk)

  bool on() const { return !(*path == "0"); }
  bool writing() const { return on() && !refused && failure == nullptr; }
  void Fail(const char* step, int dos_error) {
    if (failure != nullptr) return;
    failure = step;
    error = dos_error;
    const platform::FileFailure& noted = platform::LastFileFailure();
    if (noted.error == dos_error) cause = noted.cause;
  }
};

// Creates the temporary file (a failure is kept, as every one below).
void CreateBulletin(BulletinFile& b);
void WriteBulletinLine(BulletinFile& b, std::string_view text);
// The banner's five lines (the game's name in box-drawing letters in a frame of blocks) and the
// line after them, in the bulletin's markup.
void WriteBulletinBanner(BulletinFile& b);
// Flushes and closes the temporary file.
void CloseBulletin(BulletinFile& b);
// Renames the closed temporary file over the path in one step (nothing is synced: the bulletin is
// written again the next time). A bulletin refused or failed leaves no temporary file behind,
// keeps the old file at its path, and the sysop is told on the local screen why.
void PutBulletinInPlace(BulletinFile& b);

void AppendRepeated(char ch, int count, String& out);
// ESC and `sequence` ("[1;33m").
void AppendEsc(std::string_view sequence, String& out);
