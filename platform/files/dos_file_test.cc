/*
 * Drives the DOS file layer against real host files and compares error numbers, returned values
 * and the exact bytes left behind. The tests built on the fixture write host files with the
 * helpers, act on them through DOS names, and read the result back by host name, so a mistake in
 * the name mapping shows up as well as one in the reading or writing. Small case tables carry most
 * of the expectations, with a trace naming the failing row. Two tests need no files and stand
 * outside the fixture. Several tests run in steps that build on the files and the buffers the step
 * before left.
 */
#include "platform/files/dos_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/upper_case.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

using namespace std::string_literals;
using testing_support::MakeHostDirectory;
using testing_support::ReadHostFile;
using testing_support::TempDir;
using testing_support::WriteHostFile;

// GoogleTest builds a new fixture object for each test, so the temporary directory is made afresh
// and files of one test are not met by the next. Relative names in the tests lie in this
// directory, which is why dir_.path() plus a name and the bare name must lead to the same file.
class DosFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

// Reads in the way callers are meant to: ask Eof first, then take a line. The bound of 100 lines
// ends the loop if Eof should stay false, so a broken end test gives a failed comparison instead
// of a hang. Tables using this helper must therefore expect fewer than 100 lines.
std::vector<std::string> ReadAllLines(std::string_view name) {
  TextFile file;
  EXPECT_EQ(file.OpenRead(name), kDosOk);
  std::vector<std::string> lines;
  String line;
  while (!file.Eof() && lines.size() < 100) {
    EXPECT_EQ(file.ReadLine(line), kDosOk);
    lines.emplace_back(line.view());
  }
  // Past the end a line reads as empty, without an error.
  EXPECT_EQ(file.ReadLine(line), kDosOk);
  EXPECT_TRUE(line.empty());
  return lines;
}

// The buffer has to be kHostPathMax bytes, because ResolveDosName is given no size. A refused name
// comes back as a marker text, so that it differs from the empty name, which maps successfully to
// an empty path.
std::string Resolved(std::string_view dos_name) {
  char out[kHostPathMax];
  if (!ResolveDosName(dos_name, out)) return "<unmapped>";
  return out;
}

// ---------------------------------------------------------------------------------------------
// Reading lines

struct LineCase {
  const char* name;
  // A std::string and not a char pointer, since the row of binary bytes starts with a NUL that
  // would end a C string at once.
  std::string content;
  std::vector<std::string> lines;
};

TEST_F(DosFileTest, LinesEndAtCrLfCrOrLfAndCtrlZEndsTheFile) {
  const std::string long_line(10000, 'x');
  const std::string cut(255, 'x');
  // A CR LF whose LF is the first byte of the second 4096-byte read.
  const std::string straddling = std::string(4095, 'y') + "\r\nnext";
  // In "one\n\rtwo" the LF ends the first line and the CR then ends an empty second one, as only
  // an LF after a CR is joined to it. In the row across reads the CR is byte 4095 and the LF byte
  // 4096; a reader that forgot the CR when refilling its buffer would return an extra empty line
  // before "next". A Ctrl-Z in mid-line still delivers what stood before it, here "tw".
  const LineCase cases[] = {
      {"crlf", "one\r\ntwo\r\n", {"one", "two"}},
      {"cr", "one\rtwo\r", {"one", "two"}},
      {"lf", "one\ntwo\n", {"one", "two"}},
      {"lf then cr is two ends", "one\n\rtwo", {"one", "", "two"}},
      {"mixed", "a\r\nb\rc\nd\r\n\r\ne", {"a", "b", "c", "d", "", "e"}},
      {"no final line end", "one\r\ntwo", {"one", "two"}},
      {"ctrl-z mid-line", "one\r\ntw\x1A" "o\r\nthree\r\n", {"one", "tw"}},
      {"ctrl-z after a line end", "one\r\n\x1A\r\nmore", {"one"}},
      {"empty file", "", {}},
      {"only ctrl-z", "\x1A", {}},
      {"one empty line", "\r\n", {""}},
      {"long line cut at 255", long_line + "\r\nnext\r\n", {cut, "next"}},
      {"line end across reads", straddling, {std::string(255, 'y'), "next"}},
      {"binary bytes", "\x00\x01\xFF\xFE\t\r\n\x80\x7F"s, {"\x00\x01\xFF\xFE\t"s, "\x80\x7F"}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile("lines.txt", c.content);
    EXPECT_EQ(ReadAllLines("lines.txt"), c.lines);
  }
}

TEST_F(DosFileTest, CtrlZInALaterReadEndsTheFile) {
  std::string after;
  for (int i = 0; i < 2000; ++i) after += "hidden\r\n";
  // The Ctrl-Z is byte 5003, thus in the second 4096-byte buffer, and 16000 bytes follow it. The
  // end has to hold even though the file could fill several more buffers; otherwise "hidden" lines
  // would appear in the result.
  WriteHostFile("late.txt", std::string(5000, 'a') + "\r\nb\x1A" + after);
  std::vector<std::string> lines = ReadAllLines("late.txt");
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(255, 'a'), "b"}));
}

// ---------------------------------------------------------------------------------------------
// Reading numbers

