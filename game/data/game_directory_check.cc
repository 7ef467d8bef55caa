/*
 * Probes whether the game directory can be written and, if not, names it in a message on the local
 * screen and ends the program with the access-denied code.
 */
#include "game/data/game_directory_check.h"

#include "platform/files/dos_error.h"
#include "platform/files/dos_file.h"
#include "platform/host/dos_process.h"
#include "platform/local/display.h"
#include "platform/process/exit.h"

bool GameDirectoryWritable(const GameFiles& files) {
  return platform::DosDirectoryWritable(files.directory().view());
}

String UnwritableGameDirectoryText(const GameFiles& files) {
  String directory = files.directory();
  // An empty name stands for the current directory, so the message shows its real path; if that
  // cannot be had, the text falls back to a dot.
  if (directory.empty() && !platform::GetCurrentDirectory(directory)) directory = ".";
  String text("The game directory ");
  text.Append(directory.view());
  text.Append(" cannot be written by this user: every node's user must be able to make and replace files there.");
  return text;
}

void RequireWritableGameDirectory(const GameFiles& files) {
  if (GameDirectoryWritable(files)) return;
  String message("\a\a\xFE ");
  message.Append(UnwritableGameDirectoryText(files).view());
  platform::WriteLocalMessage(message.view());
  platform::WriteLocalMessage("\r\n");
  platform::ProgramExit(platform::kDosAccessDenied, platform::Ending::kStartupError);
}
