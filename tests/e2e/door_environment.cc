/*
 * Builds the environment for a door process and finds the libfaketime library that can change its
 * clock. The two clock functions return settings as NAME=VALUE strings, which DoorEnvironment
 * merges over the inherited variables, and ExecList turns the result into the pointer array that
 * exec needs. The library is searched for once and the result shared; without it the clock
 * functions return nothing. After a faked door has ended, ForgetFakeTime clears what the library
 * left under its process id.
 */
#include "tests/e2e/door_environment.h"

#include <elf.h>
#include <glob.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

extern char** environ;

namespace e2e {

namespace {

// The variables libfaketime reads (FAKETIME, FAKETIME_DONT_FAKE_MONOTONIC, FAKETIME_SHARED, ...,
// and the older names of two of them).
bool IsFakeTimeSetting(std::string_view variable) {
  // The last two names are matched with their "=", so a longer name that merely begins the same
  // way is kept.
  return variable.starts_with("FAKETIME") || variable.starts_with("DONT_FAKE_MONOTONIC=") ||
         variable.starts_with("NO_FAKE_STAT=");
}

std::string_view NameOf(std::string_view variable) { return variable.substr(0, variable.find('=')); }

// LD_PRELOAD less libfaketime; empty when nothing else is left.
std::string PreloadWithoutFakeTime(std::string_view value) {
  std::string kept;
  std::istringstream entries{std::string(value)};
  for (std::string entry; entries >> entry;) {
    // The match is on part of the path, so any folder or version suffix is caught. "a.so
    // /x/libfaketime.so.1 b.so" becomes "a.so b.so".
    if (entry.find("libfaketime") != std::string::npos) continue;
    kept += (kept.empty() ? "" : " ") + entry;
  }
  return kept;
}

// The ELF class and machine of a file; zero when it is not an ELF file.
std::uint32_t ElfKind(const char* path) {
  Elf64_Ehdr header{};  // the class and machine lie at the same offsets in 32-bit files
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    return 0;
  }
  // The class goes above the 16 bits of the machine, so one comparison covers both: a 64-bit x86
  // file gives 2 << 16 | 62, or 0x2003E.
  return static_cast<std::uint32_t>(header.e_ident[EI_CLASS]) << 16 | header.e_machine;
}

std::string FindFakeTimeLibrary() {
  // Debian and Ubuntu keep it in the architecture's folder (/usr/lib/x86_64-linux-gnu/faketime);
  // other systems and a build from source in lib, lib64 or /usr/local.
  const std::uint32_t own_kind = ElfKind("/proc/self/exe");
  for (const char* pattern : {"/usr/lib/*/faketime/libfaketime.so.1", "/usr/lib64/faketime/libfaketime.so.1",
                              "/usr/lib/faketime/libfaketime.so.1", "/usr/local/lib/faketime/libfaketime.so.1",
                              "/usr/local/lib/libfaketime.so.1", "/usr/lib/*/libfaketime.so.1",
                              "/usr/lib64/libfaketime.so.1", "/usr/lib/libfaketime.so.1"}) {
    glob_t found{};
    std::string library;
    if (glob(pattern, 0, nullptr, &found) == 0) {
      for (std::size_t i = 0; i < found.gl_pathc && library.empty(); ++i) {
        const char* path = found.gl_pathv[i];
        // The wildcard folders can hold libraries for several architectures. The loader ignores a
        // preload of the wrong kind, and the door would then run on the real date.
        if (access(path, R_OK) == 0 && ElfKind(path) == own_kind) library = path;
      }
    }
    globfree(&found);
    if (!library.empty()) return library;
  }
  return "";
}

std::vector<std::string> PreloadedFakeTime(const std::vector<std::string>& settings) {
  const std::string& library = FakeTimeLibrary();
  if (library.empty()) return {};
  // DoorEnvironment drops an inherited variable that is set again, so the present sanitizer
  // options are carried over here and the new one is appended.
  const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> env = {"LD_PRELOAD=" + library,
                                  std::string("ASAN_OPTIONS=") + (sanitizer_options ? sanitizer_options : "") +
                                      ":verify_asan_link_order=0"};
  env.insert(env.end(), settings.begin(), settings.end());
  return env;
}

}  // namespace

std::vector<std::string> DoorEnvironment(const std::vector<std::string>& added) {
  auto replaced = [&added](std::string_view variable) {
    for (const std::string& setting : added) {
      if (NameOf(setting) == NameOf(variable)) return true;
    }
    return false;
  };
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    std::string_view text(*variable);
    // This test comes before the LD_PRELOAD case: when `added` brings its own LD_PRELOAD, the
    // inherited one is dropped whole and not merged.
    if (replaced(text) || IsFakeTimeSetting(text)) continue;
    if (NameOf(text) == "LD_PRELOAD") {
      std::string kept = PreloadWithoutFakeTime(text.substr(text.find('=') + 1));
      if (!kept.empty()) variables.push_back("LD_PRELOAD=" + kept);
      continue;
    }
    variables.emplace_back(text);
  }
  variables.insert(variables.end(), added.begin(), added.end());
  return variables;
}

std::vector<char*> ExecList(std::vector<std::string>& strings) {
  std::vector<char*> list;
  // The loop must bind by reference; pointers into a copy would dangle after each pass.
  for (std::string& text : strings) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

const std::string& FakeTimeLibrary() {
  static const std::string library = FindFakeTimeLibrary();
  return library;
}

std::vector<std::string> FakeDateEnvironment(const std::string& when) {
  // The "@" makes the clock start at `when` and run on; a plain date would hold it still.
  return PreloadedFakeTime({"FAKETIME=@" + when, "FAKETIME_DONT_FAKE_MONOTONIC=1"});
}

std::vector<std::string> FastClockEnvironment(const std::string& when, int speed_up) {
  // A speed_up of 60 gives " x60", so a minute on the door's clock takes one real second.
  return PreloadedFakeTime({"FAKETIME=@" + when + " x" + std::to_string(speed_up)});
}

void ForgetFakeTime(pid_t pid) {
  const std::string id = std::to_string(static_cast<long>(pid));
  // Results are ignored, since a door that ran without libfaketime has nothing to remove.
  shm_unlink(("/faketime_shm_" + id).c_str());
  sem_unlink(("/faketime_sem_" + id).c_str());
}

}  // namespace e2e
