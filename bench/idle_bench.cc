// What a door costs while nobody types: the CPU and the wake-ups of a session resting at the
// main menu, locally and with a remote caller on a loopback socket, and in a sysop chat, over the
// same fixed period.
// A wake-up is a voluntary context switch: each time the door sleeps and is woken again.
#include <string>
#include <vector>

#include "bench/bench_door.h"
#include "bench/bench_support.h"

namespace {

using bench::DoorProcess;

constexpr double kIdleSeconds = 10;

// Brings a door to its main menu; false when it does not get there.
bool LocalToMenu(DoorProcess& door, const std::string& directory) {
  if (!door.Start(directory, DoorProcess::Line::kLocal)) return false;
  if (!door.WaitFor("name:", 15)) return false;
  door.Type("Idle Local\r");
  if (!door.WaitFor("continue >", 15)) return false;
  door.Type(" ");
  return door.WaitFor("Version", 15);
}

bool RemoteToMenu(DoorProcess& door, const std::string& directory) {
  bench::WriteDoorSys(directory, "Idle Remote");
  if (!door.Start(directory, DoorProcess::Line::kLoopbackTcp)) return false;
  if (!door.WaitFor("continue >", 15)) return false;
  door.Type(" ");
  return door.WaitFor(bench::kMenuEnd, 15);
}

// A local session in a sysop chat (F10), waiting for either side to type.
bool LocalToChat(DoorProcess& door, const std::string& directory) {
  if (!LocalToMenu(door, directory)) return false;
  door.Type("\x1b[21~");
  return door.WaitFor("Chat Mode", 15);
}

// The sessions measured at rest.
struct IdleCase {
  const char* key;
  const char* label;
  bool (*to_rest)(DoorProcess&, const std::string&);
};
constexpr IdleCase kCases[] = {
    {"local", "idle at the main menu, local session", LocalToMenu},
    {"remote", "idle at the main menu, remote session (loopback TCP)", RemoteToMenu},
    {"chat", "idle in a sysop chat, local session", LocalToChat},
};
constexpr int kCaseCount = sizeof kCases / sizeof kCases[0];

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  DoorProcess doors[kCaseCount];
  std::string directories[kCaseCount];
  bool ready[kCaseCount] = {};
  for (int i = 0; i < kCaseCount; ++i) {
    directories[i] = bench::MakeDirectory("quizlord-idle-bench");
    bench::WriteGameDirectory(directories[i], 100);
    ready[i] = kCases[i].to_rest(doors[i], directories[i]);
  }
  for (int i = 0; i < kCaseCount; ++i) doors[i].Drain(1.0);  // let the screens settle

  // All sessions rest over the same period; the bench itself sleeps until a byte comes.
  double cpu_before[kCaseCount], switches_before[kCaseCount];
  for (int i = 0; i < kCaseCount; ++i) {
    cpu_before[i] = bench::CpuSeconds(doors[i].pid());
    switches_before[i] = static_cast<double>(bench::StatusField(doors[i].pid(), "voluntary_ctxt_switches", true));
  }
  double start = bench::Now();
  doors[0].Drain(kIdleSeconds);
  double wall = bench::Now() - start;

  for (int i = 0; i < kCaseCount; ++i) {
    std::string key = std::string("idle.") + kCases[i].key;
    std::string label = kCases[i].label;
    double cpu = bench::CpuSeconds(doors[i].pid());
    double switches = static_cast<double>(bench::StatusField(doors[i].pid(), "voluntary_ctxt_switches", true));
    if (!ready[i] || cpu < 0 || cpu_before[i] < 0 || switches < 0 || switches_before[i] < 0) {
      bench::ReportMissing(key + ".cpu_percent", label + ": CPU", "the door did not reach its waiting point");
      bench::ReportMissing(key + ".wakeups_per_s", label + ": wake-ups", "the door did not reach its waiting point");
      continue;
    }
    bench::Report(key + ".cpu_percent", label + ": CPU (" + std::to_string(static_cast<int>(kIdleSeconds)) + " s)",
                  100.0 * (cpu - cpu_before[i]) / wall, "% of core", bench::Below(0.05));
    bench::Report(key + ".wakeups_per_s", label + ": wake-ups", (switches - switches_before[i]) / wall, "per s",
                  bench::AtMost(5));
  }
  for (int i = 0; i < kCaseCount; ++i) {
    doors[i].Stop();
    bench::RemoveDirectory(directories[i]);
  }
  return 0;
}