struct Read {
  // Error and number are compared as a pair, so a row also fixes what the number holds after a
  // refused read.
  int error;
  std::int32_t number;
  bool operator==(const Read&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Read. Without it a failed comparison would print the struct as raw bytes.
void PrintTo(const Read& read, std::ostream* os) { *os << "{" << read.error << ", " << read.number << "}"; }

struct NumberCase {
  // A plain C string, so rows of this table cannot contain a NUL byte; the test of NoNumberLeft
  // uses std::string for those.
  const char* content;
  std::vector<Read> reads;  // in order; the value is checked on errors too (it must be 0)
};

TEST_F(DosFileTest, ReadNumberFollowsTheNumberRule) {
  // Both runs have the value 7 and differ in length alone: 31 zeros and a digit make the 32 bytes
  // still accepted, one zero more makes 33. A refusal of the second can thus come from the length
  // limit and not from the value.
  const std::string run_32 = std::string(31, '0') + "7";
  const std::string run_33 = std::string(32, '0') + "7";
  // A number ends at the first byte of code 32 or less, so "1\x01" "2" gives 1 and the 2 is
  // skipped with the rest of its line. Hex is limited by value and not by digit count:
  // "$000000001" has nine digits and is 1, while "$100000000" needs 33 bits and is refused. The
  // literals are split after \x1A because a following 5 would otherwise be taken as a further
  // digit of the escape.
  const NumberCase cases[] = {
      {"42", {{kDosOk, 42}, {kDosOk, 0}}},
      {" \t\r\n\r\n\n  42\r\n", {{kDosOk, 42}, {kDosOk, 0}}},
      {"$1F\r\n$ff\r\n", {{kDosOk, 31}, {kDosOk, 255}}},
      {"-5 and the rest\r\n+7\r\n", {{kDosOk, -5}, {kDosOk, 7}}},
      {"12 34\r\n56", {{kDosOk, 12}, {kDosOk, 56}, {kDosOk, 0}}},
      {"12\r\n34\n56\r78", {{kDosOk, 12}, {kDosOk, 34}, {kDosOk, 56}, {kDosOk, 78}}},
      {"12abc\r\n3", {{kDosInvalidNumber, 0}, {kDosOk, 3}}},
      {"- 5", {{kDosInvalidNumber, 0}}},
      {"$\r\n$G\r\n$-1\r\n-$1", {{kDosInvalidNumber, 0}, {kDosInvalidNumber, 0}, {kDosInvalidNumber, 0},
                                 {kDosInvalidNumber, 0}}},
      {"2147483647\r\n-2147483648\r\n2147483648\r\n-2147483649",
       {{kDosOk, 2147483647}, {kDosOk, INT32_MIN}, {kDosInvalidNumber, 0}, {kDosInvalidNumber, 0}}},
      {"$7FFFFFFF $FFFFFFFF\r\n$FFFFFFFF\r\n$80000000\r\n$100000000\r\n$000000001",
       {{kDosOk, INT32_MAX}, {kDosOk, -1}, {kDosOk, INT32_MIN}, {kDosInvalidNumber, 0}, {kDosOk, 1}}},
      {"99999999999999999999999", {{kDosInvalidNumber, 0}}},
      {"", {{kDosOk, 0}, {kDosOk, 0}}},
      {"\r\n   \r\n", {{kDosOk, 0}}},
      {"\x1A" "5", {{kDosOk, 0}}},
      {"7\x1A" "5", {{kDosOk, 7}, {kDosOk, 0}}},
      {"1\x01" "2\r\n3", {{kDosOk, 1}, {kDosOk, 3}}},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.content);
    WriteHostFile("n.txt", c.content);
    TextFile file;
    ASSERT_EQ(file.OpenRead("n.txt"), kDosOk);
    std::vector<Read> reads;
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      // Starts at a value that no row expects, so a read that leaves the number untouched is
      // noticed. ReadNumber must set 0 on an error, unlike ParseNumber, which leaves its argument
      // alone.
      std::int32_t number = 12345;
      int error = file.ReadNumber(number);
      reads.push_back({error, number});
    }
    EXPECT_EQ(reads, c.reads);
  }
  const std::pair<std::string, Read> runs[] = {{run_32, {kDosOk, 7}}, {run_33, {kDosInvalidNumber, 0}}};
  for (const auto& [content, expected] : runs) {
    SCOPED_TRACE(content);
    // The 9 on the next line shows where the reader stands afterwards. If it stopped after 32
    // bytes of the 33-byte run, the next read would return the leftover 7 instead of 9.
    WriteHostFile("n.txt", content + "\r\n9");
    TextFile file;
    ASSERT_EQ(file.OpenRead("n.txt"), kDosOk);
    std::int32_t number = 12345;
    int error = file.ReadNumber(number);
    EXPECT_EQ((Read{error, number}), expected);
    EXPECT_EQ(file.ReadNumber(number), kDosOk);
    EXPECT_EQ(number, 9);
  }
}

TEST_F(DosFileTest, NoNumberLeftWhenOnlyBlanksAndNulBytesFollow) {
  // The question is whether something other than blanks is left, not whether it is a valid number:
  // "12abc" gives false although ReadNumber will refuse it. A Ctrl-Z counts as the end, so the 5
  // behind it does not matter.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"\r\n   \r\n", true},
      {std::string(3, '\0'), true},
      {std::string("\x1A") + "5", true},
      {"  \r\n 42", false},
      {"12abc", false},
      {std::string(1, '\0') + "7", false},
  };
  for (const auto& [content, none] : cases) {
    SCOPED_TRACE(content);
    WriteHostFile("n.txt", content);
    TextFile file;
    ASSERT_EQ(file.OpenRead("n.txt"), kDosOk);
    EXPECT_EQ(file.NoNumberLeft(), none);
    // The number is read as it would have been without the look.
    WriteHostFile("m.txt", content);
    // A second reader on the same content, not asked NoNumberLeft first, supplies the expected
    // outcome. Skipping the blanks early must change neither the error nor the number, because
    // ReadNumber would have skipped those same bytes itself.
    TextFile fresh;
    ASSERT_EQ(fresh.OpenRead("m.txt"), kDosOk);
    std::int32_t expected = 0, number = 0;
    EXPECT_EQ(file.ReadNumber(number), fresh.ReadNumber(expected));
    EXPECT_EQ(number, expected);
  }
}

TEST_F(DosFileTest, LinesAndNumbersMix) {
  // The two ways of reading share one position. ReadNumber takes the blanks before 3 and then the
  // rest of that line with its CR LF, so the following read starts exactly at the next line. If
  // the line end were left behind, the ReadLine after 4 would return an empty line instead of
  // "next". The 5 ends at a bare LF to check the same for that line end.
  WriteHostFile("options.cfg", "0\r\nY\r\n  3  \r\n4\r\nnext\r\n5\nlast line\r\n");
  TextFile file;
  ASSERT_EQ(file.OpenRead("options.cfg"), kDosOk);
  String line;
  std::int32_t number = 0;
  EXPECT_EQ(file.ReadLine(line), kDosOk);
  EXPECT_EQ(line, "0");
  EXPECT_EQ(file.ReadLine(line), kDosOk);
  EXPECT_EQ(line, "Y");
  EXPECT_EQ(file.ReadNumber(number), kDosOk);
  EXPECT_EQ(number, 3);
  // A line end right after the number is its line's end, not an empty line.
  EXPECT_EQ(file.ReadNumber(number), kDosOk);
  EXPECT_EQ(number, 4);
  EXPECT_EQ(file.ReadLine(line), kDosOk);
  EXPECT_EQ(line, "next");
  EXPECT_EQ(file.ReadNumber(number), kDosOk);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(file.ReadLine(line), kDosOk);
  EXPECT_EQ(line, "last line");
  EXPECT_TRUE(file.Eof());
}

