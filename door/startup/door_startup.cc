#include "door/startup/door_startup.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "door/console/door_output.h"
#include "door/console/status_line.h"
#include "door/multitask/multitasker.h"
#include "door/serial/com_port.h"
#include "door/session/door_session.h"
#include "door/session/drop_files.h"
#include "door/sysop/sysop_keys.h"
#include "platform/files/dos_file.h"
#include "platform/host/host.h"
#include "platform/local/display.h"
#include "platform/local/keyboard.h"
#include "platform/local/screen.h"
#include "platform/process/exit.h"
#include "platform/text/blanks.h"
#include "platform/text/decimal_text.h"
#include "platform/text/upper_case.h"
#include "platform/time/clock.h"

namespace {

// Messages begin with the code-page-437 square (0xFE) and a blank; errors with two beeps.
constexpr std::string_view kBullet = "\xFE ";
constexpr std::string_view kBeeps = "\a\a";

using DropFileReader = void (*)();

struct BbsType {
  std::string_view keyword;
  DropFileReader reader;
};

constexpr BbsType kBbsTypes[] = {
    {"GAP", ReadDoorSys},   {"PCB", ReadPcboard},    {"SF", ReadSfdoors},
    {"RBBS", ReadDorinfo},  {"WC", ReadCallinfo},    {"TRIBBS", ReadTribbs},
    {"WWIV", ReadChainTxt}, {"DOOR32", ReadDoor32},
};

void Message(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  String text(kBullet);
  text.Append(a);
  text.Append(b);
  text.Append(c);
  platform::WriteLocalMessage(text);
}

[[noreturn]] void Fail(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  platform::WriteLocalMessage(kBeeps);
  Message(a, b, c);
  platform::WriteLocalMessage("\r\n");
  platform::ProgramExit(0, platform::Ending::kStartupError);
}

// The name typed at the local console. Control characters other than backspace and Enter are
// not taken into the name, and extended keys are passed over.
void ReadTypedLine(String& line) {
  platform::Keyboard& keyboard = platform::GetKeyboard();
  platform::Screen& screen = platform::LocalScreen();
  line.Clear();
  for (;;) {
    std::uint8_t key = keyboard.ReadKey();
    if (key == 0) {
      keyboard.ReadKey();
    } else if (key == 13) {
      screen.WriteText("\r\n");
      return;
    } else if (key == 8) {
      if (!line.empty()) {
        line.PopBack();
        screen.WriteText("\b \b");
      }
    } else if (key >= 32 && !line.full()) {
      line.Append(static_cast<char>(key));
      screen.WriteChar(key);
    }
  }
}

// The caller's name goes into the game's files, history.dat (a CR LF text file) among them,
// where a CR, LF or Ctrl-Z would break or cut the file for every later start. So each control
// character becomes a blank, and then the blanks at both ends go.
void CleanUserName(String& name) {
  ControlsToBlanks(name);
  TrimBlanks(name);
}

void LocalLogon() {
  Message("Local Logon\r\n");
  DoorSession& door = Door();
  do {
    Message("Please enter your name: ");
    platform::RefreshDisplay();
    ReadTypedLine(door.UserName);
    CleanUserName(door.UserName);
  } while (door.UserName.empty());
}

// DOOR.CFG's line 1, the BBS type, until the drop file is read.
String configured_bbs_type;

void ReadConfigLines(platform::TextFile& file, String& bbs_type) {
  DoorSession& door = Door();
  int error = file.ReadLine(bbs_type);
  if (error == platform::kDosOk) error = file.ReadLine(door.DropFilePath);
  if (error == platform::kDosOk) error = file.ReadLine(door.BbsName);
  if (error == platform::kDosOk) error = file.ReadLine(door.SysopName);
  std::int32_t locked = 0;
  if (error == platform::kDosOk) error = file.ReadNumber(locked);
  door.LockedBaudRate = locked;
  file.Close();
  if (error != platform::kDosOk) Fail("Error in configuration file '", platform::ParamStr(1), "'!");
}

// DOOR.CFG's BBS type among the door's, or the end of the program with its message.
const BbsType& CheckedBbsType() {
  String keyword = platform::UpperCase(configured_bbs_type);
  for (const BbsType& candidate : kBbsTypes) {
    if (candidate.keyword == keyword.view()) return candidate;
  }
  Fail("Error in configuration--invalid BBS type '", keyword, "'!");
}

// "/Nn" among the parameters after the first (any letter case) names the door's node: a BBS
// that runs several nodes gives each its own number, and its own DORINFOn.DEF.
void SetNodeFromCommandLine() {
  for (int index = 2; index <= platform::ParamCount(); ++index) {
    String parameter = platform::UpperCase(platform::ParamStr(index));
    if (parameter.size() < 3 || parameter.view().substr(0, 2) != "/N") continue;
    std::int32_t node = platform::TextToNumber(parameter.view().substr(2));
    if (node < 1 || node > INT16_MAX) continue;
    Door().NodeNumber = static_cast<std::int16_t>(node);
    SetDorinfoNode(static_cast<std::int16_t>(node));
  }
}

// Whatever filled the session (any drop-file reader, or the local logon), the name is cleaned
// here. A name with nothing left would make a nameless player that every nameless caller
// shares: the door ends instead.
void CheckUserName() {
  DoorSession& door = Door();
  CleanUserName(door.UserName);
  if (door.UserName.empty()) Fail("ERROR: The drop file gives no caller name!");
}

void SetFirstName() {
  DoorSession& door = Door();
  std::string_view name = door.UserName.view();
  door.FirstName = name.substr(0, name.find(' '));
}

void SetNonstandardIrq() {
  if (platform::ParamCount() < 2) return;
  std::int32_t irq = platform::TextToNumber(platform::ParamStr(2));
  if (irq < 0 || irq > 15) Fail("ERROR: Invalid Nonstandard IRQ!");
  Door().NonstandardIrq = static_cast<std::int16_t>(irq);
}

void SetStartTime() {
  platform::TimeOfDay now = platform::GetClock().Now();
  Door().StartTime = {static_cast<std::int16_t>(now.hour), static_cast<std::int16_t>(now.minute),
                      static_cast<std::int16_t>(now.second)};
}

void LayOutLocalScreen() {
  platform::Screen& screen = platform::LocalScreen();
  screen.set_attribute(0x07);
  screen.SetWindow(1, 1, 80, 25);
  screen.ClearWindow();
  screen.SetWindow(1, 1, 80, 23);
  DoorStatusLine(true);
}

// The caller's name as the drop file or the local logon gave it, kept for the end line: the game
// later writes UserName in capitals, and the log should name the caller as the BBS's own log does.
String logged_name;

// The session as the end line in the BBS's log names it: "quizlord: node 1: John Doe". Plain
// copies only: a crash signal's handler calls this too.
std::size_t NameSession(char* out, std::size_t capacity) {
  std::size_t used = 0;
  const auto add = [&](std::string_view text) {
    for (char c : text) {
      if (used < capacity) out[used++] = c;
    }
  };
  const DoorSession& door = Door();
  add("quizlord: node ");
  add(DecimalText(door.NodeNumber));
  add(": ");
  std::string_view name = !logged_name.empty() ? logged_name.view() : door.UserName.view();
  add(name.empty() ? std::string_view("(no caller)") : name);
  return used;
}

}  // namespace

