/*
 * Holds two independent tables: the descriptor and telnet flag handed over for each COM port, and
 * the original state of descriptors that a stream is about to change. A stream calls KeepLineModes
 * before it alters flags or modes, and ForgetLineModes before it closes a descriptor.
 * RestoreLineModes writes back whatever is still kept, at normal exit or from a crash signal, so
 * the kept table is a fixed array that needs no allocation.
 */
#include "platform/line/caller_line.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/crash/crash_restore.h"
#include "platform/crash/program_fault.h"

namespace platform {

namespace {

int inherited_fds[kComPorts] = {-1, -1, -1, -1};
bool inherited_telnet[kComPorts] = {};

struct KeptDescriptor {
  int fd;
  // Is -1 when fcntl could not read them; RestoreLineModes then leaves the flags alone.
  int flags;
  bool is_terminal;
  termios modes;
};
KeptDescriptor kept[kMaxKeptLineDescriptors];
volatile sig_atomic_t kept_count = 0;
volatile sig_atomic_t restored = 0;
bool restore_registered = false;

void RegisterRestore() {
  if (restore_registered) return;
  restore_registered = true;
  std::atexit(RestoreLineModes);
  RestoreOnCrash(RestoreLineModes);
}

// The first state kept for a descriptor wins. Opening it again after it was put in raw mode must
// not replace the original modes with raw ones.
void Keep(int fd) {
  if (fd < 0) return;
  for (int i = 0; i < kept_count; ++i) {
    if (kept[i].fd == fd) return;
  }
  if (kept_count == kMaxKeptLineDescriptors) ProgramFault("more line descriptors than kMaxKeptLineDescriptors");
  KeptDescriptor& entry = kept[kept_count];
  entry.fd = fd;
  entry.flags = fcntl(fd, F_GETFL);
  entry.is_terminal = isatty(fd) && tcgetattr(fd, &entry.modes) == 0;
  // Counted only once the entry is filled, so a crash signal during the calls above does not
  // restore a half-written entry.
  kept_count = kept_count + 1;
}

bool IsStdioSetting(const char* setting) {
  return setting != nullptr && (std::strcmp(setting, "stdio") == 0 ||
                                std::strcmp(setting, "fd:0") == 0 ||
                                std::strcmp(setting, "fd:1") == 0);
}

}  // namespace

int ComPortIndex(int port_number) {
  if (port_number < 1 || port_number > kComPorts) ProgramFault("a COM port number outside 1 to kComPorts");
  return port_number - 1;
}

bool StdioIsCallersLine() {
  for (int port = 1; port <= kComPorts; ++port) {
    char variable[16];
    std::snprintf(variable, sizeof variable, "QUIZLORD_COM%d", port);
    if (IsStdioSetting(std::getenv(variable))) return true;
  }
  return false;
}

void UseInheritedLine(int port_number, int fd, bool telnet) {
  const int index = ComPortIndex(port_number);
  // Every negative descriptor is stored as -1, and its telnet flag is cleared with it.
  inherited_fds[index] = fd < 0 ? -1 : fd;
  inherited_telnet[index] = fd >= 0 && telnet;
}

int InheritedLine(int port_number) { return inherited_fds[ComPortIndex(port_number)]; }

bool InheritedLineIsTelnet(int port_number) { return inherited_telnet[ComPortIndex(port_number)]; }

void KeepLineModes(int fd, int out_fd) {
  Keep(fd);
  Keep(out_fd);
  // Arms the restore again, since an earlier RestoreLineModes would otherwise turn the next one
  // into a no-op.
  restored = 0;
  RegisterRestore();
}

// Entry order carries no meaning: with 5, 6, 7 kept, forgetting 5 leaves 7, 6. A descriptor that
// was not kept changes nothing.
void ForgetLineModes(int fd) {
  for (int i = 0; i < kept_count; ++i) {
    if (kept[i].fd != fd) continue;
    // The last entry moves into the gap before the count drops, so that a crash signal in
    // between restores every entry still kept.
    kept[i] = kept[kept_count - 1];
    kept_count = kept_count - 1;
    return;
  }
}

void RestoreLineModes() {
  if (restored) return;
  restored = 1;
  for (int i = 0; i < kept_count; ++i) {
    const KeptDescriptor& entry = kept[i];
    // At once, never waiting for output to drain: a line held up by its flow control must not
    // keep the program from ending. A line already hung up refuses harmlessly.
    if (entry.is_terminal) tcsetattr(entry.fd, TCSANOW, &entry.modes);
    if (entry.flags >= 0) fcntl(entry.fd, F_SETFL, entry.flags);
  }
}

}  // namespace platform
