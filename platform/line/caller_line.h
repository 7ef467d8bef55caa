// The caller's line on descriptors the program did not open itself: its standard input/output,
// or a descriptor the BBS handed over (named in its drop file). A terminal device among them is
// the BBS's: its modes and descriptor flags are kept before the line is put in raw mode, and
// put back at every end of the program, a crash included.
#pragma once

namespace platform {

// The emulated PC's COM ports, COM1 to kComPorts.
inline constexpr int kComPorts = 4;
// The index (0 to kComPorts - 1) of COMn. A number outside them comes only from the program's own
// code, so it is a fault of the program (ProgramFault, platform/crash/program_fault.h).
int ComPortIndex(int port_number);

// True when the environment makes standard input/output a caller's line: some QUIZLORD_COMn is
// "stdio", "fd:0" or "fd:1". The local console then runs headless, because the sysop's view
// cannot share the caller's terminal.
bool StdioIsCallersLine();

// Makes descriptor `fd`, inherited from the BBS, the line of COMn in place of the
// configured one, when the port is first used. A negative `fd` forgets it. `telnet`: the BBS
// says the connection is a telnet client's (it has negotiated with the client already, so the
// door takes the session over rather than greeting again); it counts only for a socket.
void UseInheritedLine(int port_number, int fd, bool telnet = false);
// The descriptor given for COMn, or -1.
int InheritedLine(int port_number);
bool InheritedLineIsTelnet(int port_number);

// Keeps the terminal modes of `fd` (when it is a terminal) and the status flags of `fd` and
// `out_fd`, once per descriptor, so that RestoreLineModes can put them back. The first call
// registers RestoreLineModes to run at the program's end and on a crash signal. Room is kept for
// the two descriptors of each COM port (kMaxKeptLineDescriptors); more is a fault of the program.
inline constexpr int kMaxKeptLineDescriptors = 2 * kComPorts;
void KeepLineModes(int fd, int out_fd);
// Forgets what was kept for `fd`, which its line is about to close: the number may be reused by
// another file, which must not get the line's modes at the end.
void ForgetLineModes(int fd);
// Puts back what KeepLineModes kept. Idempotent; async-signal-safe.
void RestoreLineModes();

}  // namespace platform