struct ParseCase {
  const char* text;
  bool ok;
  // Also the result expected of TextToNumber, so rows with ok false have to hold 0 here.
  std::int32_t number;
};

TEST(ParseNumberTest, ConvertsWholeTexts) {
  // Stricter than reading from a file: a trailing blank as in "0 " is refused because nothing may
  // follow the number, and "\t5" fails because blanks are skipped but tabs are not. A sign and "$"
  // do not combine, so "+$5" is no number, while -1 can be had as "$FFFFFFFF".
  const ParseCase cases[] = {
      {"0", true, 0},           {"00", true, 0},        {" 0", true, 0},
      {"  -12", true, -12},     {"+7", true, 7},        {"$1f", true, 31},
      {"$FFFFFFFF", true, -1},  {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"0 ", false, 0},         {"", false, 0},         {" ", false, 0},
      {"+", false, 0},          {"-", false, 0},        {"$", false, 0},
      {"12abc", false, 0},      {"1 2", false, 0},      {"\t5", false, 0},
      {"2147483648", false, 0}, {"-2147483649", false, 0},
      {"$100000000", false, 0}, {"+$5", false, 0},      {"yes", false, 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::int32_t number = 777;
    EXPECT_EQ(ParseNumber(c.text, number), c.ok);
    // On failure the 777 set before the call has to survive, which lets a caller keep a default in
    // the variable.
    EXPECT_EQ(number, c.ok ? c.number : 777);
    EXPECT_EQ(TextToNumber(c.text), c.number);
  }
}

TEST(UpperCharTest, ChangesOnlyTheLettersAToZ) {
  // The counter is an int because a char could not reach 256 and the loop would not end. Codes
  // from 128 up are included, so accented letters of a DOS code page must come through unchanged;
  // 'a', code 97, becomes 97 - 32 = 65, 'A'.
  for (int code = 0; code < 256; ++code) {
    char ch = static_cast<char>(code);
    char expected = code >= 'a' && code <= 'z' ? static_cast<char>(code - 32) : ch;
    EXPECT_EQ(UpperChar(ch), expected) << "code " << code;
  }
}

// ---------------------------------------------------------------------------------------------
// Writing text

TEST_F(DosFileTest, WrittenLinesEndInCrLfAndReachTheFileOnClose) {
  // The 18 bytes written here are far fewer than the 4096 of the file's buffer, so nothing needs
  // to be flushed before Close. The host file is nevertheless there and empty beforehand, since
  // Create makes it at once.
  TextFile file;
  ASSERT_EQ(file.Create("out.txt"), kDosOk);
  EXPECT_EQ(file.WriteLine("first"), kDosOk);
  EXPECT_EQ(file.Write("se"), kDosOk);
  EXPECT_EQ(file.WriteLine("cond"), kDosOk);
  EXPECT_EQ(file.WriteLine(""), kDosOk);
  EXPECT_EQ(file.Write("0"), kDosOk);
  EXPECT_EQ(ReadHostFile("out.txt"), "");  // still in the buffer
  EXPECT_EQ(file.Close(), kDosOk);
  EXPECT_EQ(ReadHostFile("out.txt"), "first\r\nsecond\r\n\r\n0");
}

TEST_F(DosFileTest, LargeWritesAndTheDestructorKeepEveryByte) {
  std::string expected;
  {
    // The inner block ends without Close, so it is the destructor that must flush the last part
    // before the file is read back. The first write of 10000 bytes is larger than the buffer, and
    // the 500 lines add 4890 bytes, enough to fill it once more with line ends falling at varying
    // places.
    TextFile file;
    ASSERT_EQ(file.Create("big.txt"), kDosOk);
    std::string block(10000, 'b');
    EXPECT_EQ(file.Write(block), kDosOk);
    expected += block;
    for (int i = 0; i < 500; ++i) {
      std::string line = "line " + std::to_string(i);
      EXPECT_EQ(file.WriteLine(line), kDosOk);
      expected += line + "\r\n";
    }
  }
  EXPECT_EQ(ReadHostFile("big.txt"), expected);
}

TEST_F(DosFileTest, CreateTruncatesAndAppendAddsAtTheEnd) {
  WriteHostFile("old.txt", "old content\r\n");
  // One object serves for the Create and for all the appends, so Close also has to leave it ready
  // to be opened again.
  TextFile file;
  ASSERT_EQ(file.Create("old.txt"), kDosOk);
  EXPECT_EQ(file.WriteLine("new"), kDosOk);
  EXPECT_EQ(file.Close(), kDosOk);
  EXPECT_EQ(ReadHostFile("old.txt"), "new\r\n");

  struct AppendCase {
    const char* name;
    std::string before;
    // Keeps a missing file apart from an empty one, which the text in `before` alone could not do.
    bool exists;
    std::string after;
  };
  // With 200 bytes after it, the Ctrl-Z of the last row stands 201 bytes from the end, outside the
  // 128 that Append looks at. It therefore stays, and the new line goes behind it.
  const AppendCase cases[] = {
      {"missing", "", false, "added\r\n"},
      {"existing", "one\r\n", true, "one\r\nadded\r\n"},
      {"ending in ctrl-z", "one\r\n\x1A", true, "one\r\nadded\r\n"},
      {"ctrl-z and junk after it", "one\r\n\x1A" "junk", true, "one\r\nadded\r\n"},
      {"ctrl-z far before the end stays", "a\x1A" + std::string(200, 'z'), true,
       "a\x1A" + std::string(200, 'z') + "added\r\n"},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the file of the previous row, so that the "missing" state does not depend on the
    // order of the table. The result is ignored because there is nothing to remove the first time.
    unlink("log.txt");
    if (c.exists) WriteHostFile("log.txt", c.before);
    ASSERT_EQ(file.Append("log.txt"), kDosOk);
    EXPECT_EQ(file.WriteLine("added"), kDosOk);
    EXPECT_EQ(file.Close(), kDosOk);
    EXPECT_EQ(ReadHostFile("log.txt"), c.after);
  }
}

TEST_F(DosFileTest, TextFileErrors) {
  MakeHostDirectory("dir");
  WriteHostFile("in.txt", "x\r\n");
  TextFile file;
  String line;
  std::int32_t number = 0;
  // A missing last component and a missing directory are different errors: the first gives
  // kDosFileNotFound, the second kDosPathNotFound, for reading as for creating. The failed opens
  // must leave the object closed, which the later kDosFileNotOpen results rely on.
  EXPECT_EQ(file.OpenRead("missing.txt"), kDosFileNotFound);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(file.OpenRead("nodir\\missing.txt"), kDosPathNotFound);
  EXPECT_EQ(file.Create("nodir\\new.txt"), kDosPathNotFound);
  EXPECT_EQ(file.OpenRead("dir"), kDosAccessDenied);
  EXPECT_EQ(file.Create("dir"), kDosAccessDenied);
  EXPECT_EQ(file.ReadLine(line), kDosFileNotOpen);
  EXPECT_EQ(file.Write("x"), kDosFileNotOpen);
  EXPECT_EQ(file.Close(), kDosFileNotOpen);

  ASSERT_EQ(file.OpenRead("in.txt"), kDosOk);
  EXPECT_EQ(file.Write("x"), kDosFileNotOpenForOutput);
  // Called while in.txt is still open for reading. Create must drop the reading state of the
  // object, or the two reads below would not be refused.
  ASSERT_EQ(file.Create("out.txt"), kDosOk);
  EXPECT_EQ(file.ReadLine(line), kDosFileNotOpenForInput);
  EXPECT_EQ(file.ReadNumber(number), kDosFileNotOpenForInput);
  EXPECT_EQ(file.Close(), kDosOk);
}

// ---------------------------------------------------------------------------------------------
// DOS names

TEST_F(DosFileTest, NamesResolveWithoutRegardToCase) {
  WriteHostFile("DOOR.SYS", "upper");
  WriteHostFile("door.sys.bak", "");
  WriteHostFile("dorinfo1.def", "lower");
  MakeHostDirectory("Nodes");
  MakeHostDirectory("Nodes/Node1");
  WriteHostFile("Nodes/Node1/CHAIN.TXT", "");
  // Needs a host file system that tells letter cases apart; otherwise this name and the next would
  // be one file and the rows about several matches would mean nothing.
  WriteHostFile("both.txt", "");
  WriteHostFile("BOTH.TXT", "");
  WriteHostFile("Twice.dat", "");
  WriteHostFile("TWICE.DAT", "");
  // Capitals come before small letters in byte order ('O' is 79, 'o' is 111), so "Both.Txt", which
  // exists in neither spelling, finds "BOTH.TXT". Dots are kept as written:
  // ".\\nodes\\..\\Door.Sys" becomes "./Nodes/../DOOR.SYS" and is not shortened. Doubled and
  // trailing separators vanish. "door.sy" shows that a mere beginning of an entry's name is no
  // match.
  const std::pair<const char*, const char*> cases[] = {
      {"door.sys", "DOOR.SYS"},
      {"DORINFO1.DEF", "dorinfo1.def"},
      {"nodes\\NODE1\\chain.txt", "Nodes/Node1/CHAIN.TXT"},
      {"NODES/node1/Chain.Txt", "Nodes/Node1/CHAIN.TXT"},
      {"C:NODES\\node1\\CHAIN.TXT", "Nodes/Node1/CHAIN.TXT"},
      {".\\nodes\\..\\Door.Sys", "./Nodes/../DOOR.SYS"},
      {"nodes\\\\node1\\", "Nodes/Node1"},
      {"nodes\\New.Txt", "Nodes/New.Txt"},             // missing: as spelled, in the matched directory
      {"newdir\\nodes\\x", "newdir/nodes/x"},          // nothing below a missing directory is looked up
      {"both.txt", "both.txt"},                        // the exact spelling wins
      {"Both.Txt", "BOTH.TXT"},                        // of several, the first in byte order
      {"twice.dat", "TWICE.DAT"},
      {"door.sy", "door.sy"},
      {"", ""},
  };
  for (const auto& [dos_name, host] : cases) {
    EXPECT_EQ(Resolved(dos_name), host) << dos_name;
  }
}

TEST_F(DosFileTest, AbsoluteNamesAndDrivesResolve) {
  WriteHostFile("USERS", "");
  std::string upper_dos;
  // Turns the temporary directory's own path into capitals with backslashes, so each component
  // with small letters has to be found again by a search of its parent, starting at the root. The
  // result must be the path in its true spelling.
  for (char ch : dir_.path()) upper_dos += ch == '/' ? '\\' : UpperChar(ch);
  EXPECT_EQ(Resolved("C:" + upper_dos + "\\users"), dir_.path() + "/USERS");
  EXPECT_EQ(Resolved(upper_dos + "\\users"), dir_.path() + "/USERS");
  EXPECT_EQ(Resolved("\\"), "/");
}

TEST_F(DosFileTest, OverlongNamesAreRefused) {
  // The limit of 1024 includes the terminating NUL, so 1023 characters are the longest name that
  // fits and this one is a single character too long.
  std::string name(kHostPathMax, 'a');
  EXPECT_EQ(Resolved(name), "<unmapped>");
  EXPECT_EQ(Resolved(std::string(kHostPathMax - 1, 'a')), std::string(kHostPathMax - 1, 'a'));
  // The s suffix keeps all three characters. Host calls take C strings, and a name passed on with
  // the NUL inside would silently mean the file "a".
  EXPECT_EQ(Resolved("a\0b"s), "<unmapped>");
  TextFile file;
  EXPECT_EQ(file.OpenRead(name), kDosPathNotFound);
  EXPECT_EQ(DeleteDosFile(name), kDosPathNotFound);
  EXPECT_FALSE(DosFileExists(name));
}

TEST_F(DosFileTest, FilesAreOpenedAndCreatedThroughResolvedNames) {
  MakeHostDirectory("Data");
  WriteHostFile("Data/OPTIONS.CFG", "from upper\r\n");
  EXPECT_EQ(ReadAllLines("data\\options.cfg"), std::vector<std::string>{"from upper"});

  TextFile file;
  ASSERT_EQ(file.Create("DATA\\ques.tmp"), kDosOk);
  EXPECT_EQ(file.WriteLine("q"), kDosOk);
  EXPECT_EQ(file.Close(), kDosOk);
  EXPECT_EQ(ReadHostFile("Data/ques.tmp"), "q\r\n");

  ASSERT_EQ(file.Create("data\\Options.Cfg"), kDosOk);  // truncates the existing file
  EXPECT_EQ(file.Close(), kDosOk);
  EXPECT_EQ(ReadHostFile("Data/OPTIONS.CFG"), "");
  // Had Create used the name as spelled, a second file differing in letter case would now stand
  // beside the old one. The lookup comes before the creation, so the existing file is emptied
  // instead.
  EXPECT_EQ(ReadHostFile("Data/Options.Cfg"), "<missing>");
}

// ---------------------------------------------------------------------------------------------
// Record files

std::string Record(char fill, std::size_t size) { return std::string(size, fill); }

TEST_F(DosFileTest, RecordFilesReadWholeRecordsOnly) {
  // 130 bytes are three whole records of 40 and 10 bytes over. The remainder must not be counted,
  // must not keep Eof false, and must not be handed out as a record.
  WriteHostFile("user.dat", Record('a', 40) + Record('b', 40) + Record('c', 40) + Record('d', 10));
  RecordFile file;
  ASSERT_EQ(file.Open("USER.DAT", 40, RecordFile::Mode::kRead), kDosOk);
  EXPECT_EQ(file.RecordCount(), 3);
  std::uint8_t record[40];
  std::string seen;
  while (!file.Eof()) {
    ASSERT_EQ(file.Read(record), kDosOk);
    seen += static_cast<char>(record[0]);
  }
  EXPECT_EQ(seen, "abc");
  // Filled with a letter found in no record, so that a failing read which copied the 10 leftover
  // bytes would be seen.
  std::memset(record, 'x', sizeof record);
  EXPECT_EQ(file.Read(record), kDosReadPastEnd);  // only the partial record is left
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 40), Record('x', 40));

  // Seek accepts all of these positions, and the error appears at the read that follows. The valid
  // ones come out of order to show that the position is set from the start of the file and not
  // relative to the last read.
  const std::pair<std::int32_t, int> seeks[] = {{1, kDosOk}, {2, kDosOk}, {0, kDosOk},
                                                {3, kDosReadPastEnd}, {50, kDosReadPastEnd},
                                                {-1, kDosReadPastEnd}};
  for (const auto& [index, error] : seeks) {
    SCOPED_TRACE(index);
    ASSERT_EQ(file.Seek(index), kDosOk);
    EXPECT_EQ(file.Read(record), error);
    if (error == kDosOk) {
      EXPECT_EQ(record[0], 'a' + index);
    }
  }
  // Several records in one read: as many whole ones as are left.
  std::uint8_t records[5 * 40];
  std::int32_t got = -1;
  // From record 1 on two whole records are left, so asking for five gives two. Asked again at the
  // end, ReadRecords reports kDosOk with a count of 0, where Read gives kDosReadPastEnd; callers
  // have to look at `got`.
  ASSERT_EQ(file.Seek(1), kDosOk);
  EXPECT_EQ(file.ReadRecords(records, 5, got), kDosOk);
  EXPECT_EQ(got, 2);
  EXPECT_EQ(records[0], 'b');
  EXPECT_EQ(records[40], 'c');
  EXPECT_EQ(file.ReadRecords(records, 5, got), kDosOk);
  EXPECT_EQ(got, 0);

  EXPECT_EQ(file.Write(record), kDosAccessDenied);
  EXPECT_EQ(file.WriteRecords(records, 1), kDosAccessDenied);
  EXPECT_EQ(file.Close(), kDosOk);
  EXPECT_EQ(file.Read(record), kDosFileNotOpen);
  EXPECT_EQ(file.ReadRecords(records, 1, got), kDosFileNotOpen);

  // Written in one block and synced.
  ASSERT_EQ(file.Create("new.dat", 40), kDosOk);
  std::memcpy(records, (Record('x', 40) + Record('y', 40)).data(), 80);
  EXPECT_EQ(file.WriteRecords(records, 2), kDosOk);
  // WriteRecords moved the position past its two records, so this becomes the third. `record`
  // still holds the 'a' record from the seek to 0, since the failing reads after it left the
  // buffer alone.
  EXPECT_EQ(file.Write(record), kDosOk);
  EXPECT_EQ(file.Sync(), kDosOk);
  EXPECT_EQ(file.Close(), kDosOk);
  EXPECT_EQ(ReadHostFile("new.dat"),
            Record('x', 40) + Record('y', 40) + std::string(reinterpret_cast<char*>(record), 40));
}

