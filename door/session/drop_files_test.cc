/*
 * Runs the drop-file readers against real files in a temporary directory and compares what they
 * leave in the session. A text format is described once as a table of lines plus the fields
 * expected from it; LinesOf turns that into file content, with single lines swapped per case,
 * while the two PCBoard records are built byte by byte. Run calls a reader and catches the end of
 * the program, and Read and Failure on top of it state which of the two outcomes is right. The
 * session and the DORINFO node are global state, so cases reset them before or after use.
 */
#include "door/session/drop_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "platform/files/dos_error.h"
#include "platform/line/caller_line.h"
#include "platform/local/screen.h"
#include "tests/support/door_fixture.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

// Expected fields are written with designated initializers that leave the start values in place;
// GCC 12 warns about every member left out even though each has its default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

namespace fs = std::filesystem;

using Reader = void (*)();

// The caller's fields a reader fills, with the session's start values as defaults.
struct Fields {
  // The defaults must equal those of a new DoorSession: PcboardReadFailures compares an untouched
  // session with Fields{}, and the tables leave out each field that its reader does not set.
  std::string UserName;
  std::string UserAlias;
  std::string UserLocation;
  std::string UserPhone;
  std::int32_t BaudRate = 0;
  std::int16_t ComPort = 0;
  // DORINFO1.DEF and CHAIN.TXT are expected to leave this start value 1. For a format that does
  // carry a node, an empty file gives 0, which has to be written out in the expected fields.
  std::int16_t NodeNumber = 1;
  std::int16_t SecurityLevel = 0;
  // The start value 60 differs from the 0 a reader gives for a missing line, so a table that
  // expects 0 minutes must say so.
  std::int16_t MinutesAllowed = 60;
  bool AnsiEnabled = true;
  bool ErrorCorrecting = false;

