/*
 * Registers DoorShell as it is, since it works inside a chat, and a guarded DoorChat.
 */
#include "door/sysop/sysop_keys.h"

#include "door/console/door_input.h"
#include "door/sysop/door_chat.h"
#include "door/sysop/door_shell.h"

namespace {

void StartChat() {
  if (!ChatActive) DoorChat();
}

}  // namespace

void InstallSysopKeys() { DoorServeSysopKeys(DoorShell, StartChat); }
