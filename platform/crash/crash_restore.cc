/*
 * Keeps a fixed table of restore functions that one handler walks when a crash signal arrives. The
 * first registration installs that handler and saves the previous actions; removing the last
 * function puts them back, so a later registration installs it again. The handler reads the table
 * and its count, which registration and removal change.
 */
#include "platform/crash/crash_restore.h"

#include <signal.h>

#include <cstring>

namespace platform {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kCrashSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
constexpr int kMaxRestores = 4;

void (*restores[kMaxRestores])() = {};
volatile sig_atomic_t restore_count = 0;
volatile sig_atomic_t crash_signal = 0;
struct sigaction previous_actions[kCrashSignalCount];
bool installed = false;

void PutBackPreviousActions() {
  for (int i = 0; i < kCrashSignalCount; ++i) sigaction(kCrashSignals[i], &previous_actions[i], nullptr);
}

// Async-signal-safe only: the registered restores, then raise. SA_RESETHAND has put the
// default action back, and SA_NODEFER lets it act at once.
void OnCrashSignal(int signal_number) {
  // Set before the loop so that the restores can read it through CrashSignal().
  crash_signal = signal_number;
  for (int i = restore_count - 1; i >= 0; --i) restores[i]();
  raise(signal_number);
}

}  // namespace

void RestoreOnCrash(void (*restore)()) {
  for (int i = 0; i < restore_count; ++i) {
    if (restores[i] == restore) return;
  }
  if (restore_count >= kMaxRestores) return;
  // Filled before the count covers it, as the handler may run between the two lines.
  restores[restore_count] = restore;
  restore_count = restore_count + 1;
  if (installed) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnCrashSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int i = 0; i < kCrashSignalCount; ++i) sigaction(kCrashSignals[i], &action, &previous_actions[i]);
  installed = true;
}

void StopRestoringOnCrash(void (*restore)()) {
  int kept = 0;
  for (int i = 0; i < restore_count; ++i) {
    // Closes gaps in order: removing B from A, B, C leaves A, C.
    if (restores[i] != restore) restores[kept++] = restores[i];
  }
  restore_count = kept;
  if (kept == 0 && installed) {
    PutBackPreviousActions();
    installed = false;
  }
}

int CrashSignal() { return crash_signal; }

}  // namespace platform
