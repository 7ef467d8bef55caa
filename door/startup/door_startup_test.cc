#include "door/startup/door_startup.h"

#include <gtest/gtest.h>

#include "door/serial/com_port.h"
#include "door/session/door_session.h"
#include "platform/line/serial_wire.h"
#include "platform/local/screen.h"
#include "platform/process/exit.h"
#include "tests/support/default_serial_line.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_sys_text.h"
#include "tests/support/fake_file_system.h"

namespace {

using testing_support::ScreenText;

class DoorStartupTest : public testing_support::DoorTest {
 protected:
  int Start() { return RunUntilExit([] { DoorStartup(); }); }
  // The first characters of a screen row, without the trailing blanks.
  std::string Row(int y) {
    std::string text = ScreenText(y);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

struct ConfigCase {
  const char* name;
  std::vector<std::string> args;
  const char* config;  // written to door.cfg, or nullptr for none
  std::string message;
};

const ConfigCase kFailures[] = {
    {"no parameter", {}, nullptr, "\xFE ERROR: Config file name not specified on command line!"},
    {"missing file", {"missing.cfg"}, nullptr, "\xFE ERROR: Unable to open file 'missing.cfg'!"},
    {"line 5 not a number", {"door.cfg"}, "GAP\r\nC:\\BBS\r\nMy BBS\r\nSysop\r\nfast\r\n",
     "\xFE Error in configuration file 'door.cfg'!"},
    {"keyword with a leading blank", {"door.cfg"}, " gap\r\n\r\n\r\n\r\n0\r\n",
     "\xFE Error in configuration--invalid BBS type ' GAP'!"},
    {"empty file", {"door.cfg"}, "", "\xFE Error in configuration--invalid BBS type ''!"},
    {"binary junk", {"door.cfg"}, "\x01\x02\xff\xfe\x1a", "\xFE Error in configuration--invalid BBS type '\x01\x02\xff\xfe'!"},
};

TEST_F(DoorStartupTest, ConfigurationFailuresEndWithTheirMessageAndCode0) {
  for (const ConfigCase& c : kFailures) {
    SCOPED_TRACE(c.name);
    ResetState();
    if (c.config) WriteFile("door.cfg", c.config);
    SetArguments(c.args);
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(Row(1), c.message);
    EXPECT_EQ(Row(24), "");  // the exit handler cleared the status rows
    EXPECT_EQ(Row(25), "");
  }
}

TEST_F(DoorStartupTest, OverlongConfigurationLineIsCut) {
  WriteFile("door.cfg", std::string(10000, 'x') + "\r\n\r\n\r\n\r\n0\r\n");
  SetArguments({"door.cfg"});
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(Row(1).substr(0, 45), "\xFE Error in configuration--invalid BBS type 'X");
}

TEST_F(DoorStartupTest, LocalLogonAsksUntilANameIsTyped) {
  WriteFile("door.cfg", "gap\nC:\\BBS\nThe Board\nSam Sysop\n0\n");
  SetArguments({"door.cfg", "/l"});
  keyboard.Type("\r\x01\x02\r\x1bZ\r");  // nothing, only control characters, ESC and Z
  EXPECT_EQ(Start(), -1);
  DoorSession& door = Door();
  EXPECT_EQ(door.UserName.view(), "Z");
  EXPECT_EQ(door.BbsName.view(), "The Board");
  EXPECT_EQ(door.SysopName.view(), "Sam Sysop");
  EXPECT_EQ(door.BaudRate, 0);
  EXPECT_EQ(door.ComPort, 0);
  EXPECT_EQ(door.MinutesAllowed, 60);
  EXPECT_EQ(door.DropFilePath.view(), "C:\\BBS");  // no drop file step
  EXPECT_EQ(door.StartTime.hour, 10);
  // The screen was cleared and the status line drawn with the name.
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(ScreenText(24, 2, 3), "Z ");
  EXPECT_EQ(ScreenText(25, 52, 58), "(LOCAL)");
}

TEST_F(DoorStartupTest, LocalLogonPromptsAreShown) {
  WriteFile("door.cfg", "GAP\r\n");
  SetArguments({"door.cfg", "/L"});
  keyboard.Type("\rAnn Lee\r");
  platform::SetExitHandler(nullptr);
  // Stop right after the config step so the prompts are still on the screen.
  DoorReadConfig();
  EXPECT_EQ(Row(1), "\xFE Local Logon");
  EXPECT_EQ(Row(2), "\xFE Please enter your name:");
  EXPECT_EQ(Row(3), "\xFE Please enter your name: Ann Lee");
  EXPECT_EQ(Door().UserName.view(), "Ann Lee");
}

TEST_F(DoorStartupTest, FirstNameIsTheNameUpToItsFirstBlank) {
  WriteFile("door.cfg", "GAP\r\n");
  for (auto [typed, first] : {std::pair{"Ann Lee Smith", "Ann"}, std::pair{"Cher", "Cher"}}) {
    ResetState();
    WriteFile("door.cfg", "GAP\r\n");
    SetArguments({"door.cfg", "/L"});
    keyboard.Type(std::string(typed) + "\r");
    Start();
    EXPECT_EQ(Door().FirstName.view(), first);
  }
}

TEST_F(DoorStartupTest, ExitHandlerRunsOnceAndClearsTheStatusRows) {
  WriteFile("door.cfg", "GAP\r\n");
  SetArguments({"door.cfg", "/L"});
  keyboard.Type("Ann\r");
  ASSERT_EQ(Start(), -1);
  EXPECT_NE(Row(25), "");
  Door().UserName = "ANN";  // as the game writes it
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunUntilExit([] { platform::ProgramExit(0, platform::Ending::kSysopQuit); }), 0);
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(Row(25), "");
  platform::LocalScreen().SetWindow(1, 24, 80, 25);
  platform::LocalScreen().WriteText("marker");
  // A second end (a run-time error during the end, say) does not run the handler again, and the
  // log has one end line, naming the caller as the logon gave the name.
  EXPECT_EQ(RunUntilExit([] { platform::RuntimeError(106); }), 106);
  EXPECT_EQ(Row(24).substr(0, 6), "marker");
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors.substr(errors.find("quizlord")), "quizlord: node 1: Ann: ended: sysop F9 (exit 0)\nRuntime error 106\n")
      << errors;
}

TEST_F(DoorStartupTest, RuntimeErrorRunsTheHandlerThenShowsItsNumber) {
  WriteFile("door.cfg", "GAP\r\n");
  SetArguments({"door.cfg", "/L"});
  keyboard.Type("Ann\r");
  ASSERT_EQ(Start(), -1);
  EXPECT_EQ(RunUntilExit([] { platform::RuntimeError(100); }), 100);
  EXPECT_EQ(Row(24), "Runtime error 100");
  EXPECT_EQ(Row(25), "");
}

}  // namespace

