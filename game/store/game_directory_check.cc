/*
 * Asks the platform whether a game directory can be written, and words the refusal for the sysop.
 */
#include "game/store/game_directory_check.h"

#include "platform/files/dos_file.h"
#include "platform/host/dos_process.h"

bool GameDirectoryWritable(const GameFiles& files) {
  return platform::DosDirectoryWritable(files.directory().view());
}

String UnwritableGameDirectoryText(const GameFiles& files) {
  String directory = files.directory();
  // An empty name stands for the current directory, so its full path is looked up, with "." if
  // that fails.
  if (directory.empty() && !platform::GetCurrentDirectory(directory)) directory = ".";
  String text("The game directory ");
  text.Append(directory.view());
  text.Append(" cannot be written by this user: every node's user must be able to make and replace files there.");
  return text;
}
