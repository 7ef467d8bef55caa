#include "door/session/drop_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "door/session/door_session.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_file.h"
#include "platform/line/caller_line.h"
#include "platform/local/display.h"
#include "platform/process/exit.h"
#include "platform/text/byte_codec.h"
#include "platform/text/upper_case.h"

namespace {

// ---- The files and their messages -------------------------------------------------------------

constexpr std::string_view kNotFoundPrefix = "\xFE ERROR: ";
constexpr std::string_view kNotFoundSuffix = kDropFileNotFound;
constexpr std::string_view kOpeningPrefix = "\xFE ERROR opening file:  ";
constexpr std::string_view kOpeningSuffix = "!";
constexpr std::string_view kReadingPrefix = "\xFE ERROR reading from file: ";
constexpr std::string_view kCouldNotReadPrefix = "\xFE ERROR: Could not read from file: ";

struct DropFile {
  std::string_view open_name;   // the spelling opened; the platform resolves letter case
  std::string_view shown_name;  // the spelling in messages
  std::string_view reading_prefix;
  std::string_view reading_suffix;
};

constexpr DropFile kDoorSys{"door.sys", "DOOR.SYS", kCouldNotReadPrefix, ""};
constexpr DropFile kDorinfo{"dorinfo1.def", "DORINFO1.DEF", kReadingPrefix, ""};
constexpr DropFile kCallinfo{"callinfo.bbs", "CALLINFO.BBS", kReadingPrefix, "!"};
constexpr DropFile kSfdoors{"sfdoors.dat", "SFDOORS.DAT", kReadingPrefix, "!"};
constexpr DropFile kPcboardSys{"pcboard.sys", "PCBOARD.SYS", kReadingPrefix, "!"};
constexpr DropFile kUsers{"users", "USERS", kReadingPrefix, "!"};
constexpr DropFile kChainTxt{"CHAIN.TXT", "CHAIN.TXT", kReadingPrefix, "!"};
constexpr DropFile kTribbs{"tribbs.sys", "TRIBBS.SYS", kReadingPrefix, "!"};
constexpr DropFile kDoor32{"door32.sys", "DOOR32.SYS", kReadingPrefix, "!"};

// DORINFOn.DEF is what a BBS writes on node n; nodes 2-9 are looked for when DORINFO1.DEF is
// missing and the command line names no node.
constexpr std::int16_t kFirstOtherDorinfoNode = 2;
constexpr std::int16_t kLastOtherDorinfoNode = 9;

// The port a DOOR32.SYS line is given on, and its speed when the BBS writes 0 (a socket has none):
// a caller on a line is remote whatever the speed says.
constexpr std::int16_t kDoor32Port = 1;
constexpr std::int32_t kDoor32SpeedUnknown = 115200;

// DOOR32.SYS comm types.
constexpr std::int32_t kCommSerial = 1;
constexpr std::int32_t kCommTelnet = 2;

std::int16_t command_line_node = 0;  // 0: the command line names no node

// What DOOR32.SYS says about the line, kept until the whole file has been read.
struct Door32Line {
  std::int32_t comm_type = 0;
  std::int32_t handle = -1;
};
Door32Line door32_line;

// A message is at most the prefix, a 255-character path, the name and the suffix.
class MessageText {
 public:
  void Add(std::string_view text) {
    for (char ch : text) {
      if (size_ < sizeof(bytes_)) bytes_[size_++] = ch;
    }
  }
  std::string_view view() const { return std::string_view(bytes_, size_); }

