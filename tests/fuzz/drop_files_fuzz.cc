// Every drop-file reader over any file: it fills the session or ends the program with its
// message and exit code 0; nothing else (no run-time error, no fault).
// Input: the first byte picks the reader; the rest is its file. PCBOARD.SYS and the USERS file
// it points into are split at the first "#USERS#".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/session/door_session.h"
#include "door/session/drop_files.h"
#include "platform/local/display.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/temp_dir.h"

namespace {

struct Reader {
  const char* file_name;
  void (*read)();
};

const Reader kReaders[] = {
    {"DOOR.SYS", ReadDoorSys},         {"DORINFO1.DEF", ReadDorinfo}, {"CALLINFO.BBS", ReadCallinfo},
    {"SFDOORS.DAT", ReadSfdoors},      {"PCBOARD.SYS", ReadPcboard},  {"CHAIN.TXT", ReadChainTxt},
    {"TRIBBS.SYS", ReadTribbs},
};
constexpr std::size_t kReaderCount = sizeof kReaders / sizeof kReaders[0];

// The readers' messages would flood the fuzzer's output.
class IgnoredMessages : public platform::MessageSink {
 public:
  void Write(std::string_view) override {}
};
IgnoredMessages ignored_messages;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool made = false;
  fuzz_support::FreshProgram();
  if (!made) {
    testing_support::MakeHostDirectory("node");
    platform::InstallMessageSink(&ignored_messages);
    made = true;
  }
  fuzz_support::InputParts input(data, size);
  const Reader& reader = kReaders[input.TakeByte() % kReaderCount];
  if (reader.read == ReadPcboard) {
    fuzz_support::WriteFile(std::string("node/") + reader.file_name, input.Next("#USERS#"));
    fuzz_support::WriteFile("node/USERS", input.rest());
  } else {
    fuzz_support::WriteFile(std::string("node/") + reader.file_name, input.rest());
  }
  Door().DropFilePath = "node\\";

  try {
    reader.read();
  } catch (const testing_support::ProgramEnded& end) {
    fuzz_support::Check(end.code == 0, "a drop file that cannot be read ends with code 0");
  }
  return 0;
}
