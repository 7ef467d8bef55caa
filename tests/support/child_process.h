// Child processes for tests of several programs sharing one directory.
#pragma once

#include <functional>

namespace testing_support {

// Runs `body` in a forked child that ends with its result as exit code (125 when it throws).
// Returns the child's process id.
int StartChild(const std::function<int()>& body);
// As StartChild, with the process id `pid` that an ended process had: the kernel is asked for it
// (which takes root), a few times when another process got it first. Returns -1, with no child
// left, when the id could not be had.
int StartChildWithPid(int pid, const std::function<int()>& body);
// Waits for the child: its exit code, or 128 + the signal that ended it.
int WaitChild(int pid);
// Ends the child at once with SIGKILL (no clean-up of any kind in it).
void KillChild(int pid);

}  // namespace testing_support
