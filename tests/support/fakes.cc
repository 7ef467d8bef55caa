/*
 * Lets tests control time, waiting, keys, started programs, messages and program exit. Each fake
 * installs itself with the platform in its constructor and installs null in its destructor, not
 * the fake that was there before, so two of one kind should not overlap. FakeSleeper keeps a
 * reference to a FakeClock and moves it on, so the clock must outlive the sleeper. The sleeper's
 * hook runs after the time has moved, which lets a test act at a chosen moment.
 */
#include "tests/support/fakes.h"

#include <poll.h>
#include <sys/file.h>

#include <ctime>

#include "platform/process/exit.h"

namespace testing_support {

namespace {
constexpr std::int64_t kMsPerDay = 86'400'000;

class ThrowingTerminator : public platform::Terminator {
 public:
  void Terminate(int code) override { throw ProgramEnded{code}; }
};
// Static, because CatchProgramExit hands out its address and returns while it stays installed.
ThrowingTerminator throwing_terminator;

// Days from 1970-01-01 to the date. Years are counted from March, so a leap day comes last and one
// formula fits the month lengths. For 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and
// 4 * 146097 + 135080 - 719468 = 0.
std::int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}
}  // namespace

FakeClock::FakeClock() {
  Set(2026, 12, 22, 10, 0, 0);
  platform::InstallClock(this);
}

FakeClock::~FakeClock() { platform::InstallClock(nullptr); }

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second) {
  epoch_ms_ = DaysFromCivil(year, month, day) * kMsPerDay +
              ((hour * 60 + minute) * 60 + second) * std::int64_t{1000};
}

void FakeClock::Advance(std::uint64_t ms) {
  epoch_ms_ += static_cast<std::int64_t>(ms);
  monotonic_ms_ += ms;
}

platform::TimeOfDay FakeClock::Now() {
  // The second remainder keeps times before 1970 in range: -1 ms becomes 86399999, the end of a
  // day.
  std::int64_t in_day = ((epoch_ms_ % kMsPerDay) + kMsPerDay) % kMsPerDay;
  platform::TimeOfDay t;
  t.hour = static_cast<int>(in_day / 3'600'000);
  t.minute = static_cast<int>(in_day / 60'000 % 60);
  t.second = static_cast<int>(in_day / 1000 % 60);
  t.hundredths = static_cast<int>(in_day / 10 % 100);
  return t;
}

platform::CalendarDate FakeClock::Today() {
  // Rounds down, not toward zero: -1 ms is day -1 (1969-12-31), where plain division would give
  // day 0.
  std::int64_t days = epoch_ms_ >= 0 ? epoch_ms_ / kMsPerDay : (epoch_ms_ - kMsPerDay + 1) / kMsPerDay;
  std::time_t seconds = static_cast<std::time_t>(days * 86400);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday};
}

std::int64_t FakeClock::UnixSeconds() {
  return epoch_ms_ >= 0 ? epoch_ms_ / 1000 : (epoch_ms_ - 999) / 1000;
}

FakeSleeper::FakeSleeper(FakeClock& clock) : clock_(clock) { platform::InstallSleeper(this); }
FakeSleeper::~FakeSleeper() { platform::InstallSleeper(nullptr); }

void FakeSleeper::Sleep(int max_ms, platform::WakeOn wake_on) {
  std::uint64_t ms = static_cast<std::uint64_t>(max_ms > 0 ? max_ms : 0);
  const std::uint64_t now = clock_.MonotonicMs();
  // With the clock at 200 and input at 500, a sleep of 1000 is cut to 300. A pause for output only
  // keeps its full length.
  if (wake_on == platform::WakeOn::kInputOrOutput && input_at_ms > now && now + ms > input_at_ms) {
    ms = input_at_ms - now;
  }
  if (wake_on == platform::WakeOn::kOutputOnly) {
    paused_ms_ += ms;
  } else {
    ++waits_;
    if (ms > longest_wait_ms_) longest_wait_ms_ = ms;
  }
  clock_.Advance(ms);
  if (on_wait) on_wait(*this);
}

bool FakeSleeper::SleepOn(int fd, bool for_output, int max_ms) {
  ++descriptor_waits_;
  pollfd ready{fd, static_cast<short>(for_output ? POLLOUT : POLLIN), 0};
  // A descriptor that is already ready returns here, with the clock unmoved and the hook not run.
  if (poll(&ready, 1, 0) > 0) return true;
  std::uint64_t ms = static_cast<std::uint64_t>(max_ms > 0 ? max_ms : 0);
  const std::uint64_t now = clock_.MonotonicMs();
  if (!for_output && input_at_ms > now && now + ms > input_at_ms) ms = input_at_ms - now;
  clock_.Advance(ms);
  if (on_wait) on_wait(*this);
  // Looks again, since the hook may just have made the descriptor ready.
  return poll(&ready, 1, 0) > 0;
}

bool FakeSleeper::LockWithin(int fd, int max_ms) {
  const std::uint64_t ms = static_cast<std::uint64_t>(max_ms > 0 ? max_ms : 0);
  clock_.Advance(ms);
  paused_ms_ += ms;
  // The hook runs before the single try, so it can release the lock in time; LOCK_NB keeps the try
  // from blocking in real time.
  if (on_wait) on_wait(*this);
  return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

FakeProgramRunner::FakeProgramRunner() { platform::InstallProgramRunner(this); }
FakeProgramRunner::~FakeProgramRunner() { platform::InstallProgramRunner(nullptr); }

bool FakeProgramRunner::Run(std::string_view program, std::string_view command_line) {
  runs.push_back({std::string(program), std::string(command_line)});
  // The run is recorded first, so the hook finds it in runs.back(); `fails` is read afterwards, so
  // the hook can still set it.
  if (on_run) on_run(*this);
  return !fails;
}

FakeMessages::FakeMessages() { platform::InstallMessageSink(this); }
FakeMessages::~FakeMessages() { platform::InstallMessageSink(nullptr); }

FakeKeyboard::FakeKeyboard() { platform::InstallKeyboard(this); }
FakeKeyboard::~FakeKeyboard() { platform::InstallKeyboard(nullptr); }

void FakeKeyboard::Type(std::string_view keys) {
  for (char c : keys) keys_.push_back(static_cast<std::uint8_t>(c));
}

void FakeKeyboard::TypeExtended(std::uint8_t scan_code) {
  keys_.push_back(0);
  keys_.push_back(scan_code);
}

std::uint8_t FakeKeyboard::ReadKey() {
  if (keys_.empty()) throw std::logic_error("FakeKeyboard::ReadKey with no key typed");
  std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void CatchProgramExit() { platform::InstallTerminator(&throwing_terminator); }

}  // namespace testing_support