TEST_F(DosFileTest, RecordFilesWriteInPlaceAndAtTheEnd) {
  std::uint8_t record[234];
  RecordFile file;
  ASSERT_EQ(file.Create("mques.dat", 234), kDosOk);
  EXPECT_TRUE(file.Eof());
  for (char fill : {'0', '1', '2'}) {
    std::memset(record, fill, sizeof record);
    ASSERT_EQ(file.Write(record), kDosOk);
  }
  std::memset(record, 'X', sizeof record);
  // Overwriting record 1 leaves the count at 3 and the position at 2, so Eof is false with one
  // record still ahead. A Create'd file can thus be rewritten in place without being opened again.
  ASSERT_EQ(file.Seek(1), kDosOk);
  ASSERT_EQ(file.Write(record), kDosOk);
  EXPECT_EQ(file.RecordCount(), 3);
  EXPECT_FALSE(file.Eof());  // position 2
  EXPECT_EQ(file.Seek(-1), kDosOk);
  EXPECT_EQ(file.Write(record), kDosReadPastEnd);
  EXPECT_EQ(file.Close(), kDosOk);
  EXPECT_EQ(ReadHostFile("mques.dat"), Record('0', 234) + Record('X', 234) + Record('2', 234));

  ASSERT_EQ(file.Open("MQUES.DAT", 234, RecordFile::Mode::kReadWrite), kDosOk);
  // Position 3 is just past the last of three records, which is how a record is added: the write
  // there makes the file longer and the count 4.
  ASSERT_EQ(file.Seek(3), kDosOk);
  std::memset(record, '3', sizeof record);
  ASSERT_EQ(file.Write(record), kDosOk);
  EXPECT_EQ(file.RecordCount(), 4);
  ASSERT_EQ(file.Create("mques.dat", 234), kDosOk);  // truncates (closing the open file first)
  EXPECT_EQ(file.RecordCount(), 0);
  EXPECT_EQ(file.Close(), kDosOk);
  EXPECT_EQ(ReadHostFile("mques.dat"), "");
}