  // Compares the members one by one, so a field added here takes part at once. PrintTo and
  // SessionFields have to be extended by hand.
  bool operator==(const Fields&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Fields.
// Without it a failed comparison would print raw bytes instead of named values. The two flags
// print as 0 or 1.
void PrintTo(const Fields& f, std::ostream* os) {
  *os << "{name '" << f.UserName << "' alias '" << f.UserAlias << "' location '"
      << f.UserLocation << "' phone '" << f.UserPhone << "' baud " << f.BaudRate << " port "
      << f.ComPort << " node " << f.NodeNumber << " security " << f.SecurityLevel << " minutes "
      << f.MinutesAllowed << " ansi " << f.AnsiEnabled << " ec " << f.ErrorCorrecting << "}";
}

// Takes a snapshot of the session: the texts are copied into std::string, so a later Reset does
// not change a result already taken.
Fields SessionFields() {
  const DoorSession& d = Door();
  // The values are matched to Fields by position. Several neighbours have the same type, so two of
  // them swapped, such as ComPort and NodeNumber, would still compile.
  return {std::string(d.UserName.view()),
          std::string(d.UserAlias.view()),
          std::string(d.UserLocation.view()),
          std::string(d.UserPhone.view()),
          d.BaudRate,
          d.ComPort,
          d.NodeNumber,
          d.SecurityLevel,
          d.MinutesAllowed,
          d.AnsiEnabled,
          d.ErrorCorrecting};
}

// A text drop file as a BBS writes it: the lines a reader takes, "-" on every other line up to
// `line_count`, and the fields the reader makes of it.
struct TextFormat {
  Reader reader;
  // The name the file is written under. It need not have the capitals the reader uses: chain.txt
  // is written in small letters and still has to be found.
  const char* file;
  // Must be at least the highest line number in `lines` and in the changes a case makes, since
  // LinesOf uses those numbers as indexes without a check.
  int line_count;
  // Keys are line numbers counted from 1, as in descriptions of the format, not vector indexes.
  std::map<int, std::string> lines;
  Fields fields;
};

const TextFormat kDoorSys{ReadDoorSys,
                          "DOOR.SYS",
                          52,
                          {{1, "COM2:"},
                           {2, "38400"},
                           {3, "8"},
                           {4, "3"},
                           {10, "John Doe"},
                           {11, "Springfield, IL"},
                           {12, "217 555-0100"},
                           {15, "110"},
                           {18, "5400"},
                           {19, "90"},
                           {20, "GR"},
                           {36, "Johnny"},
                           {38, "Y"}},
                          {.UserName = "John Doe",
                           .UserAlias = "Johnny",
                           .UserLocation = "Springfield, IL",
                           .UserPhone = "217 555-0100",
                           .BaudRate = 38400,
                           .ComPort = 2,
                           .NodeNumber = 3,
                           .SecurityLevel = 110,
                           .MinutesAllowed = 90,
                           .AnsiEnabled = true,
                           .ErrorCorrecting = true}};

const TextFormat kDorinfo{ReadDorinfo,
                          "DORINFO1.DEF",
                          13,
                          {{1, "Night Owl BBS"},
                           {2, "SYSOP"},
                           {4, "COM1"},
                           {5, "19200 BAUD,N,8,1"},
                           {6, "0"},
                           {7, "JANE"},
                           {8, "ROE"},
                           {9, "Dayton, OH"},
                           {10, "1"},
                           {11, "40"},
                           {12, "75"}},
                          {.UserName = "JANE ROE",
                           .UserAlias = "JANE ROE",
                           .UserLocation = "Dayton, OH",
                           .BaudRate = 19200,
                           .ComPort = 1,
                           .SecurityLevel = 40,
                           .MinutesAllowed = 75,
                           .AnsiEnabled = true}};

const TextFormat kCallinfo{ReadCallinfo,
                           "CALLINFO.BBS",
                           40,
                           {{1, "Amy Pond"},
                            {2, "3"},
                            {3, "Leadworth"},
                            {4, "20"},
                            {5, "45"},
                            {6, "MONO"},
                            {17, "555-0199"},
                            {29, "COM3"},
                            {33, "MNP/V.42bis"},
                            {35, "2"}},
                           {.UserName = "Amy Pond",
                            .UserAlias = "Amy Pond",
                            .UserLocation = "Leadworth",
                            .UserPhone = "555-0199",
                            .BaudRate = 9600,
                            .ComPort = 3,
                            .NodeNumber = 2,
                            .SecurityLevel = 20,
                            .MinutesAllowed = 45,
                            .AnsiEnabled = false,
                            .ErrorCorrecting = true}};

const TextFormat kSfdoors{ReadSfdoors,
                          "SFDOORS.DAT",
                          26,
                          {{1, "7"},
                           {2, "RORY WILLIAMS"},
                           {3, "RORY"},
                           {5, "57600"},
                           {6, "4"},
                           {7, "30"},
                           {10, "TRUE"},
                           {11, "255"},
                           {21, "TRUE"},
                           {24, "5"}},
                          {.UserName = "RORY WILLIAMS",
                           .UserAlias = "RORY WILLIAMS",
                           .BaudRate = 57600,
                           .ComPort = 4,
                           .NodeNumber = 5,
                           .SecurityLevel = 255,
                           .MinutesAllowed = 30,
                           .AnsiEnabled = true,
                           .ErrorCorrecting = true}};

const TextFormat kChainTxt{ReadChainTxt,
                           "chain.txt",
                           31,
                           {{1, "12"},
                            {2, "Doc"},
                            {3, "Emmett Brown"},
                            {11, "200"},
                            {14, "1"},
                            {16, "1800"},
                            {20, "14400"},
                            {21, "1"}},
                           {.UserName = "Emmett Brown",
                            .UserAlias = "Doc",
                            .BaudRate = 14400,
                            .ComPort = 1,
                            .SecurityLevel = 200,
                            .MinutesAllowed = 30,
                            .AnsiEnabled = true}};

const TextFormat kTribbs{ReadTribbs,
                         "TRIBBS.SYS",
                         20,
                         {{1, "42"},
                          {2, "Clara Oswald"},
                          {4, "50"},
                          {6, "N"},
                          {7, "25"},
                          {11, "6"},
                          {12, "2"},
                          {13, "2400"},
                          {16, "Y"},
                          {19, "Impossible Girl"}},
                         {.UserName = "Clara Oswald",
                          .UserAlias = "Impossible Girl",
                          .BaudRate = 2400,
                          .ComPort = 2,
                          .NodeNumber = 6,
                          .SecurityLevel = 50,
                          .MinutesAllowed = 25,
                          .AnsiEnabled = false,
                          .ErrorCorrecting = true}};

// A telnet caller on the BBS's socket, descriptor 5.
const TextFormat kDoor32{ReadDoor32,
                         "DOOR32.SYS",
                         11,
                         {{1, "2"},
                          {2, "5"},
                          {3, "38400"},
                          {4, "Night Owl BBS 1.0"},
                          {5, "17"},
                          {6, "Donna Noble"},
                          {7, "Temp"},
                          {8, "30"},
                          {9, "55"},
                          {10, "1"},
                          {11, "4"}},
                         {.UserName = "Donna Noble",
                          .UserAlias = "Temp",
                          .BaudRate = 38400,
                          .ComPort = 1,
                          .NodeNumber = 4,
                          .SecurityLevel = 30,
                          .MinutesAllowed = 55,
                          .AnsiEnabled = true}};

// The formats that EachTextFormatFillsItsFields runs through; a new text format is covered there
// only once it is listed. PCBOARD.SYS has no entry because it is a binary record without lines.
const TextFormat* const kTextFormats[] = {&kDoorSys,  &kDorinfo, &kCallinfo, &kSfdoors,
                                          &kChainTxt, &kTribbs,  &kDoor32};

// Builds the file content in three layers: filler, the format's own lines, then the changes of a
// case. The result has exactly line_count entries. Line numbers must lie between 1 and line_count;
// for example 19 goes to index 18.
std::vector<std::string> LinesOf(const TextFormat& format,
                                 const std::map<int, std::string>& changed = {}) {
  // None of the expected texts is "-", so a reader that takes a text from the wrong line gives a
  // visible difference instead of an empty field.
  std::vector<std::string> lines(static_cast<std::size_t>(format.line_count), "-");
  for (const auto& [number, text] : format.lines) lines[static_cast<std::size_t>(number - 1)] = text;
  for (const auto& [number, text] : changed) lines[static_cast<std::size_t>(number - 1)] = text;
  return lines;
}

// PCBOARD.SYS and USERS, built from their offsets.
void Put(std::string& record, std::size_t offset, const std::string& text) {
  // Overwrites text.size() bytes and adds no terminator. The text must fit between the offset and
  // the end of the record, otherwise the string grows and the record no longer has its fixed size.
  // Put(r, 9, "-0N") sets bytes 9, 10 and 11.
  record.replace(offset, text.size(), text);
}
// Writes the low byte first, as the DOS files hold their words: 45 becomes 2D 00, and 0xFFF6
// becomes F6 FF, which a reader taking a signed word sees as -10.
void PutWord(std::string& record, std::size_t offset, std::uint16_t value) {
  record[offset] = static_cast<char>(value & 0xFF);
  record[offset + 1] = static_cast<char>(value >> 8);
}

// One full PCBOARD.SYS of 128 bytes. It starts as blanks, so a text shorter than its field is
// already padded; the numeric bytes must each be set, since a blank left in one would count as 32.
std::string PcboardRecord() {
  std::string record(128, ' ');
  // The character at offset 10 decides error correction: the "-0N" of PcboardConversions turns it
  // off, together with the ANSI flag at offset 11.
  Put(record, 9, "-1");
  Put(record, 11, "Y");
  // Five characters that reach exactly up to the record number at offset 23; the fifth is the
  // padding of a four-digit speed.
  Put(record, 18, "2400 ");
  // Number of the caller's record in USERS, counted from 1, so 2 means the 400 bytes that start at
  // offset 400.
  PutWord(record, 23, 2);
  // The field holds 25 characters, offsets 84 to 108, and ends right before the minutes word at
  // 109. The padding must not become part of the user name.
  Put(record, 84, "JOHN Q DOE");
  PutWord(record, 109, 45);
  // The node is the byte value 3 itself, whereas the port at offset 125 is the character "1", from
  // which the reader takes away the character "0".
  record[111] = 3;
  Put(record, 125, "1");
  return record;
}

// One user record of 400 bytes. The fixed size matters, because the reader reaches a record by its
// number: record n starts at (n - 1) * 400.
std::string UsersRecord(const std::string& location, const std::string& phone,
                        std::uint8_t security) {
  std::string record(400, ' ');
  // Differs on purpose from the name in PCBOARD.SYS. No test expects it, so a reader that took the
  // user name from USERS would fail.
  Put(record, 0, "SOME NAME");
  Put(record, 25, location);
  Put(record, 61, phone);
  // Held as one unsigned byte. Where char is signed, 250 is stored as -6 here, and the reader has
  // to bring it back to 250.
  record[107] = static_cast<char>(security);
  return record;
}

// Three users; PcboardRecord names the second.
std::string UsersFile() {
  // 1200 bytes in all. The neighbours of the second record hold texts that say they are wrong, so
  // an offset that is one record off shows in the location.
  return UsersRecord("WRONG RECORD ONE", "111-111-1111", 11) +
         UsersRecord("SPRINGFIELD, IL", "217-555-0100", 120) +
         UsersRecord("WRONG RECORD THREE", "333-333-3333", 33);
}

// Location, phone and security come from the second USERS record, the rest from PCBOARD.SYS. The
// port is the character "1" less the character "0", which is 1.
const Fields kPcboardFields{.UserName = "JOHN Q DOE",
                            .UserAlias = "JOHN Q DOE",
                            .UserLocation = "SPRINGFIELD, IL",
                            .UserPhone = "217-555-0100",
                            .BaudRate = 2400,
                            .ComPort = 1,
                            .NodeNumber = 3,
                            .SecurityLevel = 120,
                            .MinutesAllowed = 45,
                            .AnsiEnabled = true,
                            .ErrorCorrecting = true};

// What one run of a reader did. When the reader returns normally, exit_code stays -1, so it cannot
// be taken for the exit code 0 that the readers end with.
struct Outcome {
  bool ended = false;
  int exit_code = -1;
  std::vector<std::string> messages;
};

// Each test runs in a fresh current directory (with a fresh session and local screen); the drop
// files lie in its subdirectory bbs/node1, which DropFilePath names the DOS way, in small letters.
// Messages are collected byte for byte instead of going to the local screen.
class DropFileTest : public testing_support::DoorTest {
 protected:
  // The base class goes first, because it sets up the fresh current directory in which the
  // relative paths are created. The parent directory bbs has to exist before node1 in it.
  void SetUp() override {
    DoorTest::SetUp();
    testing_support::MakeHostDirectory("bbs");
    testing_support::MakeHostDirectory("bbs/node1");
    Reset();
  }

  // Gives the next case a new session. The path must be set again because the assignment clears it
  // too. Files on disk, the node of SetDorinfoNode and the inherited line are not touched; tests
  // that change those put them right themselves.
  static void Reset() {
    Door() = DoorSession{};
    Door().DropFilePath.Assign("bbs\\node1\\");
  }

  // The host's spelling of the directory that Reset gives to the reader as "bbs\\node1\\". The two
  // must name the same place, so change them together.
  static std::string DropPath(const std::string& name) { return "bbs/node1/" + name; }

  static void WriteBytes(const std::string& name, const std::string& bytes) {
    testing_support::WriteHostFile(DropPath(name), bytes);
  }

  // Ends each line, the last one included. An empty vector therefore gives a file of 0 bytes,
  // which is present and not missing.
  static void WriteLines(const std::string& name, const std::vector<std::string>& lines,
                         const std::string& line_end = "\r\n") {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + line_end;
    WriteBytes(name, bytes);
  }

  // Writes both files, since ReadPcboard needs USERS as well; the defaults form a matching pair in
  // which record 2 is the caller.
  static void WritePcboard(const std::string& pcboard = PcboardRecord(),
                           const std::string& users = UsersFile()) {
    WriteBytes("PCBOARD.SYS", pcboard);
    WriteBytes("USERS", users);
  }

  // Calls the reader and turns the end of the program, which the test support throws as
  // ProgramEnded, into data. Read and Failure are built on this.
  Outcome Run(Reader reader) {
    // Loops run many readers within one test, so messages of an earlier run must go, or Failure
    // would count more than one.
    messages_.messages.clear();
    Outcome outcome;
    try {
      // Only ProgramEnded is caught; another exception leaves Run and fails the test.
      reader();
    } catch (const testing_support::ProgramEnded& end) {
      outcome.ended = true;
      outcome.exit_code = end.code;
    }
    // Stands after the catch so that the messages are taken both when the reader returned and when
    // it ended the program.
    outcome.messages = messages_.messages;
    return outcome;
  }

  // Runs a reader that must return and gives the fields it left.
  Fields Read(Reader reader) {
    Outcome outcome = Run(reader);
    // EXPECT and not ASSERT, because the fatal form returns without a value and so cannot be used
    // in a function that gives one back.
    EXPECT_FALSE(outcome.ended);
    // The streamed part is evaluated only when the check fails, so front() is called only when
    // there is a message.
    EXPECT_TRUE(outcome.messages.empty()) << outcome.messages.front();
    return SessionFields();
  }

  // Runs a reader that must end the program with exit code 0 and gives its one message.
  std::string Failure(Reader reader) {
    Outcome outcome = Run(reader);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.messages.size(), 1u);
    // The size check above does not stop the function, so an empty list must be handled here
    // before front().
    return outcome.messages.empty() ? std::string() : outcome.messages.front();
  }

 private:
  testing_support::FakeMessages messages_;
};

// ---- One file per format, with CR LF and with LF alone ----------------------------------------

class DropFileFormatTest : public DropFileTest,
                           public ::testing::WithParamInterface<const char*> {};

// Runs each test of the suite once per line end. The names are needed because a GoogleTest suffix
// may hold only letters, digits and underscores, which the line ends do not.
INSTANTIATE_TEST_SUITE_P(LineEnds, DropFileFormatTest, ::testing::Values("\r\n", "\n"),
                         [](const auto& info) {
                           // Converts to std::string first; comparing the const char* values would
                           // compare addresses and not the text.
                           return std::string(info.param) == "\n" ? "Lf" : "CrLf";
                         });

// Checks the whole chain for each text format, from the file name to the last field, with the line
// end as the parameter. The reader must not leave a CR in a text field, nor need one to find the
// end of a line.
TEST_P(DropFileFormatTest, EachTextFormatFillsItsFields) {
  for (const TextFormat* format : kTextFormats) {
    SCOPED_TRACE(format->file);
    // Without a new session a field that this reader skips would still hold the value from the
    // format before it.
    Reset();
    // Start values a reader must replace, so that a field left alone shows.
    Door().AnsiEnabled = !format->fields.AnsiEnabled;
    WriteLines(format->file, LinesOf(*format), GetParam());
    EXPECT_EQ(Read(format->reader), format->fields);
  }
}

// Kept apart from the parameterized test because these two files have fixed offsets and no line
// ends.
TEST_F(DropFileTest, PcboardAndUsersRecordsFillTheirFields) {
  WritePcboard();
  EXPECT_EQ(Read(ReadPcboard), kPcboardFields);
}

// ---- Conversions of single lines --------------------------------------------------------------

struct LineCase {
  const char* label;
  const TextFormat* format;
  // Replaces single lines of the format; an empty text makes the line empty but leaves it in
  // place, so the lines after it do not move up.
  std::map<int, std::string> changed_lines;
  // Works on a copy of the format's fields, so a case names only what differs. An empty function
  // means that the change must have no effect.
  void (*expect)(Fields&);                  // the change from the format's fields
  // Needed where the result could not be told from the start value. CALLINFO code 7 has to leave
  // the speed alone, which only a start value such as 1234 can show.
  void (*start)(DoorSession&) = nullptr;    // the session before the reader, when not fresh
};

// Each case changes a line or two of a good file and states the effect. Most of them fix an exact
// rule: flags are compared by case and without trimming, so "GR " is not "GR", and a number may be
// followed by a blank and more text, so "90 minutes left" is 90.
TEST_F(DropFileTest, LineConversions) {
  // Numbers for 16-bit fields wrap: 70000 - 65536 = 4464 and 65535 becomes -1. In CHAIN.TXT the
  // wrap comes before the division, so 70000 seconds give 4464 / 60 = 74 minutes and not 1166. The
  // division drops the fraction toward zero: -90 / 60 is -1 and -30 / 60 is 0.
  const LineCase cases[] = {
      // DOOR.SYS: port digit, and no speed for port 0 whatever line 2 says.
      {"COM0: is local", &kDoorSys, {{1, "COM0:"}, {2, "9600"}},
       [](Fields& f) { f.ComPort = 0, f.BaudRate = 0; }},
      {"COM0: skips a line 2 that is no number", &kDoorSys, {{1, "COM0:"}, {2, "LOCAL"}},
       [](Fields& f) { f.ComPort = 0, f.BaudRate = 0; }},
      {"COM2: at 9600", &kDoorSys, {{1, "COM2:"}, {2, "9600"}},
       [](Fields& f) { f.ComPort = 2, f.BaudRate = 9600; }},
      {"COM4 without colon", &kDoorSys, {{1, "COM4"}}, [](Fields& f) { f.ComPort = 4; }},
      {"COM10: takes the fourth character", &kDoorSys, {{1, "COM10:"}},
       [](Fields& f) { f.ComPort = 1; }},
      {"letter as port", &kDoorSys, {{1, "COMX:"}},
       [](Fields& f) { f.ComPort = 0, f.BaudRate = 0; }},
      {"line 1 shorter than four characters", &kDoorSys, {{1, "COM"}},
       [](Fields& f) { f.ComPort = 0, f.BaudRate = 0; }},
      {"speed beyond 16 bits", &kDoorSys, {{2, "115200"}}, [](Fields& f) { f.BaudRate = 115200; }},
      {"16-bit fields keep the low 16 bits", &kDoorSys, {{4, "65535"}, {15, "70000"}},
       [](Fields& f) { f.NodeNumber = -1, f.SecurityLevel = 4464; }},
      {"negative minutes", &kDoorSys, {{19, "-5"}}, [](Fields& f) { f.MinutesAllowed = -5; }},
      {"empty number line is 0 and shifts nothing", &kDoorSys, {{15, ""}},
       [](Fields& f) { f.SecurityLevel = 0; }},
      {"blank number lines before the minutes", &kDoorSys, {{4, "  "}, {15, "\t"}},
       [](Fields& f) { f.NodeNumber = 0, f.SecurityLevel = 0; }},
      {"number with text after it", &kDoorSys, {{19, "90 minutes left"}}, [](Fields&) {}},
      {"gr in small letters", &kDoorSys, {{20, "gr"}}, [](Fields& f) { f.AnsiEnabled = false; }},
      {"GR with a trailing blank", &kDoorSys, {{20, "GR "}},
       [](Fields& f) { f.AnsiEnabled = false; }},
      {"NG", &kDoorSys, {{20, "NG"}}, [](Fields& f) { f.AnsiEnabled = false; }},
      {"y is not Y", &kDoorSys, {{38, "y"}}, [](Fields& f) { f.ErrorCorrecting = false; }},
      {"error correction is only ever set on", &kDoorSys, {{38, "N"}}, [](Fields&) {},
       [](DoorSession& d) { d.ErrorCorrecting = true; }},

      // DORINFO1.DEF: the name is first name, one blank, last name.
      {"empty first name", &kDorinfo, {{7, ""}},
       [](Fields& f) { f.UserName = f.UserAlias = " ROE"; }},
      {"empty last name", &kDorinfo, {{8, ""}},
       [](Fields& f) { f.UserName = f.UserAlias = "JANE "; }},
      {"both names empty", &kDorinfo, {{7, ""}, {8, ""}},
       [](Fields& f) { f.UserName = f.UserAlias = " "; }},
      {"ANSI off", &kDorinfo, {{10, "0"}}, [](Fields& f) { f.AnsiEnabled = false; }},
      {"local speed", &kDorinfo, {{4, "COM0"}, {5, "0 BAUD,N,8,1"}},
       [](Fields& f) { f.ComPort = 0, f.BaudRate = 0; }},
      {"short port line", &kDorinfo, {{4, "CO"}}, [](Fields& f) { f.ComPort = 0; }},

      // CALLINFO.BBS: speed codes.
      {"code 0", &kCallinfo, {{2, "0"}}, [](Fields& f) { f.BaudRate = 2400; }},
      {"code 1", &kCallinfo, {{2, "1"}}, [](Fields& f) { f.BaudRate = 300; }},
      {"code 2", &kCallinfo, {{2, "2"}}, [](Fields& f) { f.BaudRate = 1200; }},
      {"code 4", &kCallinfo, {{2, "4"}}, [](Fields& f) { f.BaudRate = 19200; }},
      {"code 5 is local", &kCallinfo, {{2, "5"}}, [](Fields& f) { f.BaudRate = 0; },
       [](DoorSession& d) { d.BaudRate = 1234; }},
      {"empty code", &kCallinfo, {{2, ""}}, [](Fields& f) { f.BaudRate = 2400; }},
      {"code that is no number", &kCallinfo, {{2, "FAST"}}, [](Fields& f) { f.BaudRate = 2400; }},
      {"code 7 leaves the speed", &kCallinfo, {{2, "7"}}, [](Fields& f) { f.BaudRate = 1234; },
       [](DoorSession& d) { d.BaudRate = 1234; }},
      {"COLOR", &kCallinfo, {{6, "COLOR"}}, [](Fields& f) { f.AnsiEnabled = true; }},
      {"short port line", &kCallinfo, {{29, "COM"}}, [](Fields& f) { f.ComPort = 0; }},
      {"normal connection", &kCallinfo, {{33, "Normal Connection"}},
       [](Fields& f) { f.ErrorCorrecting = false; }},
      {"normal connection in capitals is not", &kCallinfo, {{33, "NORMAL CONNECTION"}},
       [](Fields&) {}},

      // SFDOORS.DAT flags.
      {"True is not TRUE", &kSfdoors, {{10, "True"}, {21, "True"}},
       [](Fields& f) { f.AnsiEnabled = false, f.ErrorCorrecting = false; }},
      {"FALSE keeps error correction on", &kSfdoors, {{21, "FALSE"}}, [](Fields&) {},
       [](DoorSession& d) { d.ErrorCorrecting = true; }},

      // CHAIN.TXT: seconds held in 16 bits, then whole minutes toward zero.
      {"3599 seconds", &kChainTxt, {{16, "3599"}}, [](Fields& f) { f.MinutesAllowed = 59; }},
      {"-30 seconds", &kChainTxt, {{16, "-30"}}, [](Fields& f) { f.MinutesAllowed = 0; }},
      {"-90 seconds", &kChainTxt, {{16, "-90"}}, [](Fields& f) { f.MinutesAllowed = -1; }},
      {"70000 seconds wrap to 4464", &kChainTxt, {{16, "70000"}},
       [](Fields& f) { f.MinutesAllowed = 74; }},
      {"65535 seconds are -1", &kChainTxt, {{16, "65535"}},
       [](Fields& f) { f.MinutesAllowed = 0; }},
      {"ANSI off", &kChainTxt, {{14, "0"}}, [](Fields& f) { f.AnsiEnabled = false; }},
      {"seconds with a decimal fraction", &kChainTxt, {{16, "    2820.00"}},
       [](Fields& f) { f.MinutesAllowed = 47; }},
      {"fraction of a negative time", &kChainTxt, {{16, "-90.75"}},
       [](Fields& f) { f.MinutesAllowed = -1; }},
      {"point without digits after it", &kChainTxt, {{16, "600."}},
       [](Fields& f) { f.MinutesAllowed = 10; }},
      {"CALLINFO code 6", &kCallinfo, {{2, "6"}}, [](Fields& f) { f.BaudRate = 38400; }},

      // TRIBBS.SYS flags.
      {"Y", &kTribbs, {{6, "Y"}}, [](Fields& f) { f.AnsiEnabled = true; }},
      {"y is not Y", &kTribbs, {{16, "y"}}, [](Fields& f) { f.ErrorCorrecting = false; }},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(std::string(c.format->file) + ": " + c.label);
    Reset();
    // Must follow Reset, which would otherwise overwrite the prepared values.
    if (c.start != nullptr) c.start(Door());
    WriteLines(c.format->file, LinesOf(*c.format, c.changed_lines));
    // A copy, because the format tables are shared by all tests and c.expect changes what it is
    // given.
    Fields expected = c.format->fields;
    c.expect(expected);
    EXPECT_EQ(Read(c.format->reader), expected);
  }
}

// ---- DOOR32.SYS: the line it names, its time and emulation ----------------------------------

TEST_F(DropFileTest, Door32LineTimeAndEmulation) {
  // Adds to the fields what DOOR32.SYS alone decides: which descriptor, if any, becomes the line
  // of COM1, and whether it speaks telnet.
  struct Case {
    const char* label;
    std::map<int, std::string> changed_lines;
    void (*expect)(Fields&);
    int inherited_fd;  // what COM1 is given, -1 for nothing
    // Has no effect in cases without a descriptor, since the check below combines it with
    // inherited_fd >= 0.
    bool telnet = true;  // comm type 2: the line speaks telnet
  };
  auto local = [](Fields& f) { f.ComPort = 0, f.BaudRate = 0; };
  // Descriptor 0 is valid, so only a negative handle means none. Unlike the 16-bit numbers of the
  // other formats, the minutes are held at the limits: 40000 becomes 32767, where wrapping would
  // give -25536 and leave the caller no time. The minutes are not converted either, so 5400 stays
  // 5400.
  const Case cases[] = {
      {"telnet on descriptor 5", {}, [](Fields&) {}, 5},
      {"telnet on descriptor 0", {{2, "0"}}, [](Fields&) {}, 0},
      {"serial descriptor", {{1, "1"}, {2, "9"}}, [](Fields&) {}, 9, false},
      {"comm type 0 is local whatever the handle", {{1, "0"}, {2, "5"}}, local, -1},
      {"telnet without a handle is local", {{2, "-1"}}, local, -1},
      {"unknown comm type is local", {{1, "3"}}, local, -1},
      {"speed 0 on a line is still remote", {{3, "0"}}, [](Fields& f) { f.BaudRate = 115200; }, 5},
      {"speed 0 and local", {{1, "0"}, {3, "0"}}, local, -1},
      {"minutes written as seconds", {{9, "5400"}}, [](Fields& f) { f.MinutesAllowed = 5400; }, 5},
      {"minutes above 32767 are held, not wrapped", {{9, "40000"}},
       [](Fields& f) { f.MinutesAllowed = 32767; }, 5},
      {"minutes far beyond 16 bits", {{9, "100000"}}, [](Fields& f) { f.MinutesAllowed = 32767; }, 5},
      {"minutes far below", {{9, "-100000"}}, [](Fields& f) { f.MinutesAllowed = -32768; }, 5},
      {"emulation 0 ASCII", {{10, "0"}}, [](Fields& f) { f.AnsiEnabled = false; }, 5},
      {"emulation 2 Avatar", {{10, "2"}}, [](Fields&) {}, 5},
      {"emulation 3 RIP", {{10, "3"}}, [](Fields&) {}, 5},
      {"emulation 4 Max Graphics", {{10, "4"}}, [](Fields&) {}, 5},
      {"emulation 5 unknown", {{10, "5"}}, [](Fields& f) { f.AnsiEnabled = false; }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Reset();
    // For the local cases the reader has to take this line away and not merely set none: they
    // expect -1 where 42 was.
    platform::UseInheritedLine(1, 42);  // what an earlier start-up left must not stay
    // Starts off, so that emulations 1 to 4 pass only if the reader turns it on.
    Door().AnsiEnabled = false;
    WriteLines(kDoor32.file, LinesOf(kDoor32, c.changed_lines));
    Fields expected = kDoor32.fields;
    c.expect(expected);
    EXPECT_EQ(Read(ReadDoor32), expected);
    EXPECT_EQ(platform::InheritedLine(1), c.inherited_fd);
    // Without a line the telnet flag must be off as well. For the serial case with descriptor 9
    // the line is there but the flag is false.
    EXPECT_EQ(platform::InheritedLineIsTelnet(1), c.inherited_fd >= 0 && c.telnet);
  }
}

TEST_F(DropFileTest, Door32ReadErrorGivesNoLine) {
  WriteLines(kDoor32.file, LinesOf(kDoor32, {{8, "SYSOP"}}));
  EXPECT_EQ(Failure(ReadDoor32), "\a\a\xFE ERROR reading from file: BBS\\NODE1\\DOOR32.SYS!\r\n");
  EXPECT_EQ(platform::InheritedLine(1), -1);
}

// ---- DORINFOn.DEF of the door's node ----------------------------------------------------------

TEST_F(DropFileTest, DorinfoOfTheNodeWhenDorinfo1IsMissing) {
  // Covers the order of the search: DORINFO1.DEF, then the file of the given node, then the one
  // file among nodes 2 to 9.
  struct Case {
    const char* label;
    std::vector<int> nodes_written;  // DORINFOn.DEF files in the directory
    std::int16_t command_line_node;  // 0: none given
    int node_read;                   // whose file was read; 0 when the reader ended
    // Compared only when node_read is 0; a reader that returns must give no message, which Read
    // checks.
    std::string message;
  };
  // With files 2 and 3 and no node given, the reader ends and names DORINFO1.DEF in its message.
  // With node 3 given but only file 2 there, it does not fall back to file 2 and names
  // DORINFO3.DEF. Node 12 lies outside the search of 2 to 9 and is found only because it is given.
  const Case cases[] = {
      {"DORINFO1.DEF comes first", {1, 3}, 0, 1, ""},
      {"DORINFO1.DEF comes first also with a node given", {1, 3}, 3, 1, ""},
      {"the only DORINFOn.DEF", {3}, 0, 3, ""},
      {"several and no node: none is guessed", {2, 3}, 0, 0,
       "\a\a\xFE ERROR: BBS\\NODE1\\DORINFO1.DEF not found!\r\n"},
      {"several, the node given", {2, 3}, 3, 3, ""},
      {"node beyond 9 given", {12}, 12, 12, ""},
      {"the node's file missing", {2}, 3, 0, "\a\a\xFE ERROR: BBS\\NODE1\\DORINFO3.DEF not found!\r\n"},
      {"none at all", {}, 0, 0, "\a\a\xFE ERROR: BBS\\NODE1\\DORINFO1.DEF not found!\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Reset();
    // The result depends on which files exist, so those of the case before must be gone.
    fs::remove_all("bbs/node1");
    fs::create_directories("bbs/node1");
    // The node is kept outside the session and Reset does not clear it, so it is set in each case,
    // also when it is 0.
    SetDorinfoNode(c.command_line_node);
    for (int node : c.nodes_written) {
      // Each file names its node in the caller's location, to tell which was read.
      WriteLines("DORINFO" + std::to_string(node) + ".DEF",
                 LinesOf(kDorinfo, {{9, "node " + std::to_string(node)}}));
    }
    if (c.node_read == 0) {
      EXPECT_EQ(Failure(ReadDorinfo), c.message);
      continue;
    }
    Fields expected = kDorinfo.fields;
    expected.UserLocation = "node " + std::to_string(c.node_read);
    // The node in the file name goes into the session: DORINFO12.DEF gives 12. For DORINFO1.DEF
    // this is 1, the same as the start value.
    expected.NodeNumber = static_cast<std::int16_t>(c.node_read);
    EXPECT_EQ(Read(ReadDorinfo), expected);
  }
  // Puts back "none given" for the tests that follow in the same process.
  SetDorinfoNode(0);
}

TEST_F(DropFileTest, DorinfoOfTheNodeNamesItselfInItsMessages) {
  SetDorinfoNode(3);
  WriteLines("DORINFO3.DEF", LinesOf(kDorinfo, {{11, "NORMAL"}}));
  EXPECT_EQ(Failure(ReadDorinfo), "\a\a\xFE ERROR reading from file: BBS\\NODE1\\DORINFO3.DEF\r\n");
  SetDorinfoNode(0);
}

// A file shorter than its reader expects is no error: missing texts are empty, missing numbers
// 0, and the flags are judged on empty lines.
TEST_F(DropFileTest, ShortFilesAreNoError) {
  struct Case {
    const TextFormat* format;
    // Lines left at the start of the file; 0 makes it empty.
    int lines_kept;
    Fields expected;
  };
  const Case cases[] = {
      {&kDoorSys, 0, {.NodeNumber = 0, .MinutesAllowed = 0, .AnsiEnabled = false}},
      {&kDoorSys,
       12,
       {.UserName = "John Doe",
        .UserLocation = "Springfield, IL",
        .UserPhone = "217 555-0100",
        .BaudRate = 38400,
        .ComPort = 2,
        .NodeNumber = 3,
        .MinutesAllowed = 0,
        .AnsiEnabled = false}},
      {&kDorinfo, 0,
       {.UserName = " ", .UserAlias = " ", .MinutesAllowed = 0, .AnsiEnabled = false}},
      // An empty speed line is code 0, and an empty line 33 is no normal connection.
      {&kCallinfo, 0,
       {.BaudRate = 2400, .NodeNumber = 0, .MinutesAllowed = 0, .AnsiEnabled = false,
        .ErrorCorrecting = true}},
      {&kSfdoors, 0, {.NodeNumber = 0, .MinutesAllowed = 0, .AnsiEnabled = false}},
      {&kChainTxt, 0, {.MinutesAllowed = 0, .AnsiEnabled = false}},
      {&kTribbs, 0, {.NodeNumber = 0, .MinutesAllowed = 0, .AnsiEnabled = false}},
      {&kDoor32, 0, {.NodeNumber = 0, .MinutesAllowed = 0, .AnsiEnabled = false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format->file) + " cut to " + std::to_string(c.lines_kept));
    Reset();
    std::vector<std::string> lines = LinesOf(*c.format);
    // Drops lines from the end, so those that remain keep their numbers.
    lines.resize(static_cast<std::size_t>(c.lines_kept));
    WriteLines(c.format->file, lines);
    EXPECT_EQ(Read(c.format->reader), c.expected);
  }
}

// After the first read error nothing more is read: later texts are empty, later numbers 0. The
// lines after the bad one hold numbers, so a reader that went on would take one of them.
TEST_F(DropFileTest, NothingIsReadAfterTheFirstError) {
  // The bad line is the security level. What stands before it is read as usual; the 7s after it
  // are bait.
  WriteLines("DOOR.SYS", LinesOf(kDoorSys, {{15, "SYSOP"}, {16, "7"}, {17, "7"}}));
  EXPECT_EQ(Failure(ReadDoorSys), "\a\a\xFE ERROR: Could not read from file: BBS\\NODE1\\DOOR.SYS\r\n");
  EXPECT_EQ(SessionFields(), (Fields{.UserName = "John Doe",
                                     .UserLocation = "Springfield, IL",
                                     .UserPhone = "217 555-0100",
                                     .BaudRate = 38400,
                                     .ComPort = 2,
                                     .NodeNumber = 3,
                                     .SecurityLevel = 0,
                                     .MinutesAllowed = 0,
                                     .AnsiEnabled = false}));
}

// ---- PCBOARD.SYS and USERS --------------------------------------------------------------------

TEST_F(DropFileTest, PcboardConversions) {
  struct Case {
    const char* label;
    // Changes a fresh default record in place, so the case needs to name only the bytes it is
    // about.
    void (*change_pcboard)(std::string&);
    void (*expect)(Fields&);
  };
  // The port is the byte less 48 with no range check: a blank, 32, gives -16. The node byte is
  // unsigned, so 200 stays 200, while the minutes are a signed word, so 0xFFF6 is -10. The names
  // with NUL bytes are built to 25 bytes, the full field, and with an explicit length where a NUL
  // stands inside, since a plain literal would end at it.
  const Case cases[] = {
      {"a word as speed is a local call", [](std::string& r) { Put(r, 18, "Local"); },
       [](Fields& f) { f.BaudRate = 0; }},
      {"five digits", [](std::string& r) { Put(r, 18, "19200"); },
       [](Fields& f) { f.BaudRate = 19200; }},
      {"speed with leading blank", [](std::string& r) { Put(r, 18, " 9600"); },
       [](Fields& f) { f.BaudRate = 9600; }},
      {"character 0 as port", [](std::string& r) { Put(r, 125, "0"); },
       [](Fields& f) { f.ComPort = 0; }},
      {"port byte below the character 0", [](std::string& r) { r[125] = ' '; },
       [](Fields& f) { f.ComPort = -16; }},
      {"no ANSI, no error correction", [](std::string& r) { Put(r, 9, "-0N"); },
       [](Fields& f) { f.AnsiEnabled = false, f.ErrorCorrecting = false; }},
      {"ANSI flag in small letters", [](std::string& r) { Put(r, 11, "y"); },
       [](Fields& f) { f.AnsiEnabled = false; }},
      {"negative minutes", [](std::string& r) { PutWord(r, 109, 0xFFF6); },
       [](Fields& f) { f.MinutesAllowed = -10; }},
      {"node byte above 127", [](std::string& r) { r[111] = static_cast<char>(200); },
       [](Fields& f) { f.NodeNumber = 200; }},
      {"name padded with NUL bytes",
       [](std::string& r) { Put(r, 84, std::string("JOHN Q DOE") + std::string(15, '\0')); },
       [](Fields& f) { f.UserName = f.UserAlias = "JOHN Q DOE"; }},
      {"NUL and blank padding mixed, a NUL inside kept",
       [](std::string& r) { Put(r, 84, std::string(" JO\0E \0 \0", 10) + std::string(15, '\0')); },
       [](Fields& f) { f.UserName = f.UserAlias = std::string("JO\0E", 4); }},
      {"name filling its field", [](std::string& r) { Put(r, 84, "ABCDEFGHIJKLMNOPQRSTUVWXY"); },
       [](Fields& f) { f.UserName = f.UserAlias = "ABCDEFGHIJKLMNOPQRSTUVWXY"; }},
      {"first record", [](std::string& r) { PutWord(r, 23, 1); },
       [](Fields& f) {
         // Record 1 starts at offset 0 of USERS. Only the three fields that come from USERS
         // change.
         f.UserLocation = "WRONG RECORD ONE", f.UserPhone = "111-111-1111", f.SecurityLevel = 11;
       }},
      {"last record", [](std::string& r) { PutWord(r, 23, 3); },
       [](Fields& f) {
         // Record 3 starts at offset 2 * 400 = 800 and ends with the file, so the last record must
         // be readable up to its last byte.
         f.UserLocation = "WRONG RECORD THREE", f.UserPhone = "333-333-3333", f.SecurityLevel = 33;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Reset();
    // Built anew for each case; otherwise the changes of earlier cases would add up.
    std::string pcboard = PcboardRecord();
    c.change_pcboard(pcboard);
    WritePcboard(pcboard);
    Fields expected = kPcboardFields;
    c.expect(expected);
    EXPECT_EQ(Read(ReadPcboard), expected);
  }
}

// Above 127 the security byte would turn negative if it were read as a signed char: 250 would
// become -6.
TEST_F(DropFileTest, UsersSecurityByteAbove127) {
  WritePcboard(PcboardRecord(), UsersRecord("A", "B", 11) + UsersRecord("X", "Y", 250));
  Fields expected = kPcboardFields;
  expected.UserLocation = "X";
  expected.UserPhone = "Y";
  expected.SecurityLevel = 250;
  EXPECT_EQ(Read(ReadPcboard), expected);
}

// The fields are set only after both records were read: a failure leaves the session as it was.
TEST_F(DropFileTest, PcboardReadFailures) {
  const std::string kPcboardMessage =
      "\a\a\xFE ERROR reading from file: BBS\\NODE1\\PCBOARD.SYS!\r\n";
  const std::string kUsersMessage = "\a\a\xFE ERROR reading from file: BBS\\NODE1\\USERS!\r\n";
  // Records count from 1, so 0 names none; taken as an offset it would be -400.
  std::string record_zero = PcboardRecord();
  PutWord(record_zero, 23, 0);
  // Record 4 would start at 3 * 400 = 1200, exactly the length of USERS, so nothing can be read
  // there.
  std::string record_four = PcboardRecord();
  PutWord(record_four, 23, 4);
  // The highest value the word can hold. Taken as a signed word it would be -1; either way the
  // reader must report an error.
  std::string record_65535 = PcboardRecord();
  PutWord(record_65535, 23, 0xFFFF);
  // Used with USERS cut to 1199 bytes: record 3 needs bytes 800 to 1199, and the last one is
  // absent. A partly read record counts as an error.
  std::string record_three = PcboardRecord();
  PutWord(record_three, 23, 3);
  struct Case {
    const char* label;
    std::string pcboard;
    std::string users;
    std::string message;
  };
  const Case cases[] = {
      {"PCBOARD.SYS of 127 bytes", PcboardRecord().substr(0, 127), UsersFile(), kPcboardMessage},
      {"record 0", record_zero, UsersFile(), kUsersMessage},
      {"record beyond the end", record_four, UsersFile(), kUsersMessage},
      {"record 65535", record_65535, UsersFile(), kUsersMessage},
      {"last record cut short", record_three, UsersFile().substr(0, 1199), kUsersMessage},
      {"empty USERS", PcboardRecord(), "", kUsersMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Reset();
    WritePcboard(c.pcboard, c.users);
    EXPECT_EQ(Failure(ReadPcboard), c.message);
    // Also holds for the USERS failures, where PCBOARD.SYS itself was read without error. The
    // reader may therefore not store its fields until the second file is done.
    EXPECT_EQ(SessionFields(), Fields{});
  }
}

// ---- The three messages of each file ----------------------------------------------------------

struct MessageCase {
  const char* name;           // as in the messages
  const char* open_name;      // as the reader opens it
  // Given to the fake file system as the file to refuse or to make read-only, so its case follows
  // the name that the write functions use.
  const char* written_name;   // the file made read-only or missing
  Reader reader;
  void (*write_good)();       // every file the reader needs, readable
  void (*write_bad)();        // the same with a read error in the named file
  // Null for the other files, where an empty directory is enough to make the file missing.
  void (*remove_others)();    // for USERS: PCBOARD.SYS present, USERS absent
  // The three messages are whole texts, bells and line end included. They are not alike for all
  // files: DOOR.SYS has its own words for a read error, and it and DORINFO1.DEF have no
  // exclamation mark there.
  const char* not_found;
  const char* cannot_open;
  const char* cannot_read;
};

class DropFileMessageTest : public DropFileTest {
 protected:
  // Static, so that the lambdas in the table can call it without a capture; with one they would
  // not convert to the plain function pointers of MessageCase. `file` replaces the format's name,
  // as for door32.sys in small letters.
  static void WriteFormat(const TextFormat& format, const std::map<int, std::string>& changed = {},
                          const char* file = nullptr) {
    WriteLines(file != nullptr ? file : format.file, LinesOf(format, changed));
  }
};

// Takes each file through four states: missing, there but refused on opening, opened but with bad
// content, and read-only. The first and the last must give the same message.
TEST_F(DropFileMessageTest, EachFileHasItsThreeMessages) {
  const MessageCase cases[] = {
      {"DOOR.SYS", "door.sys", "DOOR.SYS", ReadDoorSys, [] { WriteFormat(kDoorSys); },
       [] { WriteFormat(kDoorSys, {{15, "SYSOP"}}); }, nullptr,
       "\a\a\xFE ERROR: BBS\\NODE1\\DOOR.SYS not found!\r\n",
       "\a\a\xFE ERROR opening file:  BBS\\NODE1\\DOOR.SYS!\r\n",
       "\a\a\xFE ERROR: Could not read from file: BBS\\NODE1\\DOOR.SYS\r\n"},
      {"DORINFO1.DEF", "dorinfo1.def", "DORINFO1.DEF", ReadDorinfo, [] { WriteFormat(kDorinfo); },
       [] { WriteFormat(kDorinfo, {{11, "NORMAL"}}); }, nullptr,
       "\a\a\xFE ERROR: BBS\\NODE1\\DORINFO1.DEF not found!\r\n",
       "\a\a\xFE ERROR opening file:  BBS\\NODE1\\DORINFO1.DEF!\r\n",
       "\a\a\xFE ERROR reading from file: BBS\\NODE1\\DORINFO1.DEF\r\n"},
      {"CALLINFO.BBS", "callinfo.bbs", "CALLINFO.BBS", ReadCallinfo,
       [] { WriteFormat(kCallinfo); }, [] { WriteFormat(kCallinfo, {{4, "twenty"}}); }, nullptr,
       "\a\a\xFE ERROR: BBS\\NODE1\\CALLINFO.BBS not found!\r\n",
       "\a\a\xFE ERROR opening file:  BBS\\NODE1\\CALLINFO.BBS!\r\n",
       "\a\a\xFE ERROR reading from file: BBS\\NODE1\\CALLINFO.BBS!\r\n"},
      {"SFDOORS.DAT", "sfdoors.dat", "SFDOORS.DAT", ReadSfdoors, [] { WriteFormat(kSfdoors); },
       [] { WriteFormat(kSfdoors, {{5, "57600BPS"}}); }, nullptr,
       "\a\a\xFE ERROR: BBS\\NODE1\\SFDOORS.DAT not found!\r\n",
       "\a\a\xFE ERROR opening file:  BBS\\NODE1\\SFDOORS.DAT!\r\n",
       "\a\a\xFE ERROR reading from file: BBS\\NODE1\\SFDOORS.DAT!\r\n"},
      {"CHAIN.TXT", "CHAIN.TXT", "chain.txt", ReadChainTxt, [] { WriteFormat(kChainTxt); },
       [] { WriteFormat(kChainTxt, {{16, "1:00:00"}}); }, nullptr,
       "\a\a\xFE ERROR: BBS\\NODE1\\CHAIN.TXT not found!\r\n",
       "\a\a\xFE ERROR opening file:  BBS\\NODE1\\CHAIN.TXT!\r\n",
       "\a\a\xFE ERROR reading from file: BBS\\NODE1\\CHAIN.TXT!\r\n"},
      {"TRIBBS.SYS", "tribbs.sys", "TRIBBS.SYS", ReadTribbs, [] { WriteFormat(kTribbs); },
       [] { WriteFormat(kTribbs, {{13, "N/A"}}); }, nullptr,
       "\a\a\xFE ERROR: BBS\\NODE1\\TRIBBS.SYS not found!\r\n",
       "\a\a\xFE ERROR opening file:  BBS\\NODE1\\TRIBBS.SYS!\r\n",
       "\a\a\xFE ERROR reading from file: BBS\\NODE1\\TRIBBS.SYS!\r\n"},
      {"DOOR32.SYS", "door32.sys", "door32.sys", ReadDoor32, [] { WriteFormat(kDoor32, {}, "door32.sys"); },
       [] { WriteFormat(kDoor32, {{9, "1h"}}, "door32.sys"); }, nullptr,
       "\a\a\xFE ERROR: BBS\\NODE1\\DOOR32.SYS not found!\r\n",
       "\a\a\xFE ERROR opening file:  BBS\\NODE1\\DOOR32.SYS!\r\n",
       "\a\a\xFE ERROR reading from file: BBS\\NODE1\\DOOR32.SYS!\r\n"},
      {"PCBOARD.SYS", "pcboard.sys", "PCBOARD.SYS", ReadPcboard, [] { WritePcboard(); },
       [] { WritePcboard(PcboardRecord().substr(0, 100)); }, nullptr,
       "\a\a\xFE ERROR: BBS\\NODE1\\PCBOARD.SYS not found!\r\n",
       "\a\a\xFE ERROR opening file:  BBS\\NODE1\\PCBOARD.SYS!\r\n",
       "\a\a\xFE ERROR reading from file: BBS\\NODE1\\PCBOARD.SYS!\r\n"},
      {"USERS", "users", "USERS", ReadPcboard, [] { WritePcboard(); },
       [] { WritePcboard(PcboardRecord(), UsersRecord("A", "B", 1)); },
       [] { WriteBytes("PCBOARD.SYS", PcboardRecord()); },
       "\a\a\xFE ERROR: BBS\\NODE1\\USERS not found!\r\n",
       "\a\a\xFE ERROR opening file:  BBS\\NODE1\\USERS!\r\n",
       "\a\a\xFE ERROR reading from file: BBS\\NODE1\\USERS!\r\n"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);

    Reset();
    fs::remove_all("bbs/node1");
    fs::create_directories("bbs/node1");
    // Runs after the directory was emptied. It puts PCBOARD.SYS back, so that ReadPcboard gets
    // past it and reports USERS as the missing file.
    if (c.remove_others != nullptr) c.remove_others();
    EXPECT_EQ(Failure(c.reader), c.not_found) << "missing";

    // The file is there and passes the check (an open for reading and writing, made twice for
    // DORINFO1.DEF, which also picks the node's file), then refuses to open.
    Reset();
    c.write_good();
    {
      // Lives only in this block: the write functions below write to the host's directory again,
      // and the reader after them must see those files.
      testing_support::FakeFileSystem files;
      files.CopyFromHost("bbs");
      const int checks = std::string(c.name) == "DORINFO1.DEF" ? 2 : 1;
      // Refuses the open that follows the checks: the second one for most files, the third for
      // DORINFO1.DEF. One too early would hit a check and give the "not found" message instead.
      files.FailOpen(DropPath(c.written_name), platform::kDosAccessDenied, checks + 1);
      EXPECT_EQ(Failure(c.reader), c.cannot_open) << "open refused";
    }

    Reset();
    c.write_bad();
    EXPECT_EQ(Failure(c.reader), c.cannot_read) << "read error";

    // A drop file that may only be read counts as missing.
    Reset();
    // Replaces the bad content of the step before, so that the missing write access is the only
    // thing wrong.
    c.write_good();
    {
      testing_support::FakeFileSystem files;
      files.CopyFromHost("bbs");
      files.SetReadOnly(DropPath(c.written_name));
      EXPECT_EQ(Failure(c.reader), c.not_found) << "read-only";
    }
  }
}

// PATH is the drop-file directory in capitals, exactly as configured otherwise.
TEST_F(DropFileTest, MessagePathIsTheDirectoryInCapitals) {
  // Digits, braces and backslashes come out unchanged, only the letters become capitals. The
  // directory does not exist, so the reader ends at its first check and the path shows in the
  // message.
  Door().DropFilePath.Assign("c:\\bbs\\Node{7}\\");
  EXPECT_EQ(Failure(ReadTribbs), "\a\a\xFE ERROR: C:\\BBS\\NODE{7}\\TRIBBS.SYS not found!\r\n");
}

// Without the test's collector the message reaches the local screen at the cursor: two bells,
// the text, and the cursor at the start of the next row.
TEST_F(DropFileTest, MessageGoesToTheLocalScreen) {
  // From here on Run collects nothing, so this test looks at the screen and not at
  // outcome.messages.
  platform::InstallMessageSink(nullptr);
  platform::LocalScreen().GotoXY(1, 3);
  // Takes away bells rung earlier, so that the 2 counted below belong to the message.
  platform::LocalScreen().TakeBells();
  Outcome outcome = Run(ReadCallinfo);
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.exit_code, 0);
  const std::string text = "\xFE ERROR: BBS\\NODE1\\CALLINFO.BBS not found!";
  // Reads one cell more than the text, which must be blank: the CR and LF move the cursor and
  // leave no character behind the "!".
  EXPECT_EQ(testing_support::ScreenText(3, 1, static_cast<int>(text.size()) + 1), text + " ");
  EXPECT_EQ(platform::LocalScreen().TakeBells(), 2);
  // CR brings the cursor back to column 1, and LF takes it from row 3 to row 4.
  EXPECT_EQ(platform::LocalScreen().CursorX(), 1);
  EXPECT_EQ(platform::LocalScreen().CursorY(), 4);
}

// ---- Helpers ----------------------------------------------------------------------------------

TEST(DropFileHelpersTest, TrimBlanksRemovesOnlyBlanksAtTheEnds) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  // Only byte 32 counts as a blank: the tabs stay, and NUL bytes that stand at the ends after
  // trimming stay too. A text of blanks alone becomes empty. The texts with NUL bytes need their
  // explicit length, 7 and 5, to be stored whole.
  const Case cases[] = {
      {"  JOHN DOE   ", "JOHN DOE"},
      {"JOHN", "JOHN"},
      {"     ", ""},
      {"", ""},
      {"\tTAB\t", "\tTAB\t"},
      {std::string(" \0NUL\0 ", 7), std::string("\0NUL\0", 5)},
      {std::string(255, ' ') , ""},
  };
  for (const Case& c : cases) {
    // TrimBlanks changes its argument in place, so each case needs its own String.
    String text(c.text);
    TrimBlanks(text);
    EXPECT_EQ(std::string(text.view()), c.trimmed) << "'" << c.text << "'";
  }
}

TEST_F(DropFileTest, FileExistsNeedsANameAndReadWriteAccess) {
  WriteBytes("DOOR.SYS", "x\r\n");
  WriteBytes("LOCKED.SYS", "x\r\n");
  // Leaves read access but no write access, the case in which a file that is there must be
  // reported as missing.
  fs::permissions(DropPath("LOCKED.SYS"), fs::perms::owner_read | fs::perms::group_read);
  // The file was written as DOOR.SYS under a path with slashes; the DOS spelling in small letters
  // has to find it.
  EXPECT_TRUE(FileExists("bbs\\node1\\door.sys"));
  EXPECT_FALSE(FileExists("bbs\\node1\\missing.sys"));
  EXPECT_FALSE(FileExists("bbs\\node1\\locked.sys"));
  // The directory itself is there but cannot be opened as a file for reading and writing.
  EXPECT_FALSE(FileExists("bbs\\node1"));
  EXPECT_FALSE(FileExists(""));
}

}  // namespace
