// Files as the program's DOS services offer them: named by DOS names (a backslash separates
// directories; when a name does not exist as spelled, the one entry of its directory that
// matches it without regard to letter case is used), failures given as DOS error numbers.
// Nothing is allocated: every file object carries its own buffer. The files themselves are
// reached through the installed file system (file_system.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/files/dos_error.h"
#include "platform/files/file_system.h"
#include "platform/text/fixed_string.h"

namespace platform {

constexpr std::size_t kHostPathMax = 1024;

// The host path for a DOS name, into `out` (kHostPathMax bytes). A backslash (or slash) separates
// directories. A drive prefix "X:" is dropped, since every drive is the one host file system:
// "C:\DOORS\USER.DAT" is "/DOORS/USER.DAT", "C:USER.DAT" is "USER.DAT" in the current directory.
// Each component that does not exist as spelled is replaced by the entry of its directory that
// matches it without regard to the case of a-z (of several, the first in byte order); a
// component that matches nothing keeps its spelling, and so do all after it. Names the caller
// creates are therefore made as spelled, inside directories that matched.
// Returns false when the name cannot be mapped (too long, or holding a NUL byte); the file
// operations then report kDosPathNotFound. Every file operation starts here, and first sends
// what the door has written (platform/time/wait_point.h), so the caller sees it before file work.
bool ResolveDosName(std::string_view dos_name, char* out);

// The outcome of the last file operation, said for a sysop when it failed ("Reading a number from
// nquesm.dat failed."), with its DOS error (kDosOk once an operation succeeds again). The
// operations below note themselves here (the lock of file_lock.h too), so that a run-time error
// right after a failure can say under its number which file and what operation it was;
// RuntimeError shows the note only when its error is the one it ends with.
// A failure whose cause the DOS error does not tell (a full disk, a file that is not the
// program's own) gets a second line for the sysop, in the form of the door's error messages: two
// beeps, the square and a blank, then "newuser.dat could not be written: the disk is full." or
// "nques.jnl is a link or not a plain file: it was not written.", ending in
// CR LF; empty for any other failure.
struct FileFailure {
  int error = kDosOk;
  FailureCause cause = FailureCause::kOther;
  char text[2 * kHostPathMax + 64] = {};
  char cause_text[kHostPathMax + 96] = {};
};
const FileFailure& LastFileFailure();
// Puts back a failure noted earlier, for a clean-up whose own file operations ran between the
// failure and the run-time error that reports it.
void RestoreFileFailure(const FileFailure& failure);
// Notes an outcome: `format` holds one or two "%s" for `name` and `other`; `cause` names the file
// `name` in the cause's line. Returns `error`.
int NoteFileFailure(int error, const char* format, std::string_view name,
                    std::string_view other = {});
int NoteFileFailure(int error, FailureCause cause, const char* format, std::string_view name,
                    std::string_view other = {});
// The cause's line of FileFailure for the file `name` into `out` (`size` bytes), "" for kOther.
void FailureCauseText(FailureCause cause, std::string_view name, char* out, std::size_t size);

// What Create did at a file's name: nothing yet, emptied the file there, or made it.
enum class CreatedFile : std::uint8_t { kNone, kEmptied, kMade };

// A text file. Lines are read by the system's rules: a line ends at CR (an LF right after it
// belongs to the line end) or at a bare LF; byte 1Ah ends the file; a line keeps its first 255
// characters and the rest is dropped. Lines are written ending in CR LF. Reading a file opened for
// writing gives kDosFileNotOpenForInput, writing one opened for reading kDosFileNotOpenForOutput,
// either on a closed file kDosFileNotOpen.
// What a failed write had half-written does not stay (so that a full disk is not kept full by
// it): a file that Create made is emptied and removed at once (one that was there before is
// emptied and stays), one opened by Append is cut back to where the appending began. The file
// stays open until Close.
class TextFile {
 public:
  TextFile() = default;
  ~TextFile();  // closes (flushing what was written)
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  int OpenRead(std::string_view dos_name);  // DosError
  int Create(std::string_view dos_name);    // creates or truncates, for writing
  // For writing at the end; creates when missing. A Ctrl-Z in the last 128 bytes is cut off
  // first, with all after it, so that the appended lines are not hidden behind it.
  int Append(std::string_view dos_name);

