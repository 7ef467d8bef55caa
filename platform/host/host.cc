#include "platform/host/host.h"

#include "platform/line/caller_line.h"
#include "platform/local/local_terminal.h"
#include "platform/process/exit.h"

namespace platform {

namespace {

int argument_count = 0;
char** arguments = nullptr;

}  // namespace

void SetCommandLine(int argc, char** argv) {
  argument_count = argc;
  arguments = argv;
}

void InitializeHost(int argc, char** argv) {
  SetCommandLine(argc, argv);
  InstallSignalHandlers();
  // Standard input/output that carry the caller are no sysop's screen: headless then.
  if (!StdioIsCallersLine()) OpenLocalTerminal(0, 1);
}

int ParamCount() { return argument_count > 0 ? argument_count - 1 : 0; }

std::string_view ParamStr(int index) {
  if (index < 0 || index >= argument_count || arguments == nullptr) return {};
  return arguments[index];
}

}  // namespace platform