TEST_F(DosFileTest, RecordFileErrors) {
  MakeHostDirectory("dir");
  WriteHostFile("r.dat", "");
  RecordFile file;
  EXPECT_EQ(file.Open("missing.dat", 40, RecordFile::Mode::kRead), kDosFileNotFound);
  EXPECT_EQ(file.Open("nodir\\r.dat", 40, RecordFile::Mode::kRead), kDosPathNotFound);
  EXPECT_EQ(file.Open("dir", 40, RecordFile::Mode::kRead), kDosAccessDenied);
  // r.dat exists and could be opened, so the refusals here and below come from the record size
  // alone. 0 and 513 lie just outside the permitted 1 to 512.
  EXPECT_EQ(file.Open("r.dat", 0, RecordFile::Mode::kRead), kDosInvalidHandle);
  EXPECT_EQ(file.Create("r.dat", 513), kDosInvalidHandle);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(file.Seek(0), kDosFileNotOpen);
  // On a closed file the count is 0 and Eof is true, so a loop that runs until Eof ends at once
  // even if its open failed.
  EXPECT_EQ(file.RecordCount(), 0);
  EXPECT_TRUE(file.Eof());
}

TEST_F(DosFileTest, ReadFileBytesReadsAtAnOffset) {
  std::string users = Record('a', 400) + Record('b', 400);
  // Byte 507 of the file is byte 107 of the second 400-byte record, so the check below fails if
  // the offset is ignored or off by one.
  users[400 + 107] = 'S';
  WriteHostFile("USERS", users);
  std::uint8_t record[400];
  ASSERT_EQ(ReadFileBytes("users", 400, record, sizeof record), kDosOk);
  EXPECT_EQ(record[0], 'b');
  EXPECT_EQ(record[107], 'S');
  // 401 + 400 = 801 asks for one byte more than the 800 there are; a short read is an error and
  // not a partial success.
  EXPECT_EQ(ReadFileBytes("users", 401, record, sizeof record), kDosReadPastEnd);
  EXPECT_EQ(ReadFileBytes("users", 800, record, 1), kDosReadPastEnd);
  EXPECT_EQ(ReadFileBytes("users", -400, record, 1), kDosReadPastEnd);
  EXPECT_EQ(ReadFileBytes("pcboard.sys", 0, record, 1), kDosFileNotFound);
}