 private:
  char bytes_[400];
  std::size_t size_ = 0;
};

// Two BEL bytes, the text around PATH and the file name, CR LF; then the end of the program.
[[noreturn]] void EndWithMessage(std::string_view prefix, const DropFile& file,
                                 std::string_view suffix) {
  MessageText message;
  message.Add("\a\a");
  message.Add(prefix);
  message.Add(platform::UpperCase(Door().DropFilePath));
  message.Add(file.shown_name);
  message.Add(suffix);
  message.Add("\r\n");
  platform::WriteLocalMessage(message.view());
  platform::ProgramExit(0, platform::Ending::kStartupError);
}

[[noreturn]] void NotFound(const DropFile& file) {
  EndWithMessage(kNotFoundPrefix, file, kNotFoundSuffix);
}
[[noreturn]] void CannotOpen(const DropFile& file) {
  EndWithMessage(kOpeningPrefix, file, kOpeningSuffix);
}
[[noreturn]] void CannotRead(const DropFile& file) {
  EndWithMessage(file.reading_prefix, file, file.reading_suffix);
}

String PathOf(const DropFile& file) {
  String path = Door().DropFilePath;
  path.Append(file.open_name);
  return path;
}

// A number stored in a 16-bit field keeps its low 16 bits.
std::int16_t Low16(std::int32_t number) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(number));
}

// A number held within the 16-bit signed range instead of wrapped into it.
std::int16_t Clamped16(std::int32_t number) {
  if (number > INT16_MAX) return INT16_MAX;
  if (number < INT16_MIN) return INT16_MIN;
  return static_cast<std::int16_t>(number);
}

// ---- Text formats -----------------------------------------------------------------------------

enum class Conversion {
  kText,             // the line into `text`
  kNameAndAlias,     // the line into UserName and UserAlias
  kFirstName,        // the line into UserName
  kLastName,         // UserName := UserName + " " + the line; UserAlias := UserName
  kPortDigit,        // ComPort := the line's fourth character as a digit, else 0
  kNumber,           // a number into the 16-bit `number`
  kBaudRate,         // a number into BaudRate
  kBaudUnlessLocal,  // a number into BaudRate when ComPort is not 0; else 0 and the line skipped
  kSpeedCode,        // BaudRate from the speed code of the whole line
  kSecondsLeft,      // MinutesAllowed := (the whole seconds, held in 16 bits) / 60
  kClampedNumber,    // a number into the 16-bit `number`, held within its range
  kEmulation,        // AnsiEnabled := the DOOR32.SYS emulation is 1-4 (not 0, plain ASCII)
  kCommType,         // the DOOR32.SYS comm type, kept in door32_line
  kCommHandle,       // the DOOR32.SYS comm handle, kept in door32_line
  kFlagIs,           // `flag` := the line equals `match`
  kSetOnIf,          // `flag` switched on when the line equals `match`
  kSetOnUnless,      // `flag` switched on when the line differs from `match`
};

struct LineRule {
  int line;
  Conversion conversion;
  String DoorSession::*text = nullptr;
  std::int16_t DoorSession::*number = nullptr;
  bool DoorSession::*flag = nullptr;
  std::string_view match = {};
};

constexpr LineRule Text(int line, String DoorSession::*field) {
  return {line, Conversion::kText, field};
}
constexpr LineRule NameAndAlias(int line) { return {line, Conversion::kNameAndAlias}; }
constexpr LineRule FirstName(int line) { return {line, Conversion::kFirstName}; }
constexpr LineRule LastName(int line) { return {line, Conversion::kLastName}; }
constexpr LineRule PortDigit(int line) { return {line, Conversion::kPortDigit}; }
constexpr LineRule Number(int line, std::int16_t DoorSession::*field) {
  return {line, Conversion::kNumber, nullptr, field};
}
constexpr LineRule Baud(int line) { return {line, Conversion::kBaudRate}; }
constexpr LineRule BaudUnlessLocal(int line) { return {line, Conversion::kBaudUnlessLocal}; }
constexpr LineRule SpeedCode(int line) { return {line, Conversion::kSpeedCode}; }
constexpr LineRule SecondsLeft(int line) { return {line, Conversion::kSecondsLeft}; }
constexpr LineRule ClampedNumber(int line, std::int16_t DoorSession::*field) {
  return {line, Conversion::kClampedNumber, nullptr, field};
}
constexpr LineRule Emulation(int line) { return {line, Conversion::kEmulation}; }
constexpr LineRule CommType(int line) { return {line, Conversion::kCommType}; }
constexpr LineRule CommHandle(int line) { return {line, Conversion::kCommHandle}; }
constexpr LineRule FlagIs(int line, bool DoorSession::*field, std::string_view match) {
  return {line, Conversion::kFlagIs, nullptr, nullptr, field, match};
}
constexpr LineRule SetOnIf(int line, bool DoorSession::*field, std::string_view match) {
  return {line, Conversion::kSetOnIf, nullptr, nullptr, field, match};
}
constexpr LineRule SetOnUnless(int line, bool DoorSession::*field, std::string_view match) {
  return {line, Conversion::kSetOnUnless, nullptr, nullptr, field, match};
}

