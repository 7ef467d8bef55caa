// Programs the end-to-end tests run in the background beside the door (a mailer, an accept
// engine), and the loopback ports they listen on.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

// A port on the loopback address that nothing listens on just now. The program that binds it a
// moment later may find it taken by another first: the caller then tries another.
int UnusedLoopbackPort();

// Starts `arguments` (the program and its arguments) in a process group of its own, with the
// doors' environment (DoorEnvironment), standard input /dev/null and standard output and error
// appended to `output`. It gets SIGTERM should this program die without stopping it (a crash of
// the test), so no program outlives its test. The lists are made before the fork: the child only
// calls what is safe between fork and exec in a program with threads.
pid_t SpawnInOwnGroup(std::vector<std::string> arguments, const std::string& output);

}  // namespace e2e