// ---------------------------------------------------------------------------------------------
// Delete, rename, replace, existence

TEST_F(DosFileTest, DeleteRemovesTheFileOrSaysWhyNot) {
  WriteHostFile("USER.DAT", "x");
  MakeHostDirectory("dir");
  EXPECT_EQ(DeleteDosFile("user.dat"), kDosOk);
  EXPECT_EQ(ReadHostFile("USER.DAT"), "<missing>");
  EXPECT_EQ(DeleteDosFile("user.dat"), kDosFileNotFound);
  EXPECT_EQ(DeleteDosFile("nodir\\user.dat"), kDosPathNotFound);
  EXPECT_EQ(DeleteDosFile("dir"), kDosAccessDenied);
  EXPECT_EQ(DeleteDosFile(""), kDosFileNotFound);
}

TEST_F(DosFileTest, RenameRefusesAnExistingTarget) {
  WriteHostFile("ques.tmp", "new");
  WriteHostFile("MQUES.TXT", "old");
  // The target is looked up without regard to case, so "mques.txt" already exists as MQUES.TXT and
  // blocks the rename. Once that file is deleted, the same target name is made as spelled, in
  // small letters.
  EXPECT_EQ(RenameDosFile("ques.tmp", "mques.txt"), kDosAccessDenied);
  EXPECT_EQ(ReadHostFile("ques.tmp"), "new");
  EXPECT_EQ(ReadHostFile("MQUES.TXT"), "old");
  EXPECT_EQ(RenameDosFile("missing.tmp", "other.txt"), kDosFileNotFound);
  EXPECT_EQ(RenameDosFile("nodir\\ques.tmp", "other.txt"), kDosPathNotFound);
  EXPECT_EQ(RenameDosFile("ques.tmp", "nodir\\other.txt"), kDosPathNotFound);

  ASSERT_EQ(DeleteDosFile("mques.txt"), kDosOk);
  EXPECT_EQ(RenameDosFile("QUES.TMP", "mques.txt"), kDosOk);
  EXPECT_EQ(ReadHostFile("mques.txt"), "new");
  EXPECT_EQ(ReadHostFile("ques.tmp"), "<missing>");
}