// Each table lists the lines a reader takes, in ascending order; every other line is skipped.
constexpr LineRule kDoorSysLines[] = {
    PortDigit(1),
    BaudUnlessLocal(2),
    Number(4, &DoorSession::NodeNumber),
    Text(10, &DoorSession::UserName),
    Text(11, &DoorSession::UserLocation),
    Text(12, &DoorSession::UserPhone),
    Number(15, &DoorSession::SecurityLevel),
    Number(19, &DoorSession::MinutesAllowed),
    FlagIs(20, &DoorSession::AnsiEnabled, "GR"),
    Text(36, &DoorSession::UserAlias),
    SetOnIf(38, &DoorSession::ErrorCorrecting, "Y"),
};

constexpr LineRule kDorinfoLines[] = {
    PortDigit(4),
    Baud(5),  // "19200 BAUD,N,8,1": the number ends at the blank, the rest of the line is skipped
    FirstName(7),
    LastName(8),
    Text(9, &DoorSession::UserLocation),
    FlagIs(10, &DoorSession::AnsiEnabled, "1"),
    Number(11, &DoorSession::SecurityLevel),
    Number(12, &DoorSession::MinutesAllowed),
};

constexpr LineRule kCallinfoLines[] = {
    NameAndAlias(1),
    SpeedCode(2),
    Text(3, &DoorSession::UserLocation),
    Number(4, &DoorSession::SecurityLevel),
    Number(5, &DoorSession::MinutesAllowed),
    FlagIs(6, &DoorSession::AnsiEnabled, "COLOR"),
    Text(17, &DoorSession::UserPhone),
    PortDigit(29),
    SetOnUnless(33, &DoorSession::ErrorCorrecting, "Normal Connection"),
    Number(35, &DoorSession::NodeNumber),
};

constexpr LineRule kSfdoorsLines[] = {
    NameAndAlias(2),
    Baud(5),
    Number(6, &DoorSession::ComPort),
    Number(7, &DoorSession::MinutesAllowed),
    FlagIs(10, &DoorSession::AnsiEnabled, "TRUE"),
    Number(11, &DoorSession::SecurityLevel),
    SetOnIf(21, &DoorSession::ErrorCorrecting, "TRUE"),
    Number(24, &DoorSession::NodeNumber),
};

constexpr LineRule kChainTxtLines[] = {
    Text(2, &DoorSession::UserAlias),
    Text(3, &DoorSession::UserName),
    Number(11, &DoorSession::SecurityLevel),
    FlagIs(14, &DoorSession::AnsiEnabled, "1"),
    SecondsLeft(16),
    Baud(20),
    Number(21, &DoorSession::ComPort),
};

constexpr LineRule kTribbsLines[] = {
    Text(2, &DoorSession::UserName),
    Number(4, &DoorSession::SecurityLevel),
    FlagIs(6, &DoorSession::AnsiEnabled, "Y"),
    Number(7, &DoorSession::MinutesAllowed),
    Number(11, &DoorSession::NodeNumber),
    Number(12, &DoorSession::ComPort),
    Baud(13),
    SetOnIf(16, &DoorSession::ErrorCorrecting, "Y"),
    Text(19, &DoorSession::UserAlias),
};

