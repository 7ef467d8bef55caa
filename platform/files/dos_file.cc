#include "platform/files/dos_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/files/file_system.h"
#include "platform/text/upper_case.h"
#include "platform/time/wait_point.h"

namespace platform {

namespace {

FileFailure last_failure;

constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::uint8_t kCr = '\r';
constexpr std::uint8_t kLf = '\n';
constexpr std::size_t kNumberRunMax = 32;
// An appended text file loses a Ctrl-Z found in its last block, so that the new lines are not
// hidden behind the old end-of-file mark.
constexpr std::size_t kAppendScanBytes = 128;

bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

bool IsDotName(std::string_view component) { return component == "." || component == ".."; }

bool EntryExists(const char* path) { return Files().Look(path, false).kind != EntryKind::kMissing; }

// The search of one directory for a component spelled in another case.
struct ComponentMatch {
  std::string_view component;
  char* out;  // where the component stands in the path being built
  bool found = false;
};

void VisitEntry(void* context, const char* name) {
  auto& match = *static_cast<ComponentMatch*>(context);
  if (!SameIgnoringCase(match.component, name)) return;
  if (!match.found || std::memcmp(name, match.out, match.component.size()) < 0) {
    std::memcpy(match.out, name, match.component.size());
    match.found = true;
  }
}

// Replaces the component at out[start...] (not found as spelled) by the entry of its directory
// that matches it without regard to case. Several matches: the first in byte order, so the choice
// does not depend on the order of the directory. False when none matches.
bool MatchComponent(char* out, std::size_t start, std::string_view component) {
  const char* directory = ".";
  char saved = '\0';
  if (start == 1) {
    directory = "/";
  } else if (start > 1) {
    saved = out[start - 1];
    out[start - 1] = '\0';
    directory = out;
  }
  // The best match is gathered in a copy and put in place after the listing, while `out` still
  // holds the directory's name.
  char name[kHostPathMax];
  ComponentMatch match{component, name};
  std::memcpy(name, out + start, component.size());
  bool listed = Files().ListDirectory(directory, VisitEntry, &match);
  if (start > 1) out[start - 1] = saved;
  if (!listed || !match.found) return false;
  std::memcpy(out + start, name, component.size());
  return true;
}

// Opens a DOS name; a directory is refused as DOS refuses it (access denied).
int OpenDosName(std::string_view dos_name, OpenMode mode, int& handle) {
  handle = -1;
  char path[kHostPathMax];
  if (!ResolveDosName(dos_name, path)) return kDosPathNotFound;
  return Files().Open(path, mode, handle);
}

int CloseHandle(int& handle) {
  int error = Files().Close(handle);
  handle = -1;
  return error;
}

// Keeps in `cause` what the file system says of the first failure among an operation's calls,
// read at once, before another call can fail.
int Caught(int error, FailureCause& cause) {
  if (error != kDosOk && cause == FailureCause::kOther) cause = Files().LastCause();
  return error;
}

// Notes a file object's outcome with the cause it kept, which goes with this one note only.
int NotedWithCause(int error, FailureCause& cause, const char* format, std::string_view name) {
  const FailureCause kept = cause;
  cause = FailureCause::kOther;
  return NoteFileFailure(error, kept, format, name);
}

// Creates a DOS name (or empties the file there), saying which it did.
int CreateDosName(std::string_view dos_name, int& handle, CreatedFile& created) {
  handle = -1;
  created = CreatedFile::kNone;
  char path[kHostPathMax];
  if (!ResolveDosName(dos_name, path)) return kDosPathNotFound;
  const bool missing = Files().Look(path, false).kind == EntryKind::kMissing;
  const int error = Files().Open(path, OpenMode::kCreate, handle);
  if (error == kDosOk) created = missing ? CreatedFile::kMade : CreatedFile::kEmptied;
  return error;
}

// Best effort, after a write failure that is being reported: what Create began is taken back.
// The file is emptied, so that its room on the disk is free at once, and removed when Create
// made it: one that was there before stays, empty, since its being there may say something (a
// review's kept file, while the review's journal is there).
void TakeBackCreated(int handle, std::string_view dos_name, CreatedFile created) {
  if (handle >= 0) Files().Truncate(handle, 0);
  char path[kHostPathMax];
  if (created == CreatedFile::kMade && ResolveDosName(dos_name, path)) Files().Remove(path);
}

// Reads `size` bytes at `offset`; kDosReadPastEnd when the file ends first.
int ReadAllAt(int handle, std::uint8_t* data, std::size_t size, std::int64_t offset) {
  while (size > 0) {
    std::size_t got = 0;
    int error = Files().Read(handle, offset, data, size, got);
    if (error != kDosOk) return error;
    if (got == 0) return kDosReadPastEnd;
    data += got;
    size -= got;
    offset += static_cast<std::int64_t>(got);
  }
  return kDosOk;
}

// Cuts a text file at the first Ctrl-Z of its last block; `length` is what is left of it.
int DropTrailingCtrlZ(int handle, std::int64_t& length) {
  std::int64_t file_size = 0;
  int error = Files().Size(handle, file_size);
  length = file_size;
  if (error != kDosOk || file_size == 0) return error;
  std::int64_t start = file_size > static_cast<std::int64_t>(kAppendScanBytes)
                           ? file_size - static_cast<std::int64_t>(kAppendScanBytes)
                           : 0;
  std::uint8_t tail[kAppendScanBytes];
  std::size_t size = static_cast<std::size_t>(file_size - start);
  error = ReadAllAt(handle, tail, size, start);
  if (error != kDosOk) return error;
  const void* mark = std::memchr(tail, kCtrlZ, size);
  if (mark == nullptr) return kDosOk;
  length = start + (static_cast<const std::uint8_t*>(mark) - tail);
  return Files().Truncate(handle, length);
}

// The file's data reaches the disk.
int SyncFile(const char* path) {
  int handle;
  int error = Files().Open(path, OpenMode::kRead, handle);
  if (error != kDosOk) return error;
  error = Files().Sync(handle);
  Files().Close(handle);
  return error;
}

// Writes the directory part of `path` (or "." when it has none) into `out`.
void DirectoryOf(const char* path, char* out) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::strcpy(out, ".");
  } else if (slash == path) {
    std::strcpy(out, "/");
  } else {
    std::size_t length = static_cast<std::size_t>(slash - path);
    std::memcpy(out, path, length);
    out[length] = '\0';
  }
}

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  char upper = UpperChar(ch);
  if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
  return -1;
}

}  // namespace

