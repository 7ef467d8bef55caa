// An in-memory file system that records what the program did to it and fails where a test says:
// the Nth write or step, a sync, a rename, an open, a full disk, a read-only file, a crash from a
// step on; and a power loss that takes away what had not reached the disk. Installed for the life
// of the object, so that every file operation of dos_file.h reaches it instead of the host.
//
// Paths are the host paths the DOS names resolve to ("user.dat", "bbs/node1/DOOR.SYS"); "." and
// "/" always exist, other directories exist once added. A file is created only inside a directory
// that exists. A rename or remove leaves an open handle on the file it had (as on the host). There
// are no links, and no superuser: a read-only file refuses everybody.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/dos_error.h"
#include "platform/files/file_system.h"

namespace testing_support {

class FakeFileSystem : public platform::FileSystem {
 public:
  FakeFileSystem();            // installs itself
  ~FakeFileSystem() override;  // puts the host's file system back
  FakeFileSystem(const FakeFileSystem&) = delete;
  FakeFileSystem& operator=(const FakeFileSystem&) = delete;

  // Contents, set up and looked at by the test (none of it is recorded or fails).
  void AddDirectory(const std::string& path);
  void Put(const std::string& path, std::string_view bytes);  // creates or replaces
  std::string Get(const std::string& path) const;             // "<missing>" when there is none
  bool Has(const std::string& path) const;
  bool HasDirectory(const std::string& path) const;
  // Copies a host file, or a host directory with everything in it, under the same path.
  void CopyFromHost(const std::string& path);
  // No write permission. A file: opens for writing fail with kDosAccessDenied, and Look says so.
  // A directory: making, renaming or removing an entry in it fails with kDosAccessDenied (its
  // files can still be written).
  void SetReadOnly(const std::string& path, bool read_only = true);
  // Others than the owner and its group may read the file (Look says so).
  void SetOpenToOthers(const std::string& path, bool open = true);

  // Faults. Write numbers count every Write call from the fake's start, from 1.
  void FailWrite(int write_number, int error = platform::kDosDiskWrite);
  // Step numbers count, from the fake's start and from 1, every operation that changes the disk
  // or waits for it: an open that creates or appends, a write, a truncate, a sync of a file or a
  // directory, a rename, an exchange, a remove.
  void FailStep(int step_number, int error = platform::kDosDiskWrite);
  // The disk holds `bytes` more than now: a write that would grow the files beyond it writes what
  // fits and fails with kDosDiskWrite (as a full disk does). Negative: no limit.
  void SetFreeBytes(std::int64_t bytes);
  // The `from_open`-th open of `path` from now, in any mode, and every later one fail with `error`
  // (2: the file can be checked, then not opened).
  void FailOpen(const std::string& path, int error, int from_open = 1);
  // A `path` of "*" below stands for every path.
  void FailSync(const std::string& path, int error = platform::kDosDiskWrite);  // file or directory
  void FailRename(const std::string& path, int error);  // as source or as target, also of an exchange
  void ClearFaults();

  // What a power loss leaves. A file's data reaches the disk at its Sync, a directory's entries
  // (files made, renamed, exchanged or removed in it) at its SyncDirectory; Put and CopyFromHost
  // are on the disk at once. What was not synced is lost as `lost` says, every open handle is
  // gone, and what is left is on the disk from then on.
  enum class Lost {
    kUnsynced,         // all of it: data and entries are as they were last synced
    kUnsyncedData,     // the data: the entries stay, so a file renamed into place before its
                       // data reached the disk holds what was synced of it (a new one: nothing)
    kUnsyncedEntries,  // the entries: the directories are as last synced, all data stays
  };
  void PowerLoss(Lost lost);

  // A crash: step `step_number` (counted as FailStep counts them) and every later one fail with
  // `error`, as if the machine had stopped there; a PowerLoss then leaves what reached the disk.
  void FailStepsFrom(int step_number, int error = platform::kDosDiskWrite);

  // What a power loss of `lost` now would leave at `path` (a file's bytes, or "<missing>"); nothing
  // is changed.
  std::string OnDisk(const std::string& path, Lost lost = Lost::kUnsynced) const;

  // What was done, in order: "open user.dat read", "write newuser.dat 40", "sync newuser.dat",
  // "syncdir .", "rename newuser.dat user.dat", "exchange a b", "remove x", "truncate x 12",
  // "mkdir league";
  // failed operations end in " failed". Reads, closes, looks and listings are not recorded.
  std::vector<std::string> log;