namespace {

class DropFileStartTest : public DoorStartupTest {
 protected:
  void SetUp() override {
    DoorStartupTest::SetUp();
    // A drop file in this directory for a caller at the local console (COM0:).
    WriteFile("door.cfg", "GAP\r\n\r\nThe Board\r\nSam Sysop\r\n19200\r\n");
    std::string door_sys = "COM0:\r\n2400\r\n8\r\n1\r\n";
    for (int line = 5; line <= 9; ++line) door_sys += "\r\n";
    door_sys += "Ann Lee\r\n";
    WriteFile("DOOR.SYS", door_sys);
  }
};

TEST_F(DropFileStartTest, NonstandardIrqFromTheSecondParameter) {
  const struct {
    const char* parameter;
    int code;
    std::int16_t irq;
  } kCases[] = {{"5", -1, 5}, {"0", -1, 0}, {"word", -1, 0}, {"16", 0, 0}, {"-1", 0, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.parameter);
    ResetState();
    // The drop-file directory is relative: ".\" finds DOOR.SYS here.
    WriteFile("door.cfg", "GAP\r\n.\r\nThe Board\r\nSam Sysop\r\n19200\r\n");
    SetArguments({"door.cfg", c.parameter});
    EXPECT_EQ(Start(), c.code);
    EXPECT_EQ(Door().NonstandardIrq, c.irq);
    if (c.code == 0) {
      EXPECT_EQ(Row(2), "\xFE ERROR: Invalid Nonstandard IRQ!");
    } else {
      EXPECT_EQ(Door().UserName.view(), "Ann Lee");
      EXPECT_EQ(Door().DropFilePath.view(), ".\\");
      EXPECT_EQ(Door().LockedBaudRate, 19200);
    }
  }
}

TEST_F(DropFileStartTest, Door32KeywordReadsDoor32Sys) {
  WriteFile("door.cfg", "door32\r\n.\r\nThe Board\r\nSam Sysop\r\n0\r\n");
  WriteFile("DOOR32.SYS", "0\n-1\n0\n1\n1\nBo Local\nBo\n10\n30\n1\n2\n");
  SetArguments({"door.cfg"});
  EXPECT_EQ(Start(), -1);
  EXPECT_EQ(Door().UserName.view(), "Bo Local");
  EXPECT_EQ(Door().FirstName.view(), "Bo");
  EXPECT_EQ(Door().BaudRate, 0);
  EXPECT_EQ(Door().NodeNumber, 2);
}

// "/Nn" may follow the interrupt line; with DORINFO2.DEF also there only the node tells.
TEST_F(DropFileStartTest, NodeFromTheCommandLineChoosesItsDorinfo) {
  WriteFile("door.cfg", "RBBS\r\n.\r\nThe Board\r\nSam Sysop\r\n0\r\n");
  std::string dorinfo = "\r\n\r\n\r\nCOM0\r\n0 BAUD\r\n0\r\n";
  WriteFile("DORINFO2.DEF", dorinfo + "TWO\r\nX\r\n");
  WriteFile("DORINFO3.DEF", dorinfo + "THREE\r\nX\r\n");
  SetArguments({"door.cfg", "5", "/n3"});
  EXPECT_EQ(Start(), -1);
  EXPECT_EQ(Door().UserName.view(), "THREE X");
  EXPECT_EQ(Door().NodeNumber, 3);
  EXPECT_EQ(Door().NonstandardIrq, 5);
}

TEST_F(DropFileStartTest, NodeFromTheCommandLineStandsWhereTheDropFileHasNone) {
  WriteFile("door.cfg", "GAP\r\n.\r\nThe Board\r\nSam Sysop\r\n0\r\n");
  SetArguments({"door.cfg", "/N7"});
  EXPECT_EQ(Start(), -1);
  EXPECT_EQ(Door().NodeNumber, 1) << "DOOR.SYS line 4 wins";
  ResetState();
  WriteFile("door.cfg", "WWIV\r\n.\r\nThe Board\r\nSam Sysop\r\n0\r\n");
  WriteFile("CHAIN.TXT", "1\r\nAl\r\nAl Bee\r\n");
  SetArguments({"door.cfg", "/N7"});
  EXPECT_EQ(Start(), -1);
  EXPECT_EQ(Door().NodeNumber, 7) << "CHAIN.TXT has no node line";
}

TEST_F(DropFileStartTest, LockedSpeedIsAnnouncedBeforeTheScreenIsCleared) {
  WriteFile("door.cfg", "GAP\r\n.\r\nThe Board\r\nSam Sysop\r\n19200\r\n");
  SetArguments({"door.cfg"});
  platform::SetExitHandler(nullptr);
  DoorReadConfig();
  EXPECT_EQ(Row(1), "\xFE Serial port locked at: 19200");
}

// A BBS type that names no drop file stops the start before any drop file is looked for (it
// would be in the machine's real root here).
TEST_F(DropFileStartTest, EmptyDropPathBecomesTheRootDirectory) {
  WriteFile("door.cfg", "NONE\r\n");
  SetArguments({"door.cfg"});
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(Door().DropFilePath.view(), "\\");
  EXPECT_EQ(Row(1), "\xFE Error in configuration--invalid BBS type 'NONE'!");
}

// A drop file at 0 baud that names COM1, as BBSes write it for the sysop's own logon, on a machine
// whose console is /dev/ttyS0, COM1's default: a local session sends nothing to a port, so it
// opens none and runs. A caller at a speed still gets the port, here refused as the console.
TEST_F(DropFileStartTest, ALocalSessionOpensNoPortWhateverPortTheDropFileNames) {
  struct Case {
    const char* name;
    const char* bbs_type;
    const char* drop_file;
    std::string text;
    bool local;
  };
  const Case cases[] = {
      {"DOOR.SYS at 0 baud", "GAP", "DOOR.SYS",
       testing_support::DoorSysText({{1, "COM1:"}, {2, "0"}, {10, "Sam Sysop"}, {19, "60"}}), true},
      {"DORINFO1.DEF at 0 baud", "RBBS", "DORINFO1.DEF",
       "The Board\r\nSam\r\nSysop\r\nCOM1\r\n0 BAUD,N,8,1\r\n0\r\nSAM\r\nSYSOP\r\n\r\n1\r\n100\r\n60\r\n",
       true},
      {"DOOR.SYS at 2400", "GAP", "DOOR.SYS",
       testing_support::DoorSysText({{1, "COM1:"}, {2, "2400"}, {10, "Ann Lee"}, {19, "60"}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetState();
    testing_support::DefaultSerialLine default_line;
    testing_support::FakeFileSystem files;
    files.Put(platform::kActiveConsoles, "tty0 ttyS0\n");
    files.Put("door.cfg", std::string(c.bbs_type) + "\r\n.\r\nThe Board\r\nSam Sysop\r\n0\r\n");
    files.Put(c.drop_file, c.text);
    SetArguments({"door.cfg"});
    if (c.local) {
      ASSERT_EQ(Start(), -1) << Row(1);
      EXPECT_EQ(Door().ComPort, 1);
      EXPECT_EQ(Door().BaudRate, 0);
      EXPECT_FALSE(ComIsOpen());
      EXPECT_EQ(ScreenText(25, 52, 58), "(LOCAL)");
    } else {
      EXPECT_EQ(Start(), 0);
      EXPECT_EQ(Row(1), "\xFE ERROR: /dev/ttyS0 is the console! Set QUIZLORD_COM1 to the caller's line.");
    }
  }
}

}  // namespace

namespace {

// The caller's name as the drop file gives it, through a text reader and the binary one.
class CallerNameTest : public DoorStartupTest {
 protected:
  int StartWithDoorSys(const std::string& name) {
    ResetState();
    WriteFile("door.cfg", "GAP\r\n.\r\nThe Board\r\nSam Sysop\r\n0\r\n");
    WriteFile("DOOR.SYS", testing_support::DoorSysText({{1, "COM0:"}, {10, name}, {19, "60"}}));
    SetArguments({"door.cfg"});
    return Start();
  }
  // PCBOARD.SYS with `name` in its 25-byte name field (blank-padded) and a USERS record.
  int StartWithPcboard(const std::string& name) {
    ResetState();
    WriteFile("door.cfg", "PCB\r\n.\r\nThe Board\r\nSam Sysop\r\n0\r\n");
    std::string pcboard(128, ' ');
    pcboard[23] = 1;  // USERS record 1
    pcboard[24] = 0;
    pcboard.replace(84, name.size(), name);
    pcboard[125] = '0';
    WriteFile("PCBOARD.SYS", pcboard);
    WriteFile("USERS", std::string(400, ' '));
    SetArguments({"door.cfg"});
    return Start();
  }
};

TEST_F(CallerNameTest, ControlCharactersBecomeBlanksBeforeTrimming) {
  const struct {
    const char* name;
    bool pcboard;
    std::string raw;
    std::string cleaned;
  } kCases[] = {
      {"CR inside a binary name", true, "EVIL\rX", "EVIL X"},
      {"NUL padding and ESC", true, std::string("\x1b[2JBOB\0\0\0", 10), "[2JBOB"},
      {"backspace, tab, DEL and 0xFF", false, "\bAnn\tLee\x7f\xff", "Ann Lee \xff"},
      {"Ctrl-Z inside a binary name", true, "LAST\x1aWINNER", "LAST WINNER"},
      {"plain name untouched", false, "Ann  Lee", "Ann  Lee"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    int code = c.pcboard ? StartWithPcboard(c.raw) : StartWithDoorSys(c.raw);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(Door().UserName.view(), c.cleaned);
    EXPECT_EQ(Door().FirstName.view(), c.cleaned.substr(0, c.cleaned.find(' ')));
  }
}

TEST_F(CallerNameTest, ANameOfNothingButControlsAndBlanksEndsTheDoor) {
  const struct {
    const char* name;
    bool pcboard;
    std::string raw;
  } kCases[] = {
      {"all NUL", true, std::string(25, '\0')},
      {"blanks", false, "    "},
      {"controls and blanks", false, "\x01 \x1b \x7f"},
      {"empty line", false, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.pcboard ? StartWithPcboard(c.raw) : StartWithDoorSys(c.raw), 0);
    EXPECT_EQ(Row(1), "\xFE ERROR: The drop file gives no caller name!");
    EXPECT_EQ(Row(24), "");
  }
}

TEST_F(DoorStartupTest, LocalLogonAsksAgainForANameOfBlanks) {
  WriteFile("door.cfg", "GAP\r\n");
  SetArguments({"door.cfg", "/L"});
  keyboard.Type("   \r  Ann \r");
  EXPECT_EQ(Start(), -1);
  EXPECT_EQ(Door().UserName.view(), "Ann");
}

}  // namespace
