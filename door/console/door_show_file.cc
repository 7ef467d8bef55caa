/*
 * Copies a text file to the door's output a line at a time, so the local screen and the caller
 * read the same text. When paging, the lines since the last stop are counted, and the answer at a
 * full page ends the listing, switches the stops off or starts the count again.
 */
#include "door/console/door_show_file.h"

#include "door/console/ansi_interpreter.h"
#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "platform/files/dos_file.h"
#include "platform/process/exit.h"

namespace {

constexpr std::string_view kPrompt = "<S>top, <N>onstop, <ENTER> to continue";
constexpr int kPageLines = 24;

enum class PageAnswer { kStop, kNonstop, kContinue };

PageAnswer AskAtPageEnd() {
  int foreground = DoorForeground();
  int background = DoorBackground();
  DoorSetColor(15, 0);
  DoorWrite(kPrompt);
  DoorSetColor(foreground, background);
  for (;;) {
    std::uint8_t key = DoorReadKey();
    if (key == 'S' || key == 's') return PageAnswer::kStop;
    if (key == 'N' || key == 'n') return PageAnswer::kNonstop;
    if (key == 13) return PageAnswer::kContinue;
  }
}

void ErasePrompt() {
  // Each round blanks one character to the left, so the cursor must still stand right behind the
  // prompt.
  for (std::size_t i = 0; i < kPrompt.size(); ++i) DoorWrite("\b \b");
}

}  // namespace

void DoorShowFile(std::string_view file_name, bool paged) {
  platform::TextFile file;
  if (file.OpenRead(file_name) != platform::kDosOk) return;
  int line_count = 0;
  bool nonstop = false;
  String line;
  // The end is tested after a line is written, so an empty file still gives one empty line.
  do {
    int error = file.ReadLine(line);
    if (error != platform::kDosOk) platform::RuntimeError(error);
    DoorWriteLn(line);
    ++line_count;
    if (paged && line_count == kPageLines && !nonstop) {
      line_count = 0;
      PageAnswer answer = AskAtPageEnd();
      // Stopping leaves the prompt on the screen; the other answers erase it, and the next line
      // takes its place.
      if (answer == PageAnswer::kStop) return;
      if (answer == PageAnswer::kNonstop) nonstop = true;
      ErasePrompt();
    }
  } while (!file.Eof());
}
