#include "platform/time/wait_point.h"

#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include "platform/crash/program_fault.h"
#include "platform/time/clock.h"

namespace platform {

namespace {

// What a service that has not registered does: nothing, and nothing due.
bool NoLineEvent() { return false; }
void ServeNothing() {}
int NothingDue() { return -1; }

// The registered services, one entry each; what has not registered does nothing.
struct Services {
  LineService lines{NoLineEvent, ServeNothing, NoLineEvent};
  void (*refresh_display_when_due)() = ServeNothing;
  int (*ms_until_display_due)() = NothingDue;
  int (*ms_until_key)() = NothingDue;
  void (*check_signals)() = ServeNothing;
};
constinit Services services;

struct Watched {
  int fd;
  short events;
};
Watched watched[kMaxWatched];
int watched_count = 0;

void Watch(int fd, short events) {
  for (int i = 0; i < watched_count; ++i) {
    if (watched[i].fd == fd) {
      watched[i].events = static_cast<short>(watched[i].events | events);
      return;
    }
  }
  if (watched_count == kMaxWatched) ProgramFault("more watched descriptors than kMaxWatched");
  watched[watched_count++] = {fd, events};
}

void Unwatch(int fd, short events) {
  for (int i = 0; i < watched_count; ++i) {
    if (watched[i].fd != fd) continue;
    watched[i].events = static_cast<short>(watched[i].events & ~events);
    if (watched[i].events == 0) watched[i] = watched[--watched_count];
    return;
  }
}

// The descriptors the last real sleep watched for input and found without any, and when.
int quiet_fds[kMaxWatched];
int quiet_count = 0;
std::uint64_t quiet_ms = 0;

// A wait for the shared lock blocks in flock, so that the lock passes to a waiter the moment its
// holder lets go, and is cut off by a timer's signal whose handler does nothing (installed
// without SA_RESTART, so flock gives up with EINTR). The timer repeats until disarmed: a wait
// that begins after the first expiry is still cut off by the next.
void IgnoreLockTimer(int) {}

class LockTimer {
 public:
  // False when no timer can be had; the wait then sleeps and tries once more instead. A child
  // process has none of its parent's timers: it makes its own.
  bool Arm(int ms) {
    if (ready_ && owner_ != getpid()) ready_ = false;
    if (!ready_ && !failed_) Create();
    if (failed_) return false;
    const long ns = static_cast<long>(ms % 1000) * 1'000'000L;
    const itimerspec every{{ms / 1000, ns}, {ms / 1000, ns}};
    return timer_settime(timer_, 0, &every, nullptr) == 0;
  }
  void Disarm() {
    const itimerspec stop{};
    timer_settime(timer_, 0, &stop, nullptr);
  }

 private:
  void Create() {
    struct sigaction action{};
    action.sa_handler = IgnoreLockTimer;
    sigemptyset(&action.sa_mask);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    failed_ = sigaction(SIGALRM, &action, nullptr) != 0 ||
              timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0;
    ready_ = !failed_;
    owner_ = getpid();
  }

  timer_t timer_{};
  pid_t owner_ = 0;
  bool ready_ = false;
  bool failed_ = false;
};
LockTimer lock_timer;

class PollSleeper : public Sleeper {
 public:
  void Sleep(int max_ms, WakeOn wake_on) override {
    quiet_count = 0;
    pollfd fds[kMaxWatched];
    int count = 0;
    for (int i = 0; i < watched_count; ++i) {
      short events = wake_on == WakeOn::kOutputOnly ? static_cast<short>(watched[i].events & POLLOUT)
                                                    : watched[i].events;
      if (events != 0) fds[count++] = {watched[i].fd, events, 0};
    }
    int ready = poll(fds, static_cast<nfds_t>(count), max_ms < 0 ? 0 : max_ms);
    if (ready >= 0) {
      quiet_ms = GetClock().CoarseMonotonicMs();
      // Room for output says nothing about input: a line that is only writable is quiet too.
      constexpr short kInputEvents = POLLIN | POLLHUP | POLLERR | POLLNVAL;
      for (int i = 0; i < count; ++i) {
        if ((fds[i].events & POLLIN) && !(fds[i].revents & kInputEvents)) quiet_fds[quiet_count++] = fds[i].fd;
      }
    }
    // A descriptor that reports hang-up or an error would wake every poll at once; stop watching
    // it (its owner notices the closed line when it reads).
    for (int i = 0; ready > 0 && i < count; ++i) {
      if (fds[i].revents & (POLLERR | POLLNVAL | POLLHUP)) Unwatch(fds[i].fd, fds[i].events);
    }
  }