bool ResolveDosName(std::string_view dos_name, char* out) {
  SendPendingOutput();
  // Every drive is the one host file system: "C:\DOORS\X" is "/DOORS/X", "C:X" is "X" here.
  if (dos_name.size() >= 2 && dos_name[1] == ':' && UpperChar(dos_name[0]) >= 'A' &&
      UpperChar(dos_name[0]) <= 'Z') {
    dos_name.remove_prefix(2);
  }
  if (dos_name.find('\0') != std::string_view::npos) return false;
  std::size_t length = 0;
  if (!dos_name.empty() && IsSeparator(dos_name[0])) out[length++] = '/';
  out[length] = '\0';
  bool look_up = true;  // false once a component is missing: nothing below it can exist
  std::size_t i = 0;
  while (i < dos_name.size()) {
    if (IsSeparator(dos_name[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < dos_name.size() && !IsSeparator(dos_name[end])) ++end;
    std::string_view component = dos_name.substr(i, end - i);
    i = end;
    bool needs_slash = length > 0 && out[length - 1] != '/';
    if (length + (needs_slash ? 1 : 0) + component.size() + 1 > kHostPathMax) return false;
    if (needs_slash) out[length++] = '/';
    std::size_t start = length;
    std::memcpy(out + length, component.data(), component.size());
    length += component.size();
    out[length] = '\0';
    if (look_up && !IsDotName(component) && !EntryExists(out)) {
      look_up = MatchComponent(out, start, component);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Failure notes

const FileFailure& LastFileFailure() { return last_failure; }

void RestoreFileFailure(const FileFailure& failure) { last_failure = failure; }

int NoteFileFailure(int error, const char* format, std::string_view name, std::string_view other) {
  return NoteFileFailure(error, FailureCause::kOther, format, name, other);
}

int NoteFileFailure(int error, FailureCause cause, const char* format, std::string_view name,
                    std::string_view other) {
  // A cause goes with the error that has it, never with another.
  if ((cause == FailureCause::kDiskFull && error != kDosDiskWrite) ||
      (cause == FailureCause::kNotOwnFile && error != kDosAccessDenied)) {
    cause = FailureCause::kOther;
  }
  last_failure.error = error;
  last_failure.cause = cause;
  last_failure.cause_text[0] = '\0';
  if (error == kDosOk) return error;
  // The names are shown as far as they are printable text; a NUL would end them early.
  char first[kHostPathMax];
  char second[kHostPathMax];
  std::snprintf(first, sizeof first, "%.*s", static_cast<int>(name.size()), name.data());
  std::snprintf(second, sizeof second, "%.*s", static_cast<int>(other.size()), other.data());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(last_failure.text, sizeof last_failure.text, format, first, second);
#pragma GCC diagnostic pop
  FailureCauseText(cause, name, last_failure.cause_text, sizeof last_failure.cause_text);
  return error;
}

void FailureCauseText(FailureCause cause, std::string_view name, char* out, std::size_t size) {
  const int length = static_cast<int>(name.size());
  // In the form of the door's error messages: two beeps, the square and a blank.
  if (cause == FailureCause::kDiskFull) {
    std::snprintf(out, size, "\a\a\xFE %.*s could not be written: the disk is full.\r\n", length, name.data());
  } else if (cause == FailureCause::kNotOwnFile) {
    std::snprintf(out, size, "\a\a\xFE %.*s is a link or not a plain file: it was not written.\r\n",
                  length, name.data());
  } else if (size > 0) {
    out[0] = '\0';
  }
}

// ---------------------------------------------------------------------------------------------
// TextFile

TextFile::~TextFile() {
  if (handle_ >= 0) Close();
}

int TextFile::Noted(int error, const char* format) { return NotedWithCause(error, cause_, format, name_); }

int TextFile::Undone(int error) {
  if (created_ != CreatedFile::kNone) {
    TakeBackCreated(handle_, name_, created_);
  } else if (appended_from_ >= 0 && handle_ >= 0) {
    Files().Truncate(handle_, appended_from_);
  }
  created_ = CreatedFile::kNone;
  appended_from_ = -1;
  return error;
}

int TextFile::OpenRead(std::string_view dos_name) {
  Close();
  name_ = dos_name;
  int error = Caught(OpenDosName(dos_name, OpenMode::kRead, handle_), cause_);
  writing_ = false;
  at_end_ = false;
  start_ = end_ = 0;
  return Noted(error, "Opening %s for reading failed.");
}

int TextFile::Create(std::string_view dos_name) {
  Close();
  name_ = dos_name;
  int error = Caught(CreateDosName(dos_name, handle_, created_), cause_);
  writing_ = true;
  start_ = end_ = 0;
  return Noted(error, "Creating %s failed.");
}

int TextFile::Append(std::string_view dos_name) {
  Close();
  name_ = dos_name;
  int error = Caught(OpenDosName(dos_name, OpenMode::kAppend, handle_), cause_);
  writing_ = true;
  start_ = end_ = 0;
  std::int64_t length = 0;
  if (error == kDosOk) error = Caught(DropTrailingCtrlZ(handle_, length), cause_);
  if (error == kDosOk) appended_from_ = length;
  if (error != kDosOk && handle_ >= 0) CloseHandle(handle_);
  return Noted(error, "Opening %s for appending failed.");
}

int TextFile::Fill() {
  if (start_ < end_ || at_end_) return kDosOk;
  start_ = end_ = 0;
  std::size_t got = 0;
  int error = Files().Read(handle_, -1, buffer_, sizeof buffer_, got);
  if (error != kDosOk) return error;
  if (got == 0) {
    at_end_ = true;
    return kDosOk;
  }
  end_ = got;
  if (const void* mark = std::memchr(buffer_, kCtrlZ, end_)) {
    end_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - buffer_);
    at_end_ = true;
  }
  return kDosOk;
}

int TextFile::Peek(int& byte) {
  byte = -1;
  int error = Fill();
  if (error != kDosOk) return error;
  if (start_ < end_) byte = buffer_[start_];
  return kDosOk;
}

int TextFile::CheckReadable() const {
  if (handle_ < 0) return kDosFileNotOpen;
  if (writing_) return kDosFileNotOpenForInput;
  return kDosOk;
}

int TextFile::SkipLineEnd() {
  int byte;
  for (;;) {
    int error = Peek(byte);
    if (error != kDosOk || byte < 0) return error;
    ++start_;
    if (byte == kLf) return kDosOk;
    if (byte == kCr) {
      error = Peek(byte);
      if (error == kDosOk && byte == kLf) ++start_;
      return error;
    }
  }
}

int TextFile::ReadLine(String& line) { return Noted(ReadLineText(line), "Reading %s failed."); }

int TextFile::ReadNumber(std::int32_t& number) {
  return Noted(ReadNumberText(number), "Reading a number from %s failed.");
}

int TextFile::ReadLineText(String& line) {
  line.Clear();
  int error = CheckReadable();
  if (error != kDosOk) return error;
  int byte;
  for (;;) {
    error = Peek(byte);
    if (error != kDosOk || byte < 0 || byte == kCr || byte == kLf) break;
    ++start_;
    line.Append(static_cast<char>(byte));  // past 255 characters the bytes are dropped
  }
  if (error != kDosOk || byte < 0) return error;
  return SkipLineEnd();
}

int TextFile::ReadNumberText(std::int32_t& number) {
  number = 0;
  int error = CheckReadable();
  if (error != kDosOk) return error;
  int byte;
  for (;;) {
    error = Peek(byte);
    if (error != kDosOk) return error;
    if (byte < 0) return kDosOk;  // the end of the file reads as 0
    if (byte > ' ') break;
    ++start_;
  }
  char run[kNumberRunMax];
  std::size_t run_length = 0;
  bool too_long = false;
  for (;;) {
    error = Peek(byte);
    if (error != kDosOk) return error;
    if (byte <= ' ') break;
    ++start_;
    if (run_length < kNumberRunMax) {
      run[run_length++] = static_cast<char>(byte);
    } else {
      too_long = true;
    }
  }
  if (byte >= 0) {
    error = SkipLineEnd();
    if (error != kDosOk) return error;
  }
  if (too_long || !ParseNumber(std::string_view(run, run_length), number)) {
    number = 0;
    return kDosInvalidNumber;
  }
  return kDosOk;
}

bool TextFile::Eof() {
  if (CheckReadable() != kDosOk) return true;
  int byte;
  // A read error is no end: the next read reports it.
  if (Peek(byte) != kDosOk) return false;
  return byte < 0;
}

bool TextFile::NoNumberLeft() {
  if (CheckReadable() != kDosOk) return true;
  for (;;) {
    int byte;
    if (Peek(byte) != kDosOk) return false;
    if (byte < 0) return true;
    if (byte > ' ') return false;
    ++start_;
  }
}

int TextFile::Flush() {
  if (end_ == 0) return kDosOk;
  int error = Caught(Files().Write(handle_, -1, buffer_, end_), cause_);
  end_ = 0;
  return error;
}

int TextFile::Write(std::string_view text) {
  if (handle_ < 0) return Noted(kDosFileNotOpen, "Writing %s failed.");
  if (!writing_) return Noted(kDosFileNotOpenForOutput, "Writing %s failed.");
  while (!text.empty()) {
    if (end_ == sizeof buffer_) {
      int error = Flush();
      if (error != kDosOk) return Noted(Undone(error), "Writing %s failed.");
    }
    std::size_t room = sizeof buffer_ - end_;
    std::size_t take = text.size() < room ? text.size() : room;
    std::memcpy(buffer_ + end_, text.data(), take);
    end_ += take;
    text.remove_prefix(take);
  }
  return kDosOk;
}

int TextFile::WriteLine(std::string_view text) {
  int error = Write(text);
  if (error != kDosOk) return error;
  return Write("\r\n");
}

int TextFile::Close() {
  if (handle_ < 0) return kDosFileNotOpen;
  int error = writing_ ? Flush() : kDosOk;
  if (error != kDosOk) Undone(error);
  int close_error = Caught(CloseHandle(handle_), cause_);
  if (close_error != kDosOk) Undone(close_error);
  created_ = CreatedFile::kNone;
  appended_from_ = -1;
  writing_ = false;
  at_end_ = false;
  start_ = end_ = 0;
  return Noted(error != kDosOk ? error : close_error, "Writing %s failed.");
}

// ---------------------------------------------------------------------------------------------
// RecordFile

RecordFile::~RecordFile() {
  if (handle_ >= 0) Close();
}

int RecordFile::Noted(int error, const char* format) { return NotedWithCause(error, cause_, format, name_); }

int RecordFile::Undone(int error) {
  if (created_ != CreatedFile::kNone) {
    TakeBackCreated(handle_, name_, created_);
    created_ = CreatedFile::kNone;
  } else if (writable_ && handle_ >= 0) {
    std::int64_t size = 0;
    if (Files().Size(handle_, size) == kDosOk && size > length_) Files().Truncate(handle_, length_);
  }
  return error;
}

int RecordFile::Open(std::string_view dos_name, std::size_t record_size, Mode mode) {
  Close();
  name_ = dos_name;
  if (record_size == 0 || record_size > kMaxRecordSize) return kDosInvalidHandle;
  record_size_ = record_size;
  position_ = 0;
  writable_ = mode == Mode::kReadWrite;
  int error = Caught(OpenDosName(dos_name, writable_ ? OpenMode::kReadWrite : OpenMode::kRead, handle_), cause_);
  length_ = 0;
  if (error == kDosOk && writable_) error = Files().Size(handle_, length_);
  if (error != kDosOk && handle_ >= 0) CloseHandle(handle_);
  return Noted(error,
               writable_ ? "Opening %s for reading and writing failed." : "Opening %s for reading failed.");
}

int RecordFile::Create(std::string_view dos_name, std::size_t record_size) {
  Close();
  name_ = dos_name;
  if (record_size == 0 || record_size > kMaxRecordSize) return kDosInvalidHandle;
  record_size_ = record_size;
  position_ = 0;
  writable_ = true;
  length_ = 0;
  const int error = Caught(CreateDosName(dos_name, handle_, created_), cause_);
  return Noted(error, "Creating %s failed.");
}

int RecordFile::Seek(std::int32_t index) {
  if (handle_ < 0) return kDosFileNotOpen;
  position_ = index;
  return kDosOk;
}

int RecordFile::Read(std::uint8_t* record) {
  if (handle_ < 0) return kDosFileNotOpen;
  if (position_ < 0 || position_ >= RecordCount()) return kDosReadPastEnd;
  int error = ReadAllAt(handle_, record, record_size_, position_ * static_cast<std::int64_t>(record_size_));
  if (error == kDosOk) ++position_;
  return Noted(error, "Reading %s failed.");
}

int RecordFile::Write(const std::uint8_t* record) {
  if (handle_ < 0) return kDosFileNotOpen;
  if (!writable_) return Noted(kDosAccessDenied, "Writing %s failed.");
  if (position_ < 0) return Noted(kDosReadPastEnd, "Writing %s failed.");
  const std::int64_t at = position_ * static_cast<std::int64_t>(record_size_);
  int error = Caught(Files().Write(handle_, at, record, record_size_), cause_);
  if (error != kDosOk) return Noted(Undone(error), "Writing %s failed.");
  ++position_;
  length_ = std::max(length_, at + static_cast<std::int64_t>(record_size_));
  return Noted(error, "Writing %s failed.");
}

int RecordFile::ReadRecords(std::uint8_t* records, std::int32_t count, std::int32_t& got) {
  got = 0;
  if (handle_ < 0) return kDosFileNotOpen;
  std::int64_t left = position_ < 0 ? 0 : RecordCount() - position_;
  std::int32_t take = left <= 0 ? 0 : (left < count ? static_cast<std::int32_t>(left) : count);
  if (take == 0) return kDosOk;
  int error = ReadAllAt(handle_, records, static_cast<std::size_t>(take) * record_size_,
                        position_ * static_cast<std::int64_t>(record_size_));
  if (error != kDosOk) return Noted(error, "Reading %s failed.");
  position_ += take;
  got = take;
  return kDosOk;
}

int RecordFile::WriteRecords(const std::uint8_t* records, std::int32_t count) {
  if (handle_ < 0) return kDosFileNotOpen;
  if (!writable_) return Noted(kDosAccessDenied, "Writing %s failed.");
  if (position_ < 0 || count < 0) return Noted(kDosReadPastEnd, "Writing %s failed.");
  const std::int64_t at = position_ * static_cast<std::int64_t>(record_size_);
  const std::size_t size = static_cast<std::size_t>(count) * record_size_;
  int error = Caught(Files().Write(handle_, at, records, size), cause_);
  if (error != kDosOk) return Noted(Undone(error), "Writing %s failed.");
  position_ += count;
  length_ = std::max(length_, at + static_cast<std::int64_t>(size));
  return Noted(error, "Writing %s failed.");
}

int RecordFile::TruncateAtPosition() {
  if (handle_ < 0) return kDosFileNotOpen;
  if (!writable_) return Noted(kDosAccessDenied, "Writing %s failed.");
  const std::int64_t at = position_ * static_cast<std::int64_t>(record_size_);
  if (length_ <= at) return kDosOk;  // nothing lies past it; a truncation to its length costs all the same
  const int error = Caught(Files().Truncate(handle_, at), cause_);
  if (error == kDosOk) length_ = at;
  return Noted(error, "Writing %s failed.");
}

int RecordFile::Sync() {
  if (handle_ < 0) return kDosFileNotOpen;
  const int error = Caught(Files().Sync(handle_), cause_);
  return Noted(error == kDosOk ? error : Undone(error), "Writing %s failed.");
}

std::int32_t RecordFile::RecordCount() {
  if (handle_ < 0) return 0;
  std::int64_t size = 0;
  if (Files().Size(handle_, size) != kDosOk) return 0;
  return static_cast<std::int32_t>(size / static_cast<std::int64_t>(record_size_));
}

bool RecordFile::Eof() { return handle_ < 0 || position_ >= RecordCount(); }

int RecordFile::Close() {
  if (handle_ < 0) return kDosFileNotOpen;
  const int error = Caught(CloseHandle(handle_), cause_);
  if (error != kDosOk) Undone(error);
  created_ = CreatedFile::kNone;
  return Noted(error, "Closing %s failed.");
}

// ---------------------------------------------------------------------------------------------
// Whole files

int ReadFileBytes(std::string_view dos_name, std::int64_t offset, std::uint8_t* out, std::size_t size) {
  int handle;
  int error = OpenDosName(dos_name, OpenMode::kRead, handle);
  if (error != kDosOk) return NoteFileFailure(error, "Opening %s for reading failed.", dos_name);
  error = offset < 0 ? kDosReadPastEnd : ReadAllAt(handle, out, size, offset);
  CloseHandle(handle);
  return NoteFileFailure(error, "Reading %s failed.", dos_name);
}

int DeleteDosFile(std::string_view dos_name) {
  char path[kHostPathMax];
  int error = kDosOk;
  if (!ResolveDosName(dos_name, path)) {
    error = kDosPathNotFound;
  } else {
    error = Files().Remove(path);
  }
  return NoteFileFailure(error, "Deleting %s failed.", dos_name);
}

namespace {

int RenameEntry(std::string_view from_name, std::string_view to_name) {
  char from[kHostPathMax];
  char to[kHostPathMax];
  if (!ResolveDosName(from_name, from) || !ResolveDosName(to_name, to)) return kDosPathNotFound;
  return Files().Rename(from, to, false);
}

int ReplaceEntry(std::string_view from_name, std::string_view to_name, FailureCause& cause) {
  char from[kHostPathMax];
  char to[kHostPathMax];
  if (!ResolveDosName(from_name, from) || !ResolveDosName(to_name, to)) return kDosPathNotFound;
  int error = Caught(SyncFile(from), cause);
  if (error != kDosOk) return error;
  error = Caught(Files().Rename(from, to, true), cause);
  if (error != kDosOk) return error;
  char directory[kHostPathMax];
  DirectoryOf(to, directory);
  error = Caught(Files().SyncDirectory(directory), cause);
  char from_directory[kHostPathMax];
  DirectoryOf(from, from_directory);
  if (error == kDosOk && std::strcmp(directory, from_directory) != 0) {
    error = Caught(Files().SyncDirectory(from_directory), cause);
  }
  return error;
}

// Over an existing file the new one is swapped in and the old one, now under the new one's
// name, removed (unless `keep_old`): for a reader the same single step as a rename over it, without the flush of the
// new file's data that ext4 starts on such a rename (about a quarter of a millisecond a file).
// Anything else (no file there yet, a folder or a link in the way, both names one file, a file
// system that cannot swap) is the plain rename.
int RenameOverEntry(std::string_view from_name, std::string_view to_name, bool keep_old, FailureCause& cause) {
  char from[kHostPathMax];
  char to[kHostPathMax];
  if (!ResolveDosName(from_name, from) || !ResolveDosName(to_name, to)) return kDosPathNotFound;
  const EntryInfo old_file = Files().Look(to, false);
  const EntryInfo new_file = Files().Look(from, false);
  const bool two_files = old_file.kind == EntryKind::kFile && new_file.kind == EntryKind::kFile &&
                         (old_file.device != new_file.device || old_file.node != new_file.node);
  if (two_files && Files().Exchange(from, to) == kDosOk) {
    if (!keep_old) Files().Remove(from);  // best effort: the next turn's temporary file overwrites it
    return kDosOk;
  }
  return Caught(Files().Rename(from, to, true), cause);
}

int SyncDirectoryOf(std::string_view dos_name, FailureCause& cause) {
  char path[kHostPathMax];
  if (!ResolveDosName(dos_name, path)) return kDosPathNotFound;
  char directory[kHostPathMax];
  DirectoryOf(path, directory);
  // What is missing here is a directory.
  int error = Caught(Files().SyncDirectory(directory), cause);
  return error == kDosFileNotFound ? kDosPathNotFound : error;
}

}  // namespace

int RenameOverDosFile(std::string_view from_name, std::string_view to_name) {
  FailureCause cause = FailureCause::kOther;
  const int error = RenameOverEntry(from_name, to_name, false, cause);
  return NoteFileFailure(error, cause, "Putting %s in the place of %s failed.", from_name, to_name);
}

int SwapIntoPlaceOfDosFile(std::string_view from_name, std::string_view to_name) {
  FailureCause cause = FailureCause::kOther;
  const int error = RenameOverEntry(from_name, to_name, true, cause);
  return NoteFileFailure(error, cause, "Putting %s in the place of %s failed.", from_name, to_name);
}

int SyncDosDirectory(std::string_view dos_name) {
  FailureCause cause = FailureCause::kOther;
  const int error = SyncDirectoryOf(dos_name, cause);
  return NoteFileFailure(error, cause, "Writing the directory of %s failed.", dos_name);
}

int RenameDosFile(std::string_view from_name, std::string_view to_name) {
  return NoteFileFailure(RenameEntry(from_name, to_name), "Renaming %s to %s failed.", from_name,
                         to_name);
}

int ReplaceDosFile(std::string_view from_name, std::string_view to_name) {
  FailureCause cause = FailureCause::kOther;
  const int error = ReplaceEntry(from_name, to_name, cause);
  return NoteFileFailure(error, cause, "Putting %s in the place of %s failed.", from_name, to_name);
}

bool DosFileReadWrite(std::string_view dos_name) {
  if (dos_name.empty()) return false;
  char path[kHostPathMax];
  if (!ResolveDosName(dos_name, path)) return false;
  // A file without any write permission bit is the read-only attribute: refused even where
  // the open would succeed (as root, which ignores permission bits).
  EntryInfo info = Files().Look(path, true);
  if (info.kind != EntryKind::kFile || !info.writable) return false;
  // Opened for reading: nothing is written, so a link to the file (a drop file a BBS links into
  // place) counts as the file, where an open for writing refuses every link.
  int handle;
  if (Files().Open(path, OpenMode::kRead, handle) != kDosOk) return false;
  Files().Close(handle);
  return true;
}

bool DosFileExists(std::string_view dos_name) {
  if (dos_name.empty()) return false;
  char path[kHostPathMax];
  if (!ResolveDosName(dos_name, path)) return false;
  EntryKind kind = Files().Look(path, true).kind;
  return kind != EntryKind::kMissing && kind != EntryKind::kDirectory;
}

bool DosFileOpenToOthers(std::string_view dos_name) {
  char path[kHostPathMax];
  if (dos_name.empty() || !ResolveDosName(dos_name, path)) return false;
  const EntryInfo info = Files().Look(path, true);
  return info.kind == EntryKind::kFile && info.open_to_others;
}

namespace {

// The last component of a host path, after its last slash.
const char* LastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

// Both exist and are one entry.
bool SameEntry(const char* path, const char* other) {
  EntryInfo info = Files().Look(path, true);
  EntryInfo other_info = Files().Look(other, true);
  return info.kind != EntryKind::kMissing && other_info.kind != EntryKind::kMissing &&
         info.device == other_info.device && info.node == other_info.node;
}

}  // namespace

namespace {

// The host path of a folder's DOS name into `out`; "" is the current directory.
bool ResolveFolder(std::string_view directory, char* out) {
  if (!ResolveDosName(directory, out)) return false;
  if (*out == '\0') std::strcpy(out, ".");
  return true;
}

}  // namespace

bool DosDirectoryWritable(std::string_view directory) {
  char folder[kHostPathMax];
  return ResolveFolder(directory, folder) && Files().MayWriteIn(folder);
}

bool SameDosEntryAsAny(std::string_view dos_name, std::span<const std::string_view> names) {
  return SameDosEntryAsAnyIn("", dos_name, names);
}

bool SameDosEntryAsAnyIn(std::string_view directory, std::string_view dos_name,
                         std::span<const std::string_view> names) {
  char folder[kHostPathMax];
  char path[kHostPathMax];
  if (!ResolveFolder(directory, folder) || !ResolveDosName(dos_name, path)) return false;
  const char* last = LastComponent(path);
  char parent[kHostPathMax];
  DirectoryOf(path, parent);
  if (*last != '\0' && !IsDotName(last) && SameEntry(parent, folder)) {
    for (std::string_view name : names) {
      if (SameIgnoringCase(name, last)) return true;
    }
  }
  // Otherwise only one file under two names is left: an entry of the folder that is one of the
  // names in some letter case and the very file the name leads to.
  struct Search {
    const char* path;
    const char* folder;
    std::span<const std::string_view> names;
    bool same = false;
  } search{path, folder, names};
  if (Files().Look(path, true).kind == EntryKind::kMissing) return false;
  Files().ListDirectory(
      folder,
      [](void* context, const char* entry) {
        Search& search = *static_cast<Search*>(context);
        if (search.same) return;
        for (std::string_view name : search.names) {
          if (!SameIgnoringCase(name, entry)) continue;
          // An entry of the current directory is looked at by its own name, as a folder's by
          // its path.
          char entry_path[kHostPathMax];
          if (std::strcmp(search.folder, ".") == 0) {
            std::snprintf(entry_path, sizeof entry_path, "%s", entry);
          } else if (std::snprintf(entry_path, sizeof entry_path, "%s/%s", search.folder, entry) >=
                     static_cast<int>(sizeof entry_path)) {
            continue;
          }
          if (SameEntry(search.path, entry_path)) {
            search.same = true;
            return;
          }
        }
      },
      &search);
  return search.same;
}

bool DosEntryIsIn(std::string_view directory, std::string_view dos_name) {
  char folder[kHostPathMax];
  char path[kHostPathMax];
  if (!ResolveFolder(directory, folder) || !ResolveDosName(dos_name, path)) return false;
  const char* last = LastComponent(path);
  if (*last == '\0' || IsDotName(last)) return false;
  char parent[kHostPathMax];
  DirectoryOf(path, parent);
  return SameEntry(parent, folder);
}

// ---------------------------------------------------------------------------------------------
// Numbers and letters

bool ParseNumber(std::string_view text, std::int32_t& number) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  text.remove_prefix(i);
  if (text.empty()) return false;
  if (text[0] == '$') {
    // Hex digits give the 32-bit pattern: "$FFFFFFFF" is -1, "$100000000" does not fit.
    if (text.size() == 1) return false;
    std::uint64_t value = 0;
    for (char ch : text.substr(1)) {
      int digit = HexDigit(ch);
      if (digit < 0) return false;
      value = value * 16 + static_cast<std::uint64_t>(digit);
      if (value > 0xFFFFFFFFu) return false;
    }
    number = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return true;
  }
  bool negative = text[0] == '-';
  if (text[0] == '-' || text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(ch - '0');
    if (value > limit) return false;
  }
  number = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value))
                    : static_cast<std::int32_t>(value);
  return true;
}

std::int32_t TextToNumber(std::string_view text) {
  std::int32_t number = 0;
  return ParseNumber(text, number) ? number : 0;
}

}  // namespace platform