// The synced replacement and the plain rename over the old file keep one contract.
TEST_F(DosFileTest, ReplacePutsTheNewFileInPlace) {
  for (auto replace : {ReplaceDosFile, RenameOverDosFile}) {
    // Removes what the first round left, so both functions start from the same state; remove_all
    // does not mind a missing name. Without it the second round would find TOP10.ASC already in
    // place and the step without a target would go untested.
    std::filesystem::remove_all("USER.DAT");
    std::filesystem::remove_all("Bull");
    WriteHostFile("newuser.dat", "new");
    WriteHostFile("USER.DAT", "old");
    EXPECT_EQ(replace("newuser.dat", "user.dat"), kDosOk);
    EXPECT_EQ(ReadHostFile("USER.DAT"), "new");
    EXPECT_EQ(ReadHostFile("newuser.dat"), "<missing>");
    EXPECT_EQ(ReadHostFile("user.dat"), "<missing>");

    WriteHostFile("bull.asc", "bulletin");
    MakeHostDirectory("Bull");
    EXPECT_EQ(replace("bull.asc", "bull\\TOP10.ASC"), kDosOk);  // no target yet
    EXPECT_EQ(ReadHostFile("Bull/TOP10.ASC"), "bulletin");

    // The source was moved away above, so this must fail without harming the target: USER.DAT
    // still holds "new".
    EXPECT_EQ(replace("newuser.dat", "user.dat"), kDosFileNotFound);
    EXPECT_EQ(ReadHostFile("USER.DAT"), "new");
    WriteHostFile("newuser.dat", "x");
    EXPECT_EQ(replace("newuser.dat", "nodir\\user.dat"), kDosPathNotFound);
    EXPECT_EQ(replace("newuser.dat", "bull"), kDosAccessDenied);  // a directory
    EXPECT_EQ(ReadHostFile("newuser.dat"), "x");
  }
  // Works on what the last round of the loop left. The name given is that of a file, but it is the
  // directory holding it that is synced, the current one for a name without a directory part.
  EXPECT_EQ(SyncDosDirectory("bull\\TOP10.ASC"), kDosOk);
  EXPECT_EQ(SyncDosDirectory("user.dat"), kDosOk);
  EXPECT_EQ(SyncDosDirectory("nodir\\user.dat"), kDosPathNotFound);
}

// The unsynced rename over a file swaps the two and removes the old one; a link in the way is
// replaced itself, as a rename replaces it, and two names of one file stay as they are.
TEST_F(DosFileTest, RenameOverReplacesALinkAndLeavesOneFileUnderTwoNamesAlone) {
  WriteHostFile("kept.ans", "elsewhere");
  // The rename has to replace the link's own entry. If the name were followed to its target,
  // kept.ans would be overwritten and top.ans would remain a link.
  ASSERT_EQ(symlink("kept.ans", "top.ans"), 0);
  WriteHostFile("bull.ans", "new");
  EXPECT_EQ(RenameOverDosFile("bull.ans", "top.ans"), kDosOk);
  EXPECT_EQ(ReadHostFile("top.ans"), "new");
  EXPECT_EQ(ReadHostFile("kept.ans"), "elsewhere");
  EXPECT_EQ(ReadHostFile("bull.ans"), "<missing>");

  // A hard link gives one file two names. POSIX rename does nothing and succeeds in that case, so
  // both names must still be there afterwards; removing the "old" one after a swap would lose
  // same.ans.
  ASSERT_EQ(link("top.ans", "same.ans"), 0);
  EXPECT_EQ(RenameOverDosFile("same.ans", "top.ans"), kDosOk);
  EXPECT_EQ(ReadHostFile("top.ans"), "new");
  EXPECT_EQ(ReadHostFile("same.ans"), "new");
}

// The swap into place keeps the old file under the new one's name, for the next rewrite to write
// over; a link in the place is replaced itself, as by the rename over it, and kept by no name.
TEST_F(DosFileTest, SwapIntoPlaceKeepsTheOldFileUnderTheNewOnesName) {
  WriteHostFile("board.tmp", "new");
  WriteHostFile("board.dat", "old");
  EXPECT_EQ(SwapIntoPlaceOfDosFile("board.tmp", "board.dat"), kDosOk);
  EXPECT_EQ(ReadHostFile("board.dat"), "new");
  EXPECT_EQ(ReadHostFile("board.tmp"), "old");

  // board.tmp holds "old" from the first swap and is now the file moved in, hence the "old"
  // expected in board.dat below.
  WriteHostFile("kept.dat", "elsewhere");
  ASSERT_EQ(unlink("board.dat"), 0);
  ASSERT_EQ(symlink("kept.dat", "board.dat"), 0);
  EXPECT_EQ(SwapIntoPlaceOfDosFile("board.tmp", "board.dat"), kDosOk);
  EXPECT_EQ(ReadHostFile("board.dat"), "old");
  EXPECT_EQ(ReadHostFile("board.tmp"), "<missing>");
  EXPECT_EQ(ReadHostFile("kept.dat"), "elsewhere");
}

TEST_F(DosFileTest, MovesToAnotherFileSystemAreNotTheSameDevice) {
  struct stat here;
  struct stat shm;
  ASSERT_EQ(stat(".", &here), 0);
  // The test needs a second file system it can write to. Where /dev/shm is missing, not writable,
  // or on the same device, the error cannot be provoked and the test is skipped instead of
  // failing.
  if (stat("/dev/shm", &shm) != 0 || shm.st_dev == here.st_dev || access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system at /dev/shm";
  }
  // The target lies outside the temporary directory, so the process number keeps parallel runs
  // apart and the unlink at the end has to clean up. The checks in between are EXPECT and not
  // ASSERT, so a failed one still lets the test reach that unlink.
  std::string target = "/dev/shm/quizlord_test_" + std::to_string(getpid());
  WriteHostFile("bull.ans", "ansi");
  EXPECT_EQ(RenameDosFile("bull.ans", target), kDosNotSameDevice);
  WriteHostFile(target, "old");
  EXPECT_EQ(ReplaceDosFile("bull.ans", target), kDosNotSameDevice);
  EXPECT_EQ(RenameOverDosFile("bull.ans", target), kDosNotSameDevice);
  EXPECT_EQ(ReadHostFile(target), "old");
  EXPECT_EQ(ReadHostFile("bull.ans"), "ansi");
  unlink(target.c_str());
}

TEST_F(DosFileTest, ReadWriteAccessAndExistence) {
  WriteHostFile("DOOR.SYS", "");
  // Permission bits are set explicitly because those of a newly created file depend on the umask
  // of whoever runs the tests.
  ASSERT_EQ(chmod("DOOR.SYS", 0644), 0);
  WriteHostFile("readonly.sys", "");
  ASSERT_EQ(chmod("readonly.sys", 0444), 0);
  WriteHostFile("group.cfg", "");
  ASSERT_EQ(chmod("group.cfg", 0660), 0);
  WriteHostFile("public.cfg", "");
  ASSERT_EQ(chmod("public.cfg", 0602), 0);
  ASSERT_EQ(symlink("DOOR.SYS", "linked.sys"), 0);
  MakeHostDirectory("dir");
  struct Case {
    const char* name;
    bool read_write;
    bool exists;
    bool open_to_others;
  };
  // 0660 gives nothing to others, while 0602 lets them write though not read, which already counts
  // as open. The link takes its answers from DOOR.SYS, to which it points. The directory fails all
  // three questions, whatever its permission bits are.
  const Case cases[] = {
      {"door.sys", true, true, true},
      {"readonly.sys", false, true, true},  // no write bit: the read-only attribute, even for root
      {"linked.sys", true, true, true},     // a drop file linked into place: nothing is written to it
      {"group.cfg", true, true, false},
      {"public.cfg", true, true, true},  // others may write it
      {"dir", false, false, false},
      {"missing.sys", false, false, false},
      {"nodir\\door.sys", false, false, false},
      {"", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DosFileReadWrite(c.name), c.read_write);
    EXPECT_EQ(DosFileExists(c.name), c.exists);
    EXPECT_EQ(DosFileOpenToOthers(c.name), c.open_to_others);
  }
}

