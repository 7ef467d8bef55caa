// Small helpers shared by the benchmark programs: clocks, what /proc says about a process, and
// Report, which prints one figure with its goal and adds it to the run's figure file.
#pragma once

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>


namespace bench {

// Seconds on the monotonic clock.
inline double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The value below which `fraction` (0..1) of the sorted `values` lie; 0 when there are none.
inline double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

inline double Median(const std::vector<double>& values) { return Percentile(values, 0.5); }

// CPU seconds a process has run so far, summed over its threads, from the scheduler's
// nanosecond counters (/proc/PID/task/TID/schedstat); -1 when they cannot be read. The tick
// counts of /proc/PID/stat are too coarse for an idle process.
inline double CpuSeconds(pid_t pid) {
  std::error_code error;
  std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
  if (error) return -1;
  double seconds = 0;
  for (const auto& task : tasks) {
    FILE* file = std::fopen((task.path() / "schedstat").c_str(), "r");
    if (file == nullptr) return -1;
    unsigned long long ns = 0;
    int got = std::fscanf(file, "%llu", &ns);
    std::fclose(file);
    if (got != 1) return -1;
    seconds += static_cast<double>(ns) / 1e9;
  }
  return seconds;
}

// A "Name:  number" line of /proc/PID/status (e.g. "VmHWM", in kB), summed over the process's
// threads for per-thread counts such as "voluntary_ctxt_switches"; -1 when it cannot be read.
inline long long StatusField(pid_t pid, const char* field, bool per_thread = false) {
  std::vector<std::string> files;
  std::string base = "/proc/" + std::to_string(pid);
  if (per_thread) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(base + "/task", error))
      files.push_back((task.path() / "status").string());
    if (error) return -1;
  } else {
    files.push_back(base + "/status");
  }
  long long total = 0;
  for (const std::string& path : files) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return -1;
    char line[256];
    bool found = false;
    std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file)) {
      if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
        total += std::atoll(line + length + 1);
        found = true;
        break;
      }
    }
    std::fclose(file);
    if (!found) return -1;
  }
  return total;
}

// What a figure should be. kNone: shown and kept for comparison, with no goal to meet.
struct Goal {
  enum Kind { kNone, kBelow, kAtMost, kAtLeast } kind = kNone;
  double bound = 0;
  const char* note = "";  // what the bound is, when it is not a fixed number ("2x bare echo")

  bool Met(double value) const {
    switch (kind) {
      case kBelow: return value < bound;
      case kAtMost: return value <= bound;
      case kAtLeast: return value >= bound;
      case kNone: break;
    }
    return true;
  }
  std::string Text() const {
    if (kind == kNone) return "none";
    char text[96];
    static const char* const kSigns[] = {"", "<", "<=", ">="};
    std::snprintf(text, sizeof text, "%s %.4g%s%s", kSigns[kind], bound, *note ? " " : "", note);
    return text;
  }
};

inline Goal Below(double bound, const char* note = "") { return {Goal::kBelow, bound, note}; }
inline Goal AtMost(double bound, const char* note = "") { return {Goal::kAtMost, bound, note}; }
inline Goal AtLeast(double bound, const char* note = "") { return {Goal::kAtLeast, bound, note}; }

inline std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Prints one figure on a line of its own with its goal beside it, marked "MISSES GOAL" when it
// misses, and appends it as one JSON object per line to the file named by QUIZLORD_FIGURES (if
// set). `key` is the stable name to compare runs by; `label` says what was measured.
inline void Report(const std::string& key, const std::string& label, double value, const char* unit,
                   Goal goal = {}) {
  bool met = goal.Met(value);
  const char* verdict = goal.kind == Goal::kNone ? "" : met ? "ok" : "MISSES GOAL";
  std::printf("%-72s %11.4g %-9s goal %-20s %s\n", label.c_str(), value, unit, goal.Text().c_str(),
              verdict);
  std::fflush(stdout);
  const char* path = std::getenv("QUIZLORD_FIGURES");
  if (path == nullptr || *path == '\0') return;
  FILE* file = std::fopen(path, "a");
  if (file == nullptr) return;
  char number[64], bound[64];
  std::snprintf(number, sizeof number, "%.6g", value);
  std::snprintf(bound, sizeof bound, "%.6g", goal.bound);
  std::string line = "{\"key\": " + JsonString(key) + ", \"label\": " + JsonString(label) +
                     ", \"value\": " + number + ", \"unit\": " + JsonString(unit) +
                     ", \"goal\": " + JsonString(goal.Text()) +
                     (goal.kind == Goal::kNone ? "" : std::string(", \"bound\": ") + bound) + ", \"met\": " +
                     (goal.kind == Goal::kNone ? "null" : met ? "true" : "false") + "}";
  std::fprintf(file, "%s\n", line.c_str());
  std::fclose(file);
}

// A figure that could not be measured in this run: printed and kept as missing, never as met.
inline void ReportMissing(const std::string& key, const std::string& label, const std::string& why) {
  std::printf("%-72s %11s %-9s %s\n", label.c_str(), "-", "", ("NOT MEASURED: " + why).c_str());
  std::fflush(stdout);
  const char* path = std::getenv("QUIZLORD_FIGURES");
  if (path == nullptr || *path == '\0') return;
  FILE* file = std::fopen(path, "a");
  if (file == nullptr) return;
  std::string line = "{\"key\": " + JsonString(key) + ", \"label\": " + JsonString(label) +
                     ", \"value\": null, \"met\": false, \"why\": " + JsonString(why) + "}";
  std::fprintf(file, "%s\n", line.c_str());
  std::fclose(file);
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

// The "total" line's call count in a `strace -c` summary; -1 when there is none.
inline long StraceTotal(const char* path) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  char line[256];
  long calls = -1;
  while (std::fgets(line, sizeof line, file)) {
    if (std::strstr(line, " total") == nullptr) continue;
    double percent = 0, seconds = 0;
    long per_call = 0;
    if (std::sscanf(line, "%lf %lf %ld %ld", &percent, &seconds, &per_call, &calls) != 4) calls = -1;
  }
  std::fclose(file);
  return calls;
}

// The calls of the system call `name` in a `strace -c` summary; 0 when it has no line (it was
// never made), -1 when the summary cannot be read.
inline long StraceCalls(const char* path, const char* name) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  char line[256];
  long calls = 0;
  while (std::fgets(line, sizeof line, file)) {
    // "% time seconds usecs/call calls [errors] syscall": the name is the last word.
    char words[6][64];
    const int count = std::sscanf(line, "%63s %63s %63s %63s %63s %63s", words[0], words[1], words[2], words[3],
                                  words[4], words[5]);
    if (count >= 5 && std::strcmp(words[count - 1], name) == 0) calls = std::atol(words[3]);
  }
  std::fclose(file);
  return calls;
}

}  // namespace bench