  // The next line; at the end of the file an empty line (no error).
  int ReadLine(String& line);
  // The number rule: bytes of code 32 or less are skipped (line ends included); the next run of
  // at most 32 bytes above 32 is the number (optional sign and decimal digits, or "$" and hex
  // digits), then the rest of its line is skipped. At the end of the file the number is 0.
  // A run that is no number (ParseNumber), or longer than 32 bytes, gives kDosInvalidNumber (its
  // line is still skipped, and `number` is 0).
  int ReadNumber(std::int32_t& number);
  // True when nothing but the end (or a Ctrl-Z) is left; also for a file not open for reading.
  bool Eof();
  // Skips the bytes of code 32 or less that ReadNumber skips before a number; true when nothing
  // but the end follows them (an empty file, or one of blanks and NUL bytes alone: no number in
  // it at all), and for a file not open for reading. A read failure is no end: false.
  bool NoNumberLeft();

  int Write(std::string_view text);
  int WriteLine(std::string_view text);  // text and CR LF

  // Flushes what was written and closes; the first failure is returned.
  int Close();
  bool is_open() const { return handle_ >= 0; }

 private:
  int Fill();
  int Flush();
  int Peek(int& byte);  // the next byte, or -1 at the end
  int CheckReadable() const;
  int SkipLineEnd();    // up to and including the next line end
  int ReadLineText(String& line);
  int ReadNumberText(std::int32_t& number);
  int Noted(int error, const char* format);
  int Undone(int error);  // takes back what was written, after a write failure

  String name_;  // the DOS name it was opened by, for the failure note
  int handle_ = -1;
  FailureCause cause_ = FailureCause::kOther;  // of the first failure since the last note
  CreatedFile created_ = CreatedFile::kNone;   // by Create: taken back when a write fails
  std::int64_t appended_from_ = -1;           // by Append: the length to cut back to
  bool writing_ = false;
  bool at_end_ = false;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  std::uint8_t buffer_[4096];
};

// A file of fixed-size records (at most 512 bytes each), read and written whole. A record size of
// 0 or above 512 is refused with kDosInvalidHandle. Writing to a file opened kRead gives
// kDosAccessDenied. As with a TextFile, a failed write leaves nothing half-written behind: a file
// of Create's is taken back as a TextFile's, and one opened kReadWrite loses what the write added
// past the length it had; records overwritten within it may be torn.
class RecordFile {
 public:
  enum class Mode { kRead, kReadWrite };
  static constexpr std::size_t kMaxRecordSize = 512;

  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  int Open(std::string_view dos_name, std::size_t record_size, Mode mode);
  int Create(std::string_view dos_name, std::size_t record_size);  // creates or truncates; read-write

  // Position at record `index` (from 0); past the end is allowed (a read there fails with 100),
  // and so is a negative index, where reads and writes fail with kDosReadPastEnd.
  int Seek(std::int32_t index);
  // Reads the record at the position into `record` and moves on; kDosReadPastEnd when less than
  // a whole record is left (the position and `record` are then unchanged).
  int Read(std::uint8_t* record);
  int Write(const std::uint8_t* record);
  // Up to `count` records from the position into `records` in one read, moving on by the number
  // read (`got`, 0 at the end); a partial record at the end is not read.
  int ReadRecords(std::uint8_t* records, std::int32_t count, std::int32_t& got);
  // `count` records at the position in one write, moving on past them.
  int WriteRecords(const std::uint8_t* records, std::int32_t count);
  // Cuts the file at the position: what a file opened kReadWrite and written again from its
  // start held past the new records goes.
  int TruncateAtPosition();
  // Brings what was written to the disk (fsync).
  int Sync();
  // Whole records in the file; a partial record at the end is not counted.
  std::int32_t RecordCount();
  // True when no whole record is left after the position.
  bool Eof();
  int Close();
  bool is_open() const { return handle_ >= 0; }

 private:
  int Noted(int error, const char* format);
  int Undone(int error);  // takes back what was written, after a write failure

