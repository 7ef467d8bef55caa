#include "game/play/bulletin_file.h"

#include <cstdio>

#include "game/play/art.h"
#include "platform/local/display.h"
#include "platform/local/screen.h"

namespace {

constexpr std::string_view kEsc = "\x1b";

// The sysop's message, on the local screen (and standard error when no terminal shows it), in
// yellow whatever colour the screen was left in, which may be black on black.
void TellSysop(const BulletinFile& b) {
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
  if (!b.refused) {
    // The cause where the error does not tell it: the disk is full.
    platform::FailureCauseText(b.cause, b.temporary_name, text, sizeof text);
    platform::WriteLocalMessage(text);
  }
  screen.set_attribute(attribute);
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

void WriteAnsiBanner(BulletinFile& b) {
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
    WriteBulletinLine(b, text);
  }
  String text;
  AppendEsc("[0m", text);
  AppendEsc("[255D", text);
  WriteBulletinLine(b, text);
}

}  // namespace

void AppendRepeated(char ch, int count, String& out) {
  for (int i = 0; i < count; ++i) out.Append(ch);
}

void AppendEsc(std::string_view sequence, String& out) {
  out.Append(kEsc);
  out.Append(sequence);
}

void CreateBulletin(BulletinFile& b) {
  int error = b.file->Create(b.temporary_name);
  if (error != platform::kDosOk) b.Fail("creating", error);
}

void WriteBulletinLine(BulletinFile& b, std::string_view text) {
  if (b.failure != nullptr) return;
  int error = b.file->WriteLine(text);
  if (error != platform::kDosOk) b.Fail("writing", error);
}

void WriteBulletinBanner(BulletinFile& b) {
  switch (b.markup) {
    case BulletinMarkup::kAnsi:
      WriteAnsiBanner(b);
      return;
    case BulletinMarkup::kPlain:
      for (int line = 1; line <= 5; ++line) {
        String text = "        ";
        AppendPlainBanner(line, text);
        WriteBulletinLine(b, text);
      }
      break;
    case BulletinMarkup::kAtCodes:
      for (int line = 1; line <= 5; ++line) {
        String text = "       @71@";
        AppendPlainBanner(line, text);
        text.Append("@00@");
        WriteBulletinLine(b, text);
      }
      break;
  }
  WriteBulletinLine(b, " ");
}

void CloseBulletin(BulletinFile& b) {
  int error = b.file->Close();
  if (error != platform::kDosOk) b.Fail("writing", error);
}

// The replacement is one rename over the old bulletin, so the BBS never finds the path missing or
// half written. Nothing is synced: every turn writes the bulletins again, so one lost to a power
// failure is back after the next one, and the caller does not wait for the disk. When the path is
// the temporary file itself the rename leaves it where it is.
void PutBulletinInPlace(BulletinFile& b) {
  if (b.writing()) {
    int error = platform::RenameOverDosFile(b.temporary_name, *b.path);
    if (error != platform::kDosOk) b.Fail("moving", error);
  }
  // Best effort: a temporary file that cannot be removed is overwritten the next time.
  if (!b.writing()) platform::DeleteDosFile(b.temporary_name);
  if (b.on() && !b.writing()) TellSysop(b);
}
