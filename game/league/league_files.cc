/*
 * Turns the league's relative names into paths in the game directory and does the file work on
 * them: making folders, replacing and reading whole files, moving or deleting claimed packets, and
 * writing the log. The multi-step writes chain DOS error codes, each step running only while the
 * error is still kDosOk, so the first failure is the one returned. Where a close or a deletion
 * follows a failure, a FailureNoteKeeper puts the earlier failure note back. Nothing here keeps
 * state between calls.
 */
#include "game/league/league_files.h"

#include "platform/files/dos_file.h"
#include "platform/files/file_system.h"
#include "platform/process/process_identity.h"
#include "platform/time/clock.h"

namespace {

// Keeps only the last two decimal digits of a value that must not be negative: 7 gives "07", 123
// gives "23".
void AppendTwoDigits(String& text, int value) {
  text.Append(static_cast<char>('0' + value / 10 % 10));
  text.Append(static_cast<char>('0' + value % 10));
}

String Below(std::string_view folder, std::string_view name) {
  String path = folder;
  path.Append('/');
  path.Append(name);
  return path;
}

}  // namespace

// `out` is left as it was when the name does not resolve, but holds a cut path when the result was
// too long, so use it only after true.
bool LeagueHostPath(const GameFiles& files, std::string_view name, HostPath& out) {
  char path[platform::kHostPathMax];
  if (!platform::ResolveDosName(files.Path(name), path)) return false;
  out = HostPath(path);
  return !out.too_long();
}

int MakeLeagueFolders(const GameFiles& files) {
  // The order matters: league is the parent of the other two and has to exist first. The first
  // failure ends the loop and leaves the folders already made.
  for (const char* folder : {kLeagueFolder, kWorkFolder, kBadFolder}) {
    HostPath path;
    if (!LeagueHostPath(files, folder, path)) return platform::kDosPathNotFound;
    const int error = platform::Files().MakeDirectory(path.c_str());
    if (error != platform::kDosOk) {
      return platform::NoteFileFailure(error, "Making the folder %s failed.", path.view());
    }
  }
  return platform::kDosOk;
}

