// What the program puts back even when it dies by a crash signal (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT): the sysop's terminal, the BBS's line. On such a signal every registered
// function runs, the last registered first, and then the program dies by the signal.
#pragma once

namespace platform {

// `restore` must be async-signal-safe. Registering one twice registers it once.
void RestoreOnCrash(void (*restore)());
// Takes `restore` out again; with none left the handlers from before the first registration
// are back.
void StopRestoringOnCrash(void (*restore)());
// While the registered functions run: the crash signal that called them; 0 otherwise.
int CrashSignal();

}  // namespace platform
