/*
 * Tests whether a game directory and its league set-up are ready for callers, writing each finding
 * through a CheckReport that counts the problems. A check that finds something reports it and the
 * run carries on, so one run can list several problems, and Finish turns the count into the exit
 * code. Directories are tested by creating a probe file and removing it, while the game's files
 * are opened as they stand. CheckGameDirectory reads the options first because they name the
 * bulletins it tests last.
 */
#include "game/shell/directory_check.h"

#include <optional>
#include <string>

#include "game/league/league_config.h"
#include "game/league/league_files.h"
#include "game/league/mailer/host_path.h"
#include "game/shell/setup_trial.h"
#include "game/store/game_options.h"
#include "game/store/question_bank.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_file.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_system.h"

namespace {

using setup_trial::Trial;

// The name a directory probe makes and removes at once.
constexpr const char* kProbeFile = "quizlord.chk";

// Used only in the advice text; the check itself reads nothing from there.
constexpr std::string_view kSampleGame = "/usr/share/quizlord/game";

// Reads the options inside a Trial, so a failed read comes back as false with its message and the
// run goes on. A failure without a message is reported as "not found". The caller then gets
// default options, which lets the remaining checks run.
GameOptions CheckOptions(const GameFiles& files, CheckReport& report) {
  std::optional<GameOptions> options;
  Trial read;
  if (!read.Run([&] { options = ReadGameOptions(files); }) || !options) {
    const std::string what = read.message().empty() ? "not found" : std::string(read.message());
    report.Problem(kOptionsFile, what, "copy the sample game's from " + std::string(kSampleGame));
  }
  return options.value_or(GameOptions{});
}

// The bank names and the rebuild advice are indexed by the same question kind, so kRebuild must
// keep the order of kBankFiles.
void CheckBanks(const GameFiles& files, CheckReport& report) {
  static constexpr std::string_view kRebuild[kQuestionKinds] = {
      "build it: quizlord-bank build -k M mques.dat ENTRIES.txt",
      "build it: quizlord-bank build -k T tques.dat ENTRIES.txt",
      "build it: quizlord-bank build -k F fques.dat ENTRIES.txt",
  };
  for (int k = 0; k < kQuestionKinds; ++k) {
    platform::RecordFile bank;
    // Opened with the question's record size, so that RecordCount below gives a number of
    // questions.
    const int error = bank.Open(files.Path(kBankFiles[k]), kQuestionRecordSize, platform::RecordFile::Mode::kRead);
    if (error != platform::kDosOk) {
      report.Problem(kBankFiles[k], error == platform::kDosFileNotFound ? "not found" : "cannot be read", kRebuild[k]);
      continue;
    }
    const std::int32_t records = bank.RecordCount();
    if (records == 0) {
      report.Problem(kBankFiles[k], "holds no question", kRebuild[k]);
    } else {
      report.Note(kBankFiles[k], std::to_string(records) + " questions");
    }
  }
}

// Says nothing when the directory is writable. The caller's missing_todo is used only for a
// missing directory; the advice for one that refuses new files is the same for all.
void CheckDirectory(std::string_view subject, const char* probe, CheckReport& report, std::string_view missing_todo) {
  switch (ProbeDirectory(probe)) {
    case DirectoryAccess::kWritable: return;
    case DirectoryAccess::kMissing: report.Problem(subject, "not found", missing_todo); return;
    case DirectoryAccess::kNotWritable:
      report.Problem(subject, "this user cannot make files in it",
                     "chgrp it to the BBS user's group; chmod 2775");
      return;
  }
}

// A file of the game that is there must open for writing; one that is not is made by the door
// in the directory, which CheckDirectory looked at.
void CheckWritable(const GameFiles& files, std::string_view name, CheckReport& report) {
  // Bulletin names come straight from the options, and an empty one leaves no file to test.
  if (name.empty()) return;
  platform::RecordFile file;
  // Only the right to open matters here and no record is read, so a record size of 1 does for
  // every kind of file.
  const int error = file.Open(files.Path(name), 1, platform::RecordFile::Mode::kReadWrite);
  if (error == platform::kDosOk || error == platform::kDosFileNotFound) return;
  report.Problem(name, "this user cannot write it", "chgrp it to the directory's group; chmod 664");
}

void CheckLock(const GameFiles& files, CheckReport& report) {
  // A lock file that is not there yet is made by the first session (CheckDirectory said whether
  // it can be); the check makes none, which would then be this user's.
  platform::RecordFile existing;
  // Opening for reading tells whether the lock file exists without making it. Any failure to open
  // ends the check here without a line, not just a missing file.
  if (existing.Open(files.Path(kSharedFilesLockName), 1, platform::RecordFile::Mode::kRead) != platform::kDosOk) {
    return;
  }
  existing.Close();
  platform::FileLock lock;
  if (lock.TryAcquire(files.Path(kSharedFilesLockName)) != platform::kDosOk) return;  // CheckWritable said why
  // TryAcquire can return kDosOk without the lock being held, which means another node has it.
  // That is normal while sessions run, so it is a note and leaves the exit code alone.
  if (!lock.held()) report.Note(kSharedFilesLockName, "held by another node now (a session is saving)");
}

// A folder of league.cfg (a Linux path as written), with the probe's name below it.
HostPath ProbeIn(std::string_view folder) {
  HostPath probe(folder);
  probe.Join(kProbeFile);
  return probe;
}

}  // namespace

