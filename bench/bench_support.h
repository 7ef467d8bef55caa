// Small helpers shared by the benchmark programs.
#pragma once

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tests/support/free_port.h"

namespace bench {

using testing_support::FreePort;

// Seconds on the monotonic clock.
inline double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// User and system CPU seconds a process has used so far, from /proc; -1 when it cannot be read.
inline double CpuSeconds(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* file = std::fopen(path, "r");
  if (!file) return -1;
  char buffer[1024] = {};
  std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  buffer[n] = 0;
  const char* after = std::strrchr(buffer, ')');
  if (after == nullptr) return -1;
  unsigned long utime = 0, stime = 0;
  // After the command name: the state (field 3), then utime and stime are fields 14 and 15.
  std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU seconds the process's main thread has run, to the nanosecond, from /proc's schedstat
// (the tick-counted figure above cannot show a small fraction of a percent); -1 when unreadable.
inline double RunSeconds(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/schedstat", pid);
  FILE* file = std::fopen(path, "r");
  if (!file) return -1;
  unsigned long long ns = 0;
  int got = std::fscanf(file, "%llu", &ns);
  std::fclose(file);
  return got == 1 ? static_cast<double>(ns) / 1e9 : -1;
}

// Times a process has been put back on a processor after sleeping or being preempted (its
// voluntary and involuntary context switches), from /proc; -1 when it cannot be read.
inline long WakeUps(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", pid);
  FILE* file = std::fopen(path, "r");
  if (!file) return -1;
  char line[256];
  long total = 0;
  while (std::fgets(line, sizeof line, file)) {
    long count = 0;
    if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &count) == 1 ||
        std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &count) == 1) {
      total += count;
    }
  }
  std::fclose(file);
  return total;
}

}  // namespace bench