TEST_F(DosFileTest, SameEntryHoweverTheNameIsSpelled) {
  WriteHostFile("user.dat", "players");
  WriteHostFile("other.dat", "");
  MakeHostDirectory("bulls");
  ASSERT_EQ(symlink(".", "here"), 0);                  // a link to this directory
  // A relative link target is taken from the folder holding the link, so "../user.dat" leads from
  // bulls back to the file beside it.
  ASSERT_EQ(symlink("../user.dat", "bulls/top.ans"), 0);  // a link to the file itself
  std::string dos_directory;
  for (char ch : dir_.path()) dos_directory += ch == '/' ? '\\' : UpperChar(ch);
  const std::pair<std::string, bool> cases[] = {
      {"user.dat", true},
      {"USER.DAT", true},
      {".\\User.Dat", true},
      {"C:user.dat", true},
      {"bulls\\..\\user.dat", true},
      {"user.dat\\", true},  // a trailing backslash still names the file
      {"C:" + dos_directory + "\\USER.DAT", true},
      {"here\\user.dat", true},
      {"bulls\\top.ans", true},
      {"newuser.dat", false},
      {"bulls\\user.dat", false},
      {"user.dat.bak", false},
      {"..\\user.dat", false},
      {"missing\\user.dat", false},
      {"other.dat", false},
      {".", false},
      {"", false},
  };
  // The same answers with the other names beside "user.dat".
  constexpr std::string_view kNames[] = {"options.cfg", "user.dat", "history.dat"};
  // A view of "user.dat" alone. Running the table with this and with the full list shows that a
  // match does not depend on the name's place in the list and that the additional names cause no
  // false ones.
  const std::span<const std::string_view> user_dat(kNames + 1, 1);
  for (const auto& [name, same] : cases) {
    EXPECT_EQ(SameDosEntryAsAny(name, user_dat), same) << name;
    EXPECT_EQ(SameDosEntryAsAny(name, kNames), same) << name;
  }
  // A game file not yet created is still the entry its name will make.
  EXPECT_TRUE(SameDosEntryAsAny("C:" + dos_directory + "\\History.Dat", kNames));
  // Same path as above, but history.dat is not in this one-name list, so finding the right
  // directory is not enough.
  EXPECT_FALSE(SameDosEntryAsAny("C:" + dos_directory + "\\History.Dat", user_dat));
  EXPECT_FALSE(SameDosEntryAsAny("bulls\\history.dat", kNames));
  // A link to a game file that exists only in capitals.
  WriteHostFile("OPTIONS.CFG", "0");
  ASSERT_EQ(symlink("../OPTIONS.CFG", "bulls/opt.lnk"), 0);
  EXPECT_TRUE(SameDosEntryAsAny("bulls\\opt.lnk", kNames));
  // Leaves "options.cfg" out of the list. The link is then false, which shows that the match above
  // came from that name, found on disk as OPTIONS.CFG.
  EXPECT_FALSE(SameDosEntryAsAny("bulls\\opt.lnk", std::span<const std::string_view>(kNames + 1, 2)));
}

// A game directory other than the current one: its files by any spelling, a link to one, and a
// file of the same name here or in another folder, which is not one of them.
TEST_F(DosFileTest, SameEntryInAnotherDirectoryAndEntriesInAFolder) {
  MakeHostDirectory("game");
  MakeHostDirectory("game/bulls");
  WriteHostFile("game/user.dat", "players");
  // Has the same name as the file in game but is another file in another directory, so the bare
  // "user.dat" must be false when the names are taken in game.
  WriteHostFile("user.dat", "another game's players");
  ASSERT_EQ(symlink("../user.dat", "game/bulls/top.ans"), 0);
  constexpr std::string_view kNames[] = {"user.dat", "history.dat"};
  const std::pair<std::string, bool> cases[] = {
      {"game\\user.dat", true},
      {"GAME\\USER.DAT", true},
      {"game\\bulls\\..\\User.dat", true},
      {"game\\bulls\\top.ans", true},
      {"game\\history.dat", true},  // not made yet
      {"user.dat", false},
      {"game\\bulls\\user.dat", false},
      {"game", false},
      {"game\\", false},
  };
  for (const auto& [name, same] : cases) {
    EXPECT_EQ(SameDosEntryAsAnyIn("game", name, kNames), same) << name;
    EXPECT_EQ(SameDosEntryAsAnyIn(".\\GAME\\", name, kNames), same) << name;
  }
  EXPECT_TRUE(SameDosEntryAsAnyIn("", "user.dat", kNames));
  // Both arguments spell the folder alike, but it does not exist, so there is no device and inode
  // to compare and equal text does not count.
  EXPECT_FALSE(SameDosEntryAsAnyIn("missing", "missing\\user.dat", kNames));

  // The entry need not exist, but its parent must be the folder itself. "game\\bulls" and
  // "game\\bulls\\." name the folder and not something in it, and "sub\\x" would lie one level
  // deeper.
  const std::pair<std::string, bool> inside[] = {
      {"game\\bulls\\new.txt", true},
      {"GAME\\Bulls\\..\\BULLS\\top.ans", true},
      {"game\\user.dat", false},
      {"game\\bulls", false},
      {"game\\bulls\\.", false},
      {"game\\bulls\\sub\\x", false},
  };
  for (const auto& [name, in] : inside) EXPECT_EQ(DosEntryIsIn("game\\bulls", name), in) << name;
}

}  // namespace
}  // namespace platform
