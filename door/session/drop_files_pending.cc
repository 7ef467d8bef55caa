// Until the drop-file readers are built, a start with a BBS type ends with this message.
#include "door/session/drop_files.h"

#include "platform/display.h"
#include "platform/exit.h"

namespace {
[[noreturn]] void NotYet() {
  platform::WriteLocalMessage("\a\a\xFE Reading BBS drop files is not available yet; start with /L for a local logon.\r\n");
  platform::ProgramExit(0);
}
}  // namespace

void ReadDoorSys() { NotYet(); }
void ReadDorinfo() { NotYet(); }
void ReadCallinfo() { NotYet(); }
void ReadSfdoors() { NotYet(); }
void ReadPcboard() { NotYet(); }
void ReadChainTxt() { NotYet(); }
void ReadTribbs() { NotYet(); }