  // The same calls as `log`, one entry each, with what they were given and what they found.
  enum class Operation {
    kOpen,
    kWrite,
    kTruncate,
    kSync,
    kSyncDirectory,
    kRename,
    kExchange,
    kRemove,
    kMakeDirectory,
  };
  struct Call {
    Operation operation = Operation::kOpen;
    std::string path = {};    // as Normal makes it; of a rename or an exchange the source
    std::string target = {};  // of a rename or an exchange
    std::int64_t size = 0;    // of a write the bytes given, of a truncate the length
    bool failed = false;
    // A rename or an exchange that put a file at `target`: all of that file's data had reached
    // the disk (its last change was synced) when it was put there.
    bool synced_data = false;
  };
  std::vector<Call> calls;
  // The calls that named `path`, as the file or directory served or as a rename's target.
  std::vector<Call> CallsOn(const std::string& path) const;
  // The targets of the renames and exchanges that put a file in place before its data was on the
  // disk, in order: after a power loss such a name may hold what was not synced of the file.
  std::vector<std::string> PutInPlaceUnsynced() const;
  int writes() const { return write_count_; }
  int steps() const { return step_count_; }
  // Read and Size calls on the file at `path` (as opened) since the fake's start.
  int reads(const std::string& path) const { return Counted(read_counts_, path); }
  int sizes(const std::string& path) const { return Counted(size_counts_, path); }
  // The entries of `log` that start with `prefix`.
  std::vector<std::string> Logged(std::string_view prefix) const;

  int Open(const char* path, platform::OpenMode mode, int& handle) override;
  int Read(int handle, std::int64_t offset, std::uint8_t* data, std::size_t size,
           std::size_t& got) override;
  int Write(int handle, std::int64_t offset, const std::uint8_t* data, std::size_t size) override;
  int Size(int handle, std::int64_t& size) override;
  int Truncate(int handle, std::int64_t size) override;
  int Sync(int handle) override;
  int Close(int handle) override;
  int Rename(const char* from, const char* to, bool replace) override;
  int Exchange(const char* first, const char* second) override;
  int SyncDirectory(const char* path) override;
  int Remove(const char* path) override;
  int MakeDirectory(const char* path) override;
  bool MayWriteIn(const char* path) override;  // a directory that exists and is not read-only
  // kDiskFull for a write that found the disk full (SetFreeBytes), kOther for any other failure.
  platform::FailureCause LastCause() const override { return cause_; }
  platform::EntryInfo Look(const char* path, bool follow_links) override;
  bool ListDirectory(const char* path, void (*visit)(void* context, const char* name),
                     void* context) override;

 private:
  struct Node {
    std::string bytes;
    std::string synced;  // the bytes on the disk
    bool read_only = false;
    bool open_to_others = false;
    std::uint64_t id = 0;
  };
  struct OpenFile {
    std::shared_ptr<Node> node;
    std::string path;
    platform::OpenMode mode = platform::OpenMode::kRead;
    std::int64_t position = 0;
  };

  static std::string Normal(std::string_view path);
  static std::string Parent(const std::string& path);
  int MissingError(const std::string& path) const;
  bool EntriesFixed(const std::string& path) const;  // its directory is read-only
  OpenFile* Handle(int handle);
  int Logged(int error, std::string entry, Call call);
  std::int64_t UsedBytes() const;
  int StepFault();  // counts a step; the error injected for it, or kDosOk
  static int Fault(const std::map<std::string, int>& faults, const std::string& path);
  static int Counted(const std::map<std::string, int>& counts, const std::string& path) {
    auto found = counts.find(Normal(path));
    return found == counts.end() ? 0 : found->second;
  }

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::map<std::string, std::shared_ptr<Node>> synced_files_;  // the entries on the disk
  std::map<std::string, std::uint64_t> directories_;
  std::set<std::string> read_only_directories_;
  std::vector<std::unique_ptr<OpenFile>> open_;
  std::uint64_t next_id_ = 1;