// The only place that raises the count, so whatever must make the exit code 1 has to be reported
// here and not through Note.
void CheckReport::Problem(std::string_view subject, std::string_view what, std::string_view todo) {
  out_ << subject << ": " << what << "; " << todo << "\n";
  ++problems_;
}

void CheckReport::Note(std::string_view subject, std::string_view text) { out_ << subject << ": " << text << "\n"; }

DirectoryAccess ProbeDirectory(const char* probe) {
  platform::FileSystem& host = platform::Files();
  int handle = -1;
  // Exclusive creation fails on a name that exists, so the Remove below can only delete the file
  // this call has just made.
  const int error = host.Open(probe, platform::OpenMode::kCreateNew, handle);
  if (error == platform::kDosOk) {
    host.Close(handle);
    host.Remove(probe);
    return DirectoryAccess::kWritable;
  }
  // Only a missing path counts as a missing directory. Every other error, a name already in use
  // included, is reported as not writable.
  return error == platform::kDosPathNotFound ? DirectoryAccess::kMissing : DirectoryAccess::kNotWritable;
}

void CheckGameDirectory(const GameFiles& files, CheckReport& report) {
  const GameOptions options = CheckOptions(files, report);
  CheckBanks(files, report);
  CheckSharedFiles(files, report);
  // If options.cfg could not be read, these are the names held by a default GameOptions.
  for (const String* bulletin : {&options.AnsiBulletinFile, &options.AsciiBulletinFile, &options.BbsBulletinFile}) {
    CheckWritable(files, bulletin->view(), report);
  }
}

void CheckSharedFiles(const GameFiles& files, CheckReport& report) {
  char probe[platform::kHostPathMax];
  // ProbeDirectory works on host paths, so the game's DOS-style name has to be resolved first.
  if (platform::ResolveDosName(files.Path(kProbeFile), probe)) {
    CheckDirectory("game directory", probe, report, "run the check in the game directory");
  }
  for (std::string_view name : kGameOwnFiles) {
    // The options file is left out because the check asks only that it can be read, which
    // CheckOptions tests.
    if (name != kOptionsFile) CheckWritable(files, name, report);
  }
  CheckLock(files, report);
}

// The required flag matters only when league.cfg is absent; a faulty one is a problem either way.
// The folders are looked at only once the configuration has been read as on, since their names
// come from it.
void CheckLeagueSetup(const GameFiles& files, CheckReport& report, bool required) {
  LeagueConfig config;
  String message;
  switch (ReadLeagueConfig(files, config, message)) {
    case LeagueConfigStatus::kAbsent:
      if (required) report.Problem(kLeagueConfigFile, "not found", "write one as league.md shows");
      return;
    case LeagueConfigStatus::kWrong:
      report.Problem(kLeagueConfigFile, message.view(), "see league.cfg in league.md");
      return;
    case LeagueConfigStatus::kOn:
      break;
  }
  HostPath folder;
  // A league folder that does not exist is passed over without a line, which is why no advice for
  // a missing one is given below.
  if (LeagueHostPath(files, kLeagueFolder, folder) &&
      platform::Files().Look(folder.c_str(), true).kind != platform::EntryKind::kMissing) {
    CheckDirectory("league folder", ProbeIn(folder.view()).c_str(), report, "");
  }
  const std::string_view todo = "make it, or name the mailer's own in league.cfg";
  // A configured filebox takes the place of both outbound and spool, so those two are probed only
  // when it is empty.
  if (!config.Filebox.empty()) {
    CheckDirectory("filebox " + std::string(config.Filebox.view()), ProbeIn(config.Filebox.view()).c_str(),
                   report, todo);
  } else {
    CheckDirectory("outbound " + std::string(config.Outbound.view()), ProbeIn(config.Outbound.view()).c_str(),
                   report, todo);
    CheckDirectory("spool " + std::string(config.Spool.view()), ProbeIn(config.Spool.view()).c_str(), report,
                   "make it beside the mailer's inbound (league.md)");
  }
  // The inbound needs only to exist as a directory and is not probed for new files. A plain file
  // at that path is reported as not found too.
  if (!config.Inbound.empty() &&
      platform::Files().Look(HostPath(config.Inbound.view()).c_str(), true).kind != platform::EntryKind::kDirectory) {
    report.Problem("inbound " + std::string(config.Inbound.view()), "not found", todo);
  }
}

// The count appears in the text but not in the exit code: one problem prints "1 problem to fix",
// three print "3 problems to fix", and both return 1.
int CheckReport::Finish(std::string_view ready) {
  if (problems_ == 0) {
    out_ << "ready: " << ready << "\n";
    return 0;
  }
  out_ << problems_ << (problems_ == 1 ? " problem" : " problems") << " to fix\n";
  return 1;
}