int WriteLeagueFile(const GameFiles& files, std::string_view new_name, std::string_view name,
                    std::span<const std::uint8_t> bytes) {
  const String new_path = files.Path(new_name);
  const String path = files.Path(name);
  platform::RecordFile file;
  // With a record size of 1, the record count passed to WriteRecords is simply the byte count.
  int error = file.Create(new_path, 1);
  if (error == platform::kDosOk) error = file.WriteRecords(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  if (error == platform::kDosOk) error = file.Sync();
  if (file.is_open()) {
    FailureNoteKeeper keep;
    const int closed = file.Close();
    // A failed close counts only if nothing failed before it, and it too stops the rename, so a
    // doubtful new file never replaces the old one.
    if (error == platform::kDosOk) error = closed;
  }
  if (error == platform::kDosOk) error = platform::RenameOverDosFile(new_path, path);
  // The new content already stands under `name` here, so an error from this sync does not mean
  // that the old file is still in place.
  if (error == platform::kDosOk) return platform::SyncDosDirectory(path);
  FailureNoteKeeper keep;
  platform::DeleteDosFile(new_path);  // best effort: the next write overwrites it anyway
  return error;
}

int ReadWholeFile(std::string_view name, std::span<std::uint8_t> buffer, std::size_t& size, bool& too_large) {
  size = 0;
  too_large = false;
  platform::RecordFile file;
  int error = file.Open(name, 1, platform::RecordFile::Mode::kRead);
  if (error != platform::kDosOk) return error;
  size = static_cast<std::size_t>(file.RecordCount());
  if (size > buffer.size()) {
    too_large = true;
    // This returns the result of the close, which can be kDosOk, so a caller has to test
    // `too_large` as well as the error before using the buffer.
    return file.Close();
  }
  std::int32_t got = 0;
  error = file.ReadRecords(buffer.data(), static_cast<std::int32_t>(size), got);
  // Getting fewer bytes than the length taken above is an error, so a file that shrank in between
  // is not passed on as whole.
  if (error == platform::kDosOk && static_cast<std::size_t>(got) != size) {
    error = platform::NoteFileFailure(platform::kDosReadPastEnd, "Reading %s failed.", name);
  }
  FailureNoteKeeper keep;
  const int closed = file.Close();
  return error != platform::kDosOk ? error : closed;
}

int PutAside(const GameFiles& files, std::string_view work_name, std::string_view reason) {
  String why_name = Below(kBadFolder, work_name);
  why_name.Append(".why");
  // The reason goes first: a run cut off before the move finds the packet in work/ again and
  // puts it aside once more, so a packet in bad/ always has its reason.
  platform::TextFile why;
  int error = why.Create(files.Path(why_name));
  if (error == platform::kDosOk) error = why.Write(reason);
  if (error == platform::kDosOk) error = why.Write("\n");
  FailureNoteKeeper keep;
  const int closed = why.is_open() ? why.Close() : platform::kDosOk;
  if (error == platform::kDosOk) error = closed;
  // The packet moves only once its reason is written and closed. On an error it stays in work/.
  if (error != platform::kDosOk) return error;
  return platform::RenameOverDosFile(files.Path(Below(kWorkFolder, work_name)),
                                     files.Path(Below(kBadFolder, work_name)));
}

// A name that maps to no host path also gives an empty reason, so empty alone does not prove that
// a regular file is there. The view returned points at a literal and stays valid after the call.
std::string_view NotAFileReason(const GameFiles& files, std::string_view work_name) {
  HostPath path;
  if (LeagueHostPath(files, Below(kWorkFolder, work_name), path) &&
      platform::Files().Look(path.c_str(), false).kind != platform::EntryKind::kFile) {
    return "not a regular file";
  }
  return {};
}

int DeleteClaimed(const GameFiles& files, std::string_view work_name) {
  const int error = platform::DeleteDosFile(files.Path(Below(kWorkFolder, work_name)));
  // A file already gone counts as deleted, so the call can be repeated after an interrupted run.
  return error == platform::kDosFileNotFound ? platform::kDosOk : error;
}

void LeagueLog(const GameFiles& files, std::string_view text) {
  platform::Clock& clock = platform::GetClock();
  const platform::CalendarDate today = clock.Today();
  const platform::TimeOfDay now = clock.Now();
  String line;
  // The year goes in as two halves because AppendTwoDigits drops the hundreds: 2031 becomes 20 and
  // 31. The whole stamp with its last space takes 20 bytes, which leaves 234 for the text and one
  // for the line end.
  AppendTwoDigits(line, today.year / 100);
  AppendTwoDigits(line, today.year % 100);
  line.Append('-');
  AppendTwoDigits(line, today.month);
  line.Append('-');
  AppendTwoDigits(line, today.day);
  line.Append(' ');
  AppendTwoDigits(line, now.hour);
  line.Append(':');
  AppendTwoDigits(line, now.minute);
  line.Append(':');
  AppendTwoDigits(line, now.second);
  line.Append(' ');
  // A line of the log holds at most 255 bytes with its line end; longer text is cut.
  line.Append(text.substr(0, text.size() < 254 - line.size() ? text.size() : 254 - line.size()));
  line.Append('\n');
  platform::TextFile log;
  if (log.Append(files.Path(kLeagueLogFile)) != platform::kDosOk) return;
  log.Write(line);
  log.Close();
}

std::uint64_t DrawLeagueIncarnation() {
  std::uint8_t bytes[8] = {};
  std::uint64_t value = 0;
  if (platform::RandomBytes(bytes)) {
    for (std::uint8_t byte : bytes) value = value << 8 | byte;
  }
  // Without the kernel's random source the time and the process id still tell two apart.
  if (value == 0) {
    // Also reached when the random bytes are all zero, since 0 is not a valid result. The shift
    // clears the low 20 bits of the time, and the process id is mixed in there.
    value = static_cast<std::uint64_t>(platform::GetClock().UnixSeconds()) << 20 ^
            static_cast<std::uint64_t>(platform::CurrentProcessId());
  }
  return value;
}
