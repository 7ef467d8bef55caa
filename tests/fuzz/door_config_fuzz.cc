// The door's configuration file over any bytes, with the command line's local logon and node:
// the door either ends with its message and exit code 0 or goes on with a drop-file path that
// ends in a backslash and a caller's name that is not empty and holds no control character
// and no blank at either end. The drop file a configuration may name ("node", DOOR.SYS) is a
// valid one.
// Input: the first byte's bit 0 picks the local logon (/L), bit 1 a node (/N and the second
// byte); then DOOR.CFG, and after "#KEYS#" what the sysop types for the local logon.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/session/door_session.h"
#include "door/session/drop_files.h"
#include "door/startup/door_startup.h"
#include "platform/host/host.h"
#include "platform/local/display.h"
#include "platform/process/exit.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/door_sys_text.h"
#include "tests/support/temp_dir.h"

namespace {

// The start-up messages stay on the local screen: no terminal to show them, nor a log.
class QuietDisplay : public platform::Display {
 public:
  void Refresh(const platform::Screen&) override {}
  void Restore() override {}
  bool attached() const override { return true; }
};

void SetArguments(const std::vector<std::string>& arguments) {
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  texts = arguments;
  texts.insert(texts.begin(), "quizlord");
  pointers.clear();
  for (std::string& text : texts) pointers.push_back(text.data());
  platform::SetCommandLine(static_cast<int>(pointers.size()), pointers.data());
}

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

void CheckName(std::string_view name) {
  fuzz_support::Check(!name.empty() && name.front() != ' ' && name.back() != ' ',
                      "a name without blanks around it");
  for (char c : name) fuzz_support::Check(!IsControl(c), "no control character in the name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool made = false;
  fuzz_support::FreshProgram();
  if (!made) {
    static QuietDisplay quiet;
    platform::InstallDisplay(&quiet);
    testing_support::MakeHostDirectory("node");
    fuzz_support::WriteFile(
        "node/DOOR.SYS", testing_support::DoorSysText({{1, "COM0:"}, {2, "0"}, {10, "Ann Lee"}}));
    made = true;
  }
  SetDorinfoNode(0);
  platform::SetExitHandler(nullptr);
  fuzz_support::InputParts input(data, size);
  const std::uint8_t flags = input.TakeByte();
  const std::uint8_t node = input.TakeByte();
  std::vector<std::string> arguments = {"door.cfg"};
  const bool local = (flags & 1) != 0;
  if (local) arguments.push_back("/L");
  if ((flags & 2) != 0) arguments.push_back("/N" + std::to_string(node));
  SetArguments(arguments);
  fuzz_support::WriteFile("door.cfg", input.Next("#KEYS#"));
  fuzz_support::Keyboard().Type(input.rest());
  fuzz_support::Keyboard().Type("\rZ\r");  // a name at last, should the keys give none

  try {
    DoorReadConfig();
  } catch (const testing_support::ProgramEnded& end) {
    fuzz_support::Check(end.code == 0, "a configuration that cannot be used ends with code 0");
    return 0;
  }
  if (local) {
    CheckName(Door().UserName.view());
  } else {
    fuzz_support::Check(!Door().DropFilePath.empty() && Door().DropFilePath.back() == '\\',
                        "the drop-file path ends in a backslash");
  }
  return 0;
}
