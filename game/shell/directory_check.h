// The sysop's checks of a game directory and its league, which quizlord --check and
// quizlord-league check share (setup_check.h): one line for each thing that stands in a caller's
// way and what to do about it. Nothing is written to the game's files; a probe file made to see
// whether a directory takes new files is removed at once.
#pragma once

#include <ostream>
#include <string_view>

#include "game/store/game_files.h"

// Where the check's lines go, and how many problems it found.
class CheckReport {
 public:
  explicit CheckReport(std::ostream& out) : out_(out) {}

  // "SUBJECT: WHAT; TODO": a problem that keeps a caller from playing.
  void Problem(std::string_view subject, std::string_view what, std::string_view todo);
  // "SUBJECT: TEXT": worth knowing, not in a caller's way.
  void Note(std::string_view subject, std::string_view text);

  int problems() const { return problems_; }
  // The last line, "ready: READY" or "N problems to fix"; returns the exit code (0 when ready).
  int Finish(std::string_view ready);

 private:
  std::ostream& out_;
  int problems_ = 0;
};

// Whether this user may make files in a directory: `probe` is the host path of a name not in use
// there, which is created exclusively and removed again.
enum class DirectoryAccess { kWritable, kMissing, kNotWritable };
DirectoryAccess ProbeDirectory(const char* probe);

// options.cfg, the three banks (a bank with no question is a problem; the others' counts are
// notes), CheckSharedFiles, and that the bulletins options.cfg names can be written.
void CheckGameDirectory(const GameFiles& files, CheckReport& report);
// That the directory takes new files, that every file of the game there can be written by this
// user, and the lock the nodes share (taken and let go at once when no one holds it).
void CheckSharedFiles(const GameFiles& files, CheckReport& report);
// league.cfg (with `required` false a directory without one has no league, no problem), and the
// folders it names: the league's own, the mailer's outbound or filebox and spool (new files
// made there), and its inbound.
void CheckLeagueSetup(const GameFiles& files, CheckReport& report, bool required);