constexpr LineRule kDoor32Lines[] = {
    CommType(1),
    CommHandle(2),
    Baud(3),
    Text(6, &DoorSession::UserName),   // the real name
    Text(7, &DoorSession::UserAlias),
    Number(8, &DoorSession::SecurityLevel),
    // Minutes left; some BBSes write seconds here, or more than 16 bits hold.
    ClampedNumber(9, &DoorSession::MinutesAllowed),
    Emulation(10),
    Number(11, &DoorSession::NodeNumber),
};

// CALLINFO.BBS speed codes; any other code leaves BaudRate as it is.
struct SpeedCodeEntry {
  std::int32_t code;
  std::int32_t baud_rate;
};
constexpr SpeedCodeEntry kSpeedCodes[] = {
    {0, 2400}, {1, 300}, {2, 1200}, {3, 9600}, {4, 19200}, {5, 0}, {6, 38400},
};

// Reads lines and numbers until the first error; after it every text is empty and every
// number 0, and nothing more is read from the file.
class LineReader {
 public:
  static constexpr std::size_t kMaxNumberLength = 32;

  explicit LineReader(platform::TextFile& file) : file_(file) {}

  String Line() {
    String line;
    if (error_ == platform::kDosOk) {
      error_ = file_.ReadLine(line);
      if (error_ != platform::kDosOk) line.Clear();
    }
    return line;
  }

  // A number field is read from its own line. An empty line gives 0; it never takes the number
  // of the line after it, which would shift every later field by one line. With
  // `whole_of_fraction`, a decimal fraction after the number ("2820.00") is dropped.
  std::int32_t Number(bool whole_of_fraction = false) {
    String line = Line();
    if (failed()) return 0;
    std::string_view text = line.view();
    std::size_t start = 0;
    while (start < text.size() && static_cast<std::uint8_t>(text[start]) <= 32) ++start;
    std::size_t end = start;
    while (end < text.size() && static_cast<std::uint8_t>(text[end]) > 32) ++end;
    if (start == end) return 0;
    if (end - start > kMaxNumberLength) end = start;  // too long: no number
    std::string_view token = text.substr(start, end - start);
    if (whole_of_fraction) token = WholePart(token);
    std::int32_t number = 0;
    if (token.empty() || !platform::ParseNumber(token, number)) {
      error_ = platform::kDosInvalidNumber;
      return 0;
    }
    return number;
  }

  bool failed() const { return error_ != platform::kDosOk; }

 private:
  // The text before a decimal point followed only by digits; "" (no number) for any other text
  // with a point in it.
  static std::string_view WholePart(std::string_view token) {
    std::size_t point = token.find('.');
    if (point == std::string_view::npos) return token;
    for (char ch : token.substr(point + 1)) {
      if (ch < '0' || ch > '9') return {};
    }
    return token.substr(0, point);
  }

  platform::TextFile& file_;
  int error_ = platform::kDosOk;
};

std::int16_t PortDigitOf(const String& line) {
  if (line.size() < 4) return 0;  // no fourth character: no port
  char ch = line[3];
  return ch >= '0' && ch <= '9' ? static_cast<std::int16_t>(ch - '0') : 0;
}