  bool SleepOn(int fd, bool for_output, int max_ms) override {
    pollfd pfd{fd, static_cast<short>(for_output ? POLLOUT : POLLIN), 0};
    return poll(&pfd, 1, max_ms < 0 ? 0 : max_ms) > 0;
  }

  bool LockWithin(int fd, int max_ms) override {
    if (max_ms <= 0) return flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!lock_timer.Arm(max_ms)) {
      poll(nullptr, 0, max_ms);
      return flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    const bool taken = flock(fd, LOCK_EX) == 0;
    lock_timer.Disarm();
    return taken;
  }
};

PollSleeper poll_sleeper;
Sleeper* installed_sleeper = &poll_sleeper;

}  // namespace

Sleeper& GetSleeper() { return *installed_sleeper; }
void InstallSleeper(Sleeper* sleeper) {
  installed_sleeper = sleeper != nullptr ? sleeper : &poll_sleeper;
  quiet_count = 0;
}

bool NoInputSinceWake(int fd) {
  for (int i = 0; i < quiet_count; ++i) {
    if (quiet_fds[i] == fd) return GetClock().CoarseMonotonicMs() == quiet_ms;
  }
  return false;
}

bool TakeNoInputSinceWake(int fd) {
  bool quiet = false;
  for (int i = 0; i < quiet_count; ++i) {
    if (quiet_fds[i] == fd) {
      quiet = GetClock().CoarseMonotonicMs() == quiet_ms;
      quiet_fds[i] = quiet_fds[--quiet_count];
      break;
    }
  }
  return quiet;
}

void ServeLinesAtWaitPoint(const LineService& lines) { services.lines = lines; }

void ServeDisplayAtWaitPoint(void (*refresh_when_due)(), int (*ms_until_due)()) {
  services.refresh_display_when_due = refresh_when_due;
  services.ms_until_display_due = ms_until_due;
}

void ServeKeyboardAtWaitPoint(int (*ms_until_key)()) { services.ms_until_key = ms_until_key; }

void CheckSignalsAtWaitPoint(void (*check_signals)()) { services.check_signals = check_signals; }

bool SendPendingOutput() {
  const bool line_ended = services.lines.send_output();
  services.refresh_display_when_due();
  return line_ended;
}

void ServiceHardware() { services.lines.serve(); }

void WaitForEvent(int max_ms) {
  const bool line_changed = SendPendingOutput();
  services.check_signals();
  int sleep_ms = max_ms < 0 || line_changed ? 0 : max_ms;
  const int key_ms = services.ms_until_key();
  if (key_ms >= 0 && key_ms < sleep_ms) sleep_ms = key_ms;
  if (sleep_ms > kCarrierCheckMs && services.lines.carrier_needs_asking()) sleep_ms = kCarrierCheckMs;
  const int mirror_ms = services.ms_until_display_due();
  if (mirror_ms >= 0 && mirror_ms < sleep_ms) sleep_ms = mirror_ms;
  GetSleeper().Sleep(sleep_ms, WakeOn::kInputOrOutput);
  ServiceHardware();
  services.check_signals();
}

void Pause(int ms) {
  SendPendingOutput();
  const std::uint64_t until = GetClock().MonotonicMs() + static_cast<std::uint64_t>(ms > 0 ? ms : 0);
  for (;;) {
    services.check_signals();
    const std::uint64_t now = GetClock().MonotonicMs();
    if (now >= until) break;
    int sleep_ms = static_cast<int>(until - now);
    const int mirror_ms = services.ms_until_display_due();
    if (mirror_ms >= 0 && mirror_ms < sleep_ms) sleep_ms = mirror_ms;
    GetSleeper().Sleep(sleep_ms, WakeOn::kOutputOnly);
    ServiceHardware();
    services.refresh_display_when_due();
  }
}

bool WaitForDescriptor(int fd, bool for_output, int max_ms) {
  return GetSleeper().SleepOn(fd, for_output, max_ms);
}

bool LockWithin(int fd, int max_ms) { return GetSleeper().LockWithin(fd, max_ms); }

void WatchInput(int fd) { Watch(fd, POLLIN); }
void UnwatchInput(int fd) { Unwatch(fd, POLLIN); }
void WatchOutput(int fd) { Watch(fd, POLLOUT); }
void UnwatchOutput(int fd) { Unwatch(fd, POLLOUT); }

}  // namespace platform
