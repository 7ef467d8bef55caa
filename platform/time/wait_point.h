// Where the program sleeps. Every wait and pause of the door comes here: what the door has
// written is sent first (the UARTs' collected output, the bytes a wire's layers still hold, the
// sysop's screen when its picture is due), then the process sleeps until a watched descriptor is
// ready, a signal comes or
// the wait's time is up, and afterwards the emulated hardware is served (received bytes
// delivered as interrupts, the modem lines followed) and pending signals end the program. Those
// services stand above the wait point and register with it (below); it knows none of them. The
// waits on one descriptor (a caller being accepted, a terminal's answer, a line's or the sysop
// terminal's output draining, the lock the game's nodes share) sleep through the same sleeper.
// Two waits block elsewhere, in the kernel: the sysop's tools' for that lock
// (platform/files/file_lock.h) and the door's for a program it runs
// (platform/host/dos_process.h). The clock (platform/time/clock.h) only tells the time.
#pragma once

#include <cstdint>

namespace platform {

// What may end a sleep early besides a signal.
enum class WakeOn {
  kInputOrOutput,  // a watched descriptor readable, or writable while output is held up
  kOutputOnly,     // only a line that can take held-up output (a pause ignores keys)
};

// The sleeping itself: the real one polls the descriptors; tests install a fake that moves a
// fake clock on.
class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Sleeps on the watched descriptors at most `max_ms` (0: just looks); may return early for no
  // reason.
  virtual void Sleep(int max_ms, WakeOn wake_on) = 0;
  // Sleeps until `fd` alone is readable (`for_output` false) or writable, at most `max_ms`; true
  // when it is (or reports an error or hang-up), false when the time is up or a signal came.
  virtual bool SleepOn(int fd, bool for_output, int max_ms) = 0;
  // Takes the exclusive advisory lock (flock) of `fd`, which a try just found held, waiting for
  // the holder at most `max_ms`; true when taken. The real one waits in the kernel, so that the
  // lock passes to a waiter the moment its holder lets go.
  virtual bool LockWithin(int fd, int max_ms) = 0;
};

Sleeper& GetSleeper();
void InstallSleeper(Sleeper* sleeper);  // nullptr puts the real one back

// What the wait point serves. Each service registers itself when it comes into being, as the
// restores of a crash do (platform/crash/crash_restore.h): the serial lines when a UART is first
// wired or a driver first queues output (platform/pc/io_ports.h), the sysop's screen and keyboard
// when a display or a keyboard (or the headless one) is installed (platform/local), the end
// signals when their handlers are installed (platform/process/exit.h). Before that a service has
// nothing to serve (the headless screen and keyboard neither), and the wait point serves nothing
// of it. A registration replaces the one before. The table is fixed, one entry a service, and a
// wait serves them in its own order, whatever the order they registered in: before the sleep the
// lines' output, then the screen, then the end signals; after it the lines, then the end signals.
//
// The caller's lines: `send_output` hands their pending output on without waiting, true when a
// line was found ended, or bytes were taken in from one, meanwhile; `serve` moves bytes between
// the lines and the emulated hardware after a sleep and delivers the interrupts that follow;
// `carrier_needs_asking` is true while a line's carrier drop is only seen by asking its modem.
struct LineService {
  bool (*send_output)();
  void (*serve)();
  bool (*carrier_needs_asking)();
};
void ServeLinesAtWaitPoint(const LineService& lines);
// The sysop's screen: `refresh_when_due` draws it on the sysop's terminal when its picture is due;
// `ms_until_due` gives the milliseconds until a picture put off is due (0: now), -1 when none is.
void ServeDisplayAtWaitPoint(void (*refresh_when_due)(), int (*ms_until_due)());
// The sysop's keyboard: the milliseconds until a key becomes ready with no more input (a lone
// ESC), -1 when none is on its way.
void ServeKeyboardAtWaitPoint(int (*ms_until_key)());
// The end signals: turns a pending one into the end of the program.
void CheckSignalsAtWaitPoint(void (*check_signals)());

// Sends what is pending without waiting: the lines' output (a driver's queued output, every wired
// UART's output and its wire's held bytes), then the local screen onto the sysop's terminal when
// it is due (a wait is cut short for a picture put off). The file operations (platform/dos_file)
// call it too, so that the caller has what the door wrote before the door does slow file work.
// True when a caller's line was found ended, or its bytes were taken in, while its output was
// sent.
bool SendPendingOutput();

// Serves the emulated hardware without sleeping: moves bytes between the UARTs and their
// wires and delivers the interrupts that follow.
void ServiceHardware();

// How often a line's carrier is asked while no descriptor would report its drop.
inline constexpr int kCarrierCheckMs = 500;

// Waits until input may have arrived (a local key, a byte or a hang-up on a caller's line), at
// most `max_ms`; a line found ended, or bytes taken in from it, while its pending output goes
// out end the wait at once, since no descriptor would report them any more. The sleep is shortened
// to the local keyboard's next key time (a lone ESC becoming a key), to the time the sysop's
// picture put off is due and, while a line's carrier is only seen by asking the modem, to
// kCarrierCheckMs. May return early. May end the program (a pending SIGHUP or SIGTERM).
void WaitForEvent(int max_ms);

// A pause of `ms` milliseconds that input does not shorten; the hardware stays served and the
// sysop's picture is drawn when due. May end the program (a pending signal).
void Pause(int ms);

// Waits until `fd` is readable (`for_output` false) or writable, at most `max_ms`, through the
// installed sleeper; true when it is (or reports an error or hang-up), false when the time is up
// or a signal came. Sends nothing and serves nothing: for waits before the emulated hardware is
// wired (a TCP caller being accepted, a terminal's answer at connect) and for output that must
// drain (a line's at its end, a stalled sysop terminal's). Never ends the program: it may run
// inside the exit.
bool WaitForDescriptor(int fd, bool for_output, int max_ms);
// Takes `fd`'s exclusive advisory lock, which a try just found held, waiting at most `max_ms` for
// the holder, through the sleeper; true when taken.
bool LockWithin(int fd, int max_ms);

// True once after a sleep whose poll watched `fd` for input and found none, within the same
// millisecond of the coarse clock: a look for input right after the wake may be skipped, since
// it would ask the kernel what the poll just answered. Any later call asks again (false).
bool TakeNoInputSinceWake(int fd);
// The same answer for any number of looks until the clock moves on or the next sleep, for a
// reader that looks again before every wait (the local keyboard): a key that comes meanwhile is
// seen by the next look in a later millisecond, or at once by the next sleep's poll.
bool NoInputSinceWake(int fd);

// Descriptors whose readiness ends WaitForEvent early (the local terminal, the caller's line):
// at most kMaxWatched, the sysop's terminal and the input and output of each of the four COM
// ports. Watching more is a fault of the program (ProgramFault, platform/crash/program_fault.h).
inline constexpr int kMaxWatched = 1 + 2 * 4;
void WatchInput(int fd);
void UnwatchInput(int fd);
// Also ends WaitForEvent when `fd` can be written (while output to the line is held up).
void WatchOutput(int fd);
void UnwatchOutput(int fd);

}  // namespace platform