void ApplyLine(const LineRule& rule, LineReader& reader, DoorSession& door) {
  switch (rule.conversion) {
    case Conversion::kText:
      door.*rule.text = reader.Line();
      break;
    case Conversion::kNameAndAlias:
      door.UserName = reader.Line();
      door.UserAlias = door.UserName;
      break;
    case Conversion::kFirstName:
      door.UserName = reader.Line();
      break;
    case Conversion::kLastName:
      door.UserName.Append(' ');
      door.UserName.Append(reader.Line());
      door.UserAlias = door.UserName;
      break;
    case Conversion::kPortDigit:
      door.ComPort = PortDigitOf(reader.Line());
      break;
    case Conversion::kNumber:
      door.*rule.number = Low16(reader.Number());
      break;
    case Conversion::kBaudRate:
      door.BaudRate = reader.Number();
      break;
    case Conversion::kBaudUnlessLocal:
      if (door.ComPort != 0) {
        door.BaudRate = reader.Number();
      } else {
        door.BaudRate = 0;
        reader.Line();
      }
      break;
    case Conversion::kSpeedCode: {
      std::int32_t code = platform::TextToNumber(reader.Line());
      for (const SpeedCodeEntry& entry : kSpeedCodes) {
        if (entry.code == code) door.BaudRate = entry.baud_rate;
      }
      break;
    }
    case Conversion::kSecondsLeft:
      door.MinutesAllowed = static_cast<std::int16_t>(Low16(reader.Number(true)) / 60);
      break;
    case Conversion::kClampedNumber:
      door.*rule.number = Clamped16(reader.Number());
      break;
    case Conversion::kEmulation: {
      std::int32_t emulation = reader.Number();
      door.AnsiEnabled = emulation >= 1 && emulation <= 4;  // ANSI, Avatar, RIP, Max Graphics
      break;
    }
    case Conversion::kCommType:
      door32_line.comm_type = reader.Number();
      break;
    case Conversion::kCommHandle:
      door32_line.handle = reader.Number();
      break;
    case Conversion::kFlagIs:
      door.*rule.flag = reader.Line() == rule.match;
      break;
    case Conversion::kSetOnIf:
      if (reader.Line() == rule.match) door.*rule.flag = true;
      break;
    case Conversion::kSetOnUnless:
      if (!(reader.Line() == rule.match)) door.*rule.flag = true;
      break;
  }
}

void ReadTextFormat(const DropFile& file, std::span<const LineRule> rules) {
  String name = PathOf(file);
  if (!FileExists(name)) NotFound(file);

  platform::TextFile text;
  if (text.OpenRead(name) != platform::kDosOk) CannotOpen(file);

  LineReader reader(text);
  DoorSession& door = Door();
  const LineRule* rule = rules.data();
  const LineRule* end = rules.data() + rules.size();
  for (int line = 1; rule != end; ++line) {
    if (rule->line == line) {
      ApplyLine(*rule++, reader, door);
    } else {
      reader.Line();
    }
  }
  text.Close();
  if (reader.failed()) CannotRead(file);
}

// ---- PCBOARD.SYS and USERS --------------------------------------------------------------------

constexpr std::size_t kPcboardRecordSize = 128;
constexpr std::size_t kUsersRecordSize = 400;
constexpr std::size_t kUsersRecordNumberOffset = 23;  // 16-bit, counted from 1

enum class ByteConversion {
  kText,          // trimmed text into `text`
  kNameAndAlias,  // trimmed text into UserName and UserAlias
  kSpeedText,     // trimmed text converted as one number into BaudRate, 0 when no number
  kFlagChar,      // `flag` := the byte equals `match`
  kWord,          // 16-bit signed little-endian into `number`
  kByte,          // the byte's value into `number`
  kPortChar,      // ComPort := the byte's value minus the code of '0'
};

struct ByteRule {
  std::size_t offset;
  std::size_t width;
  ByteConversion conversion;
  String DoorSession::*text = nullptr;
  std::int16_t DoorSession::*number = nullptr;
  bool DoorSession::*flag = nullptr;
  char match = 0;
};

constexpr ByteRule FixedText(std::size_t offset, std::size_t width, String DoorSession::*field) {
  return {offset, width, ByteConversion::kText, field};
}
constexpr ByteRule FixedNameAndAlias(std::size_t offset, std::size_t width) {
  return {offset, width, ByteConversion::kNameAndAlias};
}
constexpr ByteRule SpeedText(std::size_t offset, std::size_t width) {
  return {offset, width, ByteConversion::kSpeedText};
}
constexpr ByteRule FlagChar(std::size_t offset, bool DoorSession::*field, char match) {
  return {offset, 1, ByteConversion::kFlagChar, nullptr, nullptr, field, match};
}
constexpr ByteRule Word(std::size_t offset, std::int16_t DoorSession::*field) {
  return {offset, 2, ByteConversion::kWord, nullptr, field};
}
constexpr ByteRule Byte(std::size_t offset, std::int16_t DoorSession::*field) {
  return {offset, 1, ByteConversion::kByte, nullptr, field};
}
constexpr ByteRule PortChar(std::size_t offset) { return {offset, 1, ByteConversion::kPortChar}; }