  int write_count_ = 0;
  int step_count_ = 0;
  std::map<int, int> step_faults_;
  int crash_step_ = 0;  // FailStepsFrom's; 0: none
  int crash_error_ = platform::kDosOk;
  std::map<std::string, int> read_counts_;
  std::map<std::string, int> size_counts_;
  std::map<int, int> write_faults_;
  std::int64_t free_bytes_ = -1;
  platform::FailureCause cause_ = platform::FailureCause::kOther;
  platform::FailureCause pending_cause_ = platform::FailureCause::kOther;  // of the call being logged
  std::int64_t used_at_limit_ = 0;
  struct OpenFault {
    int error = platform::kDosOk;
    int opens_left = 0;  // before the failures start
  };
  std::map<std::string, OpenFault> open_faults_;
  std::map<std::string, int> sync_faults_;
  std::map<std::string, int> rename_faults_;
};

inline constexpr FakeFileSystem::Lost kEveryPowerLoss[] = {FakeFileSystem::Lost::kUnsynced,
                                                           FakeFileSystem::Lost::kUnsyncedData,
                                                           FakeFileSystem::Lost::kUnsyncedEntries};

// Runs `run` (returning an exit code) on a fresh fake readied by `prepare(files)`, first without
// faults to count the writes it makes, then once for each of them with that write failing, and
// calls `check(files, failed_write, exit_code)` after each of those runs. Returns the count.
template <typename Prepare, typename Run, typename Check>
int ForEachFailingWrite(Prepare prepare, Run run, Check check) {
  int writes = 0;
  {
    FakeFileSystem files;
    prepare(files);
    int start = files.writes();
    run();
    writes = files.writes() - start;
  }
  for (int n = 1; n <= writes; ++n) {
    FakeFileSystem files;
    prepare(files);
    files.FailWrite(files.writes() + n);
    int code = run();
    check(files, n, code);
  }
  return writes;
}

// As ForEachFailingWrite, for every step (see FailStep) that `run` takes: `check(files,
// failed_step, result)`, `result` what `run` returned.
template <typename Prepare, typename Run, typename Check>
int ForEachFailingStep(Prepare prepare, Run run, Check check) {
  int steps = 0;
  {
    FakeFileSystem files;
    prepare(files);
    int start = files.steps();
    run();
    steps = files.steps() - start;
  }
  for (int n = 1; n <= steps; ++n) {
    FakeFileSystem files;
    prepare(files);
    files.FailStep(files.steps() + n);
    const auto code = run();
    check(files, n, code);
  }
  return steps;
}

// Runs `run` (returning a result) on a fresh fake readied by `prepare(files)`, first without
// faults to count its steps (see FailStep), then for each kind of power loss once for each step
// with a crash there (FailStepsFrom) and once with a crash after its last step, each followed by
// the power loss: `check(files, crash_step, lost, result)` after each, with the faults cleared
// (crash_step is one past the steps for the crash after the end). Returns the count of steps.
template <typename Prepare, typename Run, typename Check>
int ForEachCrash(Prepare prepare, Run run, Check check) {
  int steps = 0;
  {
    FakeFileSystem files;
    prepare(files);
    const int start = files.steps();
    run();
    steps = files.steps() - start;
  }
  for (FakeFileSystem::Lost lost : kEveryPowerLoss) {
    for (int n = 1; n <= steps + 1; ++n) {
      FakeFileSystem files;
      prepare(files);
      files.FailStepsFrom(files.steps() + n);
      const auto result = run();
      files.ClearFaults();
      files.PowerLoss(lost);
      check(files, n, lost, result);
    }
  }
  return steps;
}

// ForEachFailingStep, then ForEachCrash, over the same run, for what must hold after either:
// `check(files, result, what)`, `what` naming the step and the fault for a trace. After a step
// that failed nothing was lost yet: what a power loss would leave is asked of OnDisk, which after
// a crash gives what its power loss left.
template <typename Prepare, typename Run, typename Check>
void ForEachFailureOrCrash(Prepare prepare, Run run, Check check) {
  ForEachFailingStep(prepare, run, [&](FakeFileSystem& files, int step, auto result) {
    check(files, result, "step " + std::to_string(step) + " fails");
  });
  ForEachCrash(prepare, run,
               [&](FakeFileSystem& files, int step, FakeFileSystem::Lost lost, auto result) {
                 check(files, result,
                       "a crash at step " + std::to_string(step) + ", then power loss " +
                           std::to_string(static_cast<int>(lost)));
               });
}

}  // namespace testing_support