  String name_;  // the DOS name it was opened by, for the failure note
  int handle_ = -1;
  FailureCause cause_ = FailureCause::kOther;  // of the first failure since the last note
  CreatedFile created_ = CreatedFile::kNone;   // by Create: taken back when a write fails
  std::int64_t length_ = 0;                   // opened kReadWrite: its length, in bytes
  bool writable_ = false;
  std::size_t record_size_ = 0;
  std::int64_t position_ = 0;  // in records
};

// Reads `size` bytes at byte `offset` of a file (for binary drop files); the file is opened for
// reading and closed again. kDosReadPastEnd when fewer bytes are there, or `offset` is negative.
int ReadFileBytes(std::string_view dos_name, std::int64_t offset, std::uint8_t* out, std::size_t size);

int DeleteDosFile(std::string_view dos_name);                          // DosError
// DOS rename: fails (kDosAccessDenied) when `to_name` exists; kDosNotSameDevice across file systems.
int RenameDosFile(std::string_view from_name, std::string_view to_name);
// Puts `from_name` in the place of `to_name` in one step: at every moment `to_name` is either the
// old file or the new one (rename over it, after the new file's data reached the disk).
int ReplaceDosFile(std::string_view from_name, std::string_view to_name);
// Renames `from_name` over `to_name` in one step, without syncing anything: for files that are
// written again soon anyway, where only a reader must never see a half-written one.
int RenameOverDosFile(std::string_view from_name, std::string_view to_name);
// The same step, but the old file stays under `from_name` (where the two can be swapped), for
// the next rewrite to write over in place: no room is freed now and none taken then.
int SwapIntoPlaceOfDosFile(std::string_view from_name, std::string_view to_name);
// Brings the directory entry of a DOS name to the disk (fsync of the directory holding it), so
// that a rename into that directory survives a power loss.
int SyncDosDirectory(std::string_view dos_name);
// True when the name is not empty and names a regular file, or a link to one, that has a write
// permission bit and opens for reading (closed at once): DOS's open for reading and writing,
// which only the read-only attribute refuses. A file without any write permission bit plays
// that attribute and counts as missing, also for root, whose opens ignore permission bits.
bool DosFileReadWrite(std::string_view dos_name);
// True when this process may make, replace and remove files in the directory named by the DOS
// name `directory` ("" the current one), as every save does: it exists, this user may write and
// search it, and its file system is not mounted read-only.
bool DosDirectoryWritable(std::string_view directory);
// True when the name is not empty and names an existing entry that is not a directory.
bool DosFileExists(std::string_view dos_name);
// True when the name names a regular file that others than its owner and its group may read or
// write (a file of secrets must not be).
bool DosFileOpenToOthers(std::string_view dos_name);
// True when `dos_name` leads to the directory entry of one of `names` (each a name in the current
// directory without a directory part) however it is spelled: its directory is the current one
// (same device and inode, so absolute paths, "..", a drive prefix and links to it all count) and
// its last component equals the name without regard to the case of a-z (as the name lookup
// matches them); or both name existing files that are one file (a link to it, or the file a
// link points to). Found with one reading of the directory; a name present in several letter
// cases is compared in each of them. False when `dos_name` cannot be mapped.
bool SameDosEntryAsAny(std::string_view dos_name, std::span<const std::string_view> names);
// The same with `names` in `directory` (a DOS name of a folder, "" the current one) instead of
// the current directory; false also when `directory` cannot be mapped.
bool SameDosEntryAsAnyIn(std::string_view directory, std::string_view dos_name,
                         std::span<const std::string_view> names);
// True when `dos_name` leads to an entry directly inside `directory` (a DOS name of a folder),
// however either is spelled (same device and inode of the folder).
bool DosEntryIsIn(std::string_view directory, std::string_view dos_name);

// Text to number outside a file (Val): leading blanks are skipped, nothing may follow the number;
// an optional "+"/"-" and decimal digits in -2147483648..2147483647, or "$" and hex digits giving
// a 32-bit pattern ("$FFFFFFFF" is -1, "$80000000" is -2147483648, "$100000000" does not fit).
// Returns false (and leaves `number`) when the text is no number.
bool ParseNumber(std::string_view text, std::int32_t& number);
// The conversion that gives 0 for text that is not a number.
std::int32_t TextToNumber(std::string_view text);

}  // namespace platform