void DoorReadConfigFile() {
  if (platform::ParamCount() < 1) Fail("ERROR: Config file name not specified on command line!");
  platform::TextFile file;
  if (file.OpenRead(platform::ParamStr(1)) != platform::kDosOk) {
    Fail("ERROR: Unable to open file '", platform::ParamStr(1), "'!");
  }
  ReadConfigLines(file, configured_bbs_type);
}

bool DoorIsLocalLogon() {
  return platform::ParamCount() >= 2 && platform::UpperCase(platform::ParamStr(2)) == "/L";
}

void DoorCheckBbsType() { CheckedBbsType(); }

void DoorReadDropFile() {
  DoorSession& door = Door();
  if (door.DropFilePath.empty() || door.DropFilePath.back() != '\\') door.DropFilePath.Append('\\');
  SetNodeFromCommandLine();
  CheckedBbsType().reader();
  CheckUserName();

  if (door.LockedBaudRate != 0) {
    char speed[48];
    std::snprintf(speed, sizeof speed, "Serial port locked at: %ld\r\n", static_cast<long>(door.LockedBaudRate));
    Message(speed);
  }
}

void DoorReadConfig() {
  DoorReadConfigFile();
  if (DoorIsLocalLogon()) {
    LocalLogon();
  } else {
    DoorReadDropFile();
  }
}

void DoorStartup() {
  InstallSysopKeys();
  MultitaskerKind = MultitaskerDetect();
  platform::SetExitHandler(DoorShutdown);
  logged_name.Clear();
  platform::SetSessionName(NameSession);
  // The local screen is always a colour text screen here, so there is no monochrome buffer.
  DoorReadConfig();
  logged_name = Door().UserName;
  SetFirstName();
  SetNonstandardIrq();
  DoorSession& door = Door();
  // A local session (BaudRate 0) sends nothing to a port and never asks for its carrier, so it
  // opens none, also where the drop file names one (as BBSes write it for the sysop's own logon):
  // that port may be the machine's console.
  if (door.BaudRate != 0) ComOpen(door.ComPort);
  ComSetParams(door.LockedBaudRate != 0 ? door.LockedBaudRate : door.BaudRate, 8, 0, 1);
  SetStartTime();
  LayOutLocalScreen();
}

void DoorShutdown() {
  DoorSetColor(7, 0);
  ComClose();
  platform::Screen& screen = platform::LocalScreen();
  screen.set_attribute(0x07);
  screen.SetWindow(1, 24, 80, 25);
  screen.ClearWindow();
}