constexpr ByteRule kPcboardFields[] = {
    FlagChar(10, &DoorSession::ErrorCorrecting, '1'),  // 2nd character of the field at 9
    FlagChar(11, &DoorSession::AnsiEnabled, 'Y'),
    SpeedText(18, 5),
    FixedNameAndAlias(84, 25),
    Word(109, &DoorSession::MinutesAllowed),
    Byte(111, &DoorSession::NodeNumber),
    PortChar(125),
};

constexpr ByteRule kUsersFields[] = {
    FixedText(25, 24, &DoorSession::UserLocation),
    FixedText(61, 13, &DoorSession::UserPhone),
    Byte(107, &DoorSession::SecurityLevel),
};

String TrimmedText(const std::uint8_t* record, const ByteRule& rule) {
  String text(std::string_view(reinterpret_cast<const char*>(record + rule.offset), rule.width));
  TrimBlanks(text);
  return text;
}

// Some BBSes pad the name with NUL bytes instead of blanks: those at the end go like blanks.
String TrimmedName(const std::uint8_t* record, const ByteRule& rule) {
  std::string_view field(reinterpret_cast<const char*>(record + rule.offset), rule.width);
  std::size_t last = field.find_last_not_of(std::string_view(" \0", 2));
  String text(field.substr(0, last == std::string_view::npos ? 0 : last + 1));
  TrimBlanks(text);
  return text;
}

void ApplyBytes(std::span<const ByteRule> rules, const std::uint8_t* record, DoorSession& door) {
  for (const ByteRule& rule : rules) {
    std::uint8_t byte = record[rule.offset];
    switch (rule.conversion) {
      case ByteConversion::kText:
        door.*rule.text = TrimmedText(record, rule);
        break;
      case ByteConversion::kNameAndAlias:
        door.UserName = TrimmedName(record, rule);
        door.UserAlias = door.UserName;
        break;
      case ByteConversion::kSpeedText:
        door.BaudRate = platform::TextToNumber(TrimmedText(record, rule));
        break;
      case ByteConversion::kFlagChar:
        door.*rule.flag = byte == static_cast<std::uint8_t>(rule.match);
        break;
      case ByteConversion::kWord:
        door.*rule.number = static_cast<std::int16_t>(GetU16(record + rule.offset));
        break;
      case ByteConversion::kByte:
        door.*rule.number = byte;
        break;
      case ByteConversion::kPortChar:
        door.ComPort = static_cast<std::int16_t>(byte - '0');
        break;
    }
  }
}

int OpenRecordFile(platform::RecordFile& record_file, const String& name, std::size_t record_size) {
  return record_file.Open(name, record_size, platform::RecordFile::Mode::kReadWrite);
}

}  // namespace

void ReadDoorSys() { ReadTextFormat(kDoorSys, kDoorSysLines); }
void ReadCallinfo() { ReadTextFormat(kCallinfo, kCallinfoLines); }
void ReadSfdoors() { ReadTextFormat(kSfdoors, kSfdoorsLines); }
void ReadChainTxt() { ReadTextFormat(kChainTxt, kChainTxtLines); }
void ReadTribbs() { ReadTextFormat(kTribbs, kTribbsLines); }

namespace {

// The node whose DORINFOn.DEF stands in for a missing DORINFO1.DEF: the command line's, else
// the one node of 2-9 whose file is there; 0 when there is none or more than one.
std::int16_t DorinfoNode() {
  if (command_line_node != 0) return command_line_node;
  std::int16_t found = 0;
  for (std::int16_t node = kFirstOtherDorinfoNode; node <= kLastOtherDorinfoNode; ++node) {
    char name[16];
    std::snprintf(name, sizeof name, "dorinfo%d.def", node);
    String path = Door().DropFilePath;
    path.Append(name);
    if (!FileExists(path)) continue;
    if (found != 0) return 0;
    found = node;
  }
  return found;
}

}  // namespace

void ReadDorinfo() {
  std::int16_t node = FileExists(PathOf(kDorinfo)) ? 0 : DorinfoNode();
  if (node <= 1) {  // DORINFO1.DEF, or its "not found" message
    ReadTextFormat(kDorinfo, kDorinfoLines);
    return;
  }
  char open_name[24];
  char shown_name[24];
  std::snprintf(open_name, sizeof open_name, "dorinfo%d.def", node);
  std::snprintf(shown_name, sizeof shown_name, "DORINFO%d.DEF", node);
  const DropFile file{open_name, shown_name, kReadingPrefix, ""};
  ReadTextFormat(file, kDorinfoLines);
  Door().NodeNumber = node;
}

void SetDorinfoNode(std::int16_t node) { command_line_node = node < 1 ? 0 : node; }

void ReadDoor32() {
  door32_line = {};
  ReadTextFormat(kDoor32, kDoor32Lines);
  DoorSession& door = Door();
  bool on_a_line = (door32_line.comm_type == kCommSerial || door32_line.comm_type == kCommTelnet) &&
                   door32_line.handle >= 0;
  if (!on_a_line) {  // local, or no line given
    door.ComPort = 0;
    door.BaudRate = 0;
    platform::UseInheritedLine(kDoor32Port, -1);
    return;
  }
  door.ComPort = kDoor32Port;
  if (door.BaudRate <= 0) door.BaudRate = kDoor32SpeedUnknown;
  platform::UseInheritedLine(kDoor32Port, door32_line.handle, door32_line.comm_type == kCommTelnet);
}

void ReadPcboard() {
  String pcboard_name = PathOf(kPcboardSys);
  String users_name = PathOf(kUsers);
  if (!FileExists(pcboard_name)) NotFound(kPcboardSys);
  if (!FileExists(users_name)) NotFound(kUsers);

  std::uint8_t pcboard[kPcboardRecordSize];
  {
    platform::RecordFile file;
    if (OpenRecordFile(file, pcboard_name, kPcboardRecordSize) != platform::kDosOk) {
      CannotOpen(kPcboardSys);
    }
    int error = file.Read(pcboard);
    file.Close();
    if (error != platform::kDosOk) CannotRead(kPcboardSys);
  }

  std::uint8_t user[kUsersRecordSize];
  {
    platform::RecordFile file;
    if (OpenRecordFile(file, users_name, kUsersRecordSize) != platform::kDosOk) {
      CannotOpen(kUsers);
    }
    // Record 0 would lie before the start of the file: a failed position.
    std::int32_t index = std::int32_t{GetU16(pcboard + kUsersRecordNumberOffset)} - 1;
    int error = index < 0 ? platform::kDosReadPastEnd : file.Seek(index);
    if (error == platform::kDosOk) error = file.Read(user);
    file.Close();
    if (error != platform::kDosOk) CannotRead(kUsers);
  }

  DoorSession& door = Door();
  ApplyBytes(kPcboardFields, pcboard, door);
  ApplyBytes(kUsersFields, user, door);
}

bool FileExists(std::string_view file_name) {
  return !file_name.empty() && platform::DosFileReadWrite(file_name);
}

void TrimBlanks(String& text) {
  std::string_view view = text.view();
  std::size_t first = view.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    text.Clear();
    return;
  }
  std::size_t last = view.find_last_not_of(' ');
  String trimmed(view.substr(first, last - first + 1));  // a copy: the source is text itself
  text = trimmed;
}
