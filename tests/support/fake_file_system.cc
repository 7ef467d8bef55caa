/*
 * Keeps a file system in memory twice over: as the running program sees it, and as the disk would
 * hold it after a power cut. `files_` maps current names to nodes and `synced_files_` the names on
 * the disk, while each node holds its current bytes beside those last synced. Sync carries bytes
 * across, SyncDirectory carries names, and PowerLoss throws away what was not carried. Calls that
 * change something normalise their paths, ask for a planned fault, check the rules, act, and
 * finish through Logged, which records them. Construction installs the object as the platform's
 * file system.
 */
#include "tests/support/fake_file_system.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testing_support {

using platform::EntryInfo;
using platform::EntryKind;
using platform::OpenMode;

namespace {

const char* ModeName(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return "read";
    case OpenMode::kReadWrite:
      return "readwrite";
    case OpenMode::kCreate:
      return "create";
    case OpenMode::kAppend:
      return "append";
    case OpenMode::kCreateNew:
      return "createnew";
  }
  return "?";
}

bool Writes(OpenMode mode) { return mode != OpenMode::kRead; }

}  // namespace

FakeFileSystem::FakeFileSystem() {
  // These two are their own parents, so AddDirectory's climb towards a known parent ends at one of
  // them.
  directories_["."] = next_id_++;
  directories_["/"] = next_id_++;
  platform::InstallFileSystem(this);
}

FakeFileSystem::~FakeFileSystem() { platform::InstallFileSystem(nullptr); }

// "./a/../b/" is "b"; "" is ".". A leading "/" stays.
std::string FakeFileSystem::Normal(std::string_view path) {
  bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    // A ".." cancels the part before it, but not another "..": "a/../b" gives "b", while "../../a"
    // stays whole.
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string normal = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) normal += '/';
    normal += parts[i];
  }
  return normal.empty() ? "." : normal;
}

// Expects a path already through Normal: "a/b" gives "a", "a" gives "." and "/a" gives "/".
std::string FakeFileSystem::Parent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Tells a missing name in an existing directory (file not found) from a missing directory (path
// not found).
int FakeFileSystem::MissingError(const std::string& path) const {
  return directories_.count(Parent(path)) != 0 ? platform::kDosFileNotFound : platform::kDosPathNotFound;
}

// Open appends a slot and Close only empties one, so positions stay put and the number of a closed
// handle gives null here instead of reaching a later file.
FakeFileSystem::OpenFile* FakeFileSystem::Handle(int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= open_.size()) return nullptr;
  return open_[static_cast<std::size_t>(handle)].get();
}

// Returns `error` so that a caller can record and return in one statement. The cause is stored
// only on failure, and the pending one falls back to kOther each time, so an operation with a
// special cause must set it just before this call.
int FakeFileSystem::Logged(int error, std::string entry, Call call) {
  if (error != platform::kDosOk) {
    entry += " failed";
    cause_ = pending_cause_;
  }
  pending_cause_ = platform::FailureCause::kOther;
  log.push_back(std::move(entry));
  call.failed = error != platform::kDosOk;
  calls.push_back(std::move(call));
  return error;
}

std::int64_t FakeFileSystem::UsedBytes() const {
  std::int64_t used = 0;
  // Counts files by their current names; a removed file that is still open takes no space here.
  for (const auto& [path, node] : files_) used += static_cast<std::int64_t>(node->bytes.size());
  return used;
}

std::vector<std::string> FakeFileSystem::Logged(std::string_view prefix) const {
  std::vector<std::string> found;
  for (const std::string& entry : log) {
    // A plain prefix match: "write a" also finds the writes to "ab". End the prefix with a space
    // to mean one name.
    if (entry.compare(0, prefix.size(), prefix) == 0) found.push_back(entry);
  }
  return found;
}

std::vector<FakeFileSystem::Call> FakeFileSystem::CallsOn(const std::string& path) const {
  const std::string normal = Normal(path);
  std::vector<Call> found;
  for (const Call& call : calls) {
    // Matching the target too means a rename shows up under both its old and its new name.
    if (call.path == normal || call.target == normal) found.push_back(call);
  }
  return found;
}

std::vector<std::string> FakeFileSystem::PutInPlaceUnsynced() const {
  std::vector<std::string> found;
  for (const Call& call : calls) {
    const bool moved =
        call.operation == Operation::kRename || call.operation == Operation::kExchange;
    // `synced_data` was settled when the move happened, so a later Sync of the file does not take
    // it off this list.
    if (moved && !call.failed && !call.synced_data) found.push_back(call.target);
  }
  return found;
}

// ---------------------------------------------------------------------------------------------
// The test's side

void FakeFileSystem::AddDirectory(const std::string& path) {
  std::string normal = Normal(path);
  if (directories_.count(Parent(normal)) == 0) AddDirectory(Parent(normal));
  // emplace leaves a directory that already exists alone, with its id.
  directories_.emplace(normal, next_id_++);
}

void FakeFileSystem::Put(const std::string& path, std::string_view bytes) {
  std::string normal = Normal(path);
  if (directories_.count(Parent(normal)) == 0) AddDirectory(Parent(normal));
  auto& node = files_[normal];
  // An existing file keeps its node, so its id and flags stay and open handles see the new bytes.
  if (node == nullptr) {
    node = std::make_shared<Node>();
    node->id = next_id_++;
  }
  node->bytes = bytes;
  // Bytes and name both go straight to the disk side, so a file put by a test survives PowerLoss
  // without any sync.
  node->synced = bytes;
  synced_files_[normal] = node;
}

std::string FakeFileSystem::Get(const std::string& path) const {
  auto found = files_.find(Normal(path));
  return found == files_.end() ? "<missing>" : found->second->bytes;
}

bool FakeFileSystem::Has(const std::string& path) const { return files_.count(Normal(path)) != 0; }

bool FakeFileSystem::HasDirectory(const std::string& path) const {
  return directories_.count(Normal(path)) != 0;
}

void FakeFileSystem::CopyFromHost(const std::string& path) {
  namespace fs = std::filesystem;
  if (!fs::is_directory(path)) {
    std::ifstream in(path, std::ios::binary);
    Put(path, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    return;
  }
  AddDirectory(path);
  // The host's path serves as the fake's path as well, at each level of the recursion.
  for (const fs::directory_entry& entry : fs::directory_iterator(path)) CopyFromHost(entry.path().string());
}

void FakeFileSystem::SetOpenToOthers(const std::string& path, bool open) {
  if (auto found = files_.find(Normal(path)); found != files_.end()) found->second->open_to_others = open;
}

// On a file this refuses opens for writing. On a directory it fixes the entries, so names cannot
// be added, moved or removed, while files already inside can still be written.
void FakeFileSystem::SetReadOnly(const std::string& path, bool read_only) {
  std::string normal = Normal(path);
  if (auto found = files_.find(normal); found != files_.end()) found->second->read_only = read_only;
  if (directories_.count(normal) != 0) {
    if (read_only) {
      read_only_directories_.insert(normal);
    } else {
      read_only_directories_.erase(normal);
    }
  }
}

bool FakeFileSystem::EntriesFixed(const std::string& path) const {
  // The parent is what counts, because creating, renaming or removing a name changes the directory
  // that holds it.
  return read_only_directories_.count(Parent(path)) != 0;
}

// Counts calls of Write on open handles, from 1, whichever file they go to.
void FakeFileSystem::FailWrite(int write_number, int error) { write_faults_[write_number] = error; }

void FakeFileSystem::FailStep(int step_number, int error) { step_faults_[step_number] = error; }

// Steps are opens with kCreate or kAppend, writes, truncates, syncs, renames, exchanges, directory
// syncs and removes. If a fresh fake sees create, write, sync, rename, then FailStep(3, e) fails
// the sync alone, while FailStepsFrom(3, e) fails the sync, the rename and each step after them.
void FakeFileSystem::FailStepsFrom(int step_number, int error) {
  crash_step_ = step_number;
  crash_error_ = error;
}

int FakeFileSystem::StepFault() {
  // Counted before the comparison, so the first step is number 1 and a `crash_step_` of 0 can mean
  // no crash.
  ++step_count_;
  if (crash_step_ > 0 && step_count_ >= crash_step_) return crash_error_;
  auto fault = step_faults_.find(step_count_);
  return fault == step_faults_.end() ? platform::kDosOk : fault->second;
}

void FakeFileSystem::SetFreeBytes(std::int64_t bytes) {
  free_bytes_ = bytes;
  // The usage at this moment is the base for the limit, so bytes freed later by removing or
  // shortening files become room again.
  used_at_limit_ = UsedBytes();
}

void FakeFileSystem::FailOpen(const std::string& path, int error, int from_open) {
  // Stores how many opens still succeed. With from_open 3 that is 2: two opens pass, and the third
  // and later ones fail, as the count then stays at 0.
  open_faults_[Normal(path)] = {error, from_open - 1};
}

void FakeFileSystem::FailSync(const std::string& path, int error) {
  sync_faults_[path == "*" ? path : Normal(path)] = error;
}

void FakeFileSystem::FailRename(const std::string& path, int error) {
  rename_faults_[path == "*" ? path : Normal(path)] = error;
}

int FakeFileSystem::Fault(const std::map<std::string, int>& faults, const std::string& path) {
  auto found = faults.find(path);
  // A path's own entry goes before "*", so giving one path kDosOk exempts it from a fault set for
  // all.
  if (found == faults.end()) found = faults.find("*");
  return found == faults.end() ? platform::kDosOk : found->second;
}

// The step and write counters are not reset, so faults planned afterwards must use numbers counted
// on from the earlier calls.
void FakeFileSystem::ClearFaults() {
  write_faults_.clear();
  step_faults_.clear();
  crash_step_ = 0;
  free_bytes_ = -1;
  open_faults_.clear();
  sync_faults_.clear();
  rename_faults_.clear();
}

void FakeFileSystem::PowerLoss(Lost lost) {
  // kUnsyncedData keeps current names but goes back to synced bytes; kUnsyncedEntries goes back to
  // synced names but keeps current bytes; any other value loses both. Directories themselves
  // survive in each case.
  if (lost != Lost::kUnsyncedData) files_ = synced_files_;
  synced_files_ = files_;
  for (auto& [path, node] : files_) {
    if (lost != Lost::kUnsyncedEntries) node->bytes = node->synced;
    // What survived is now both the current and the synced state, so a second loss straight after
    // changes nothing.
    node->synced = node->bytes;
  }
  // Handles from before the loss become invalid.
  for (auto& file : open_) file.reset();
}

// Answers what PowerLoss with the same `lost` would leave of this path, without changing anything.
std::string FakeFileSystem::OnDisk(const std::string& path, Lost lost) const {
  const auto& entries = lost == Lost::kUnsyncedData ? files_ : synced_files_;
  auto found = entries.find(Normal(path));
  if (found == entries.end()) return "<missing>";
  return lost == Lost::kUnsyncedEntries ? found->second->bytes : found->second->synced;
}

// ---------------------------------------------------------------------------------------------
// The program's side

int FakeFileSystem::Open(const char* path, OpenMode mode, int& handle) {
  handle = -1;
  std::string normal = Normal(path);
  std::string entry = "open " + normal + " " + ModeName(mode);
  const Call call{Operation::kOpen, normal};
  if (auto fault = open_faults_.find(normal); fault != open_faults_.end()) {
    // A planned open fault comes before the step count, so an open refused here uses up no step
    // number.
    if (fault->second.opens_left == 0) return Logged(fault->second.error, entry, call);
    --fault->second.opens_left;
  }
  // kCreateNew, kRead and kReadWrite opens take no step number; adding them would shift the
  // numbers that tests pass to FailStep.
  if (mode == OpenMode::kCreate || mode == OpenMode::kAppend) {
    if (int error = StepFault(); error != platform::kDosOk) return Logged(error, entry, call);
  }
  if (directories_.count(normal) != 0) return Logged(platform::kDosAccessDenied, entry, call);
  auto found = files_.find(normal);
  std::shared_ptr<Node> node;
  if (found != files_.end()) {
    node = found->second;
    if (mode == OpenMode::kCreateNew) return Logged(platform::kDosAccessDenied, entry, call);
    if (Writes(mode) && node->read_only) return Logged(platform::kDosAccessDenied, entry, call);
    // Only the current bytes are emptied. The synced ones remain, so a power loss before the next
    // Sync can bring the old content back.
    if (mode == OpenMode::kCreate) node->bytes.clear();
  } else if (mode == OpenMode::kRead || mode == OpenMode::kReadWrite) {
    return Logged(MissingError(normal), entry, call);
  } else if (directories_.count(Parent(normal)) == 0) {
    return Logged(platform::kDosPathNotFound, entry, call);
  } else if (EntriesFixed(normal)) {
    return Logged(platform::kDosAccessDenied, entry, call);
  } else {
    node = std::make_shared<Node>();
    node->id = next_id_++;
    // The new name is not in `synced_files_` until SyncDirectory runs on its parent, so a loss of
    // entries removes the file even when its bytes were synced.
    files_[normal] = node;
  }
  auto file = std::make_unique<OpenFile>();
  // The handle shares the node, not the name, so it goes on working after the file is renamed,
  // replaced or removed.
  file->node = node;
  file->path = normal;
  file->mode = mode;
  open_.push_back(std::move(file));
  handle = static_cast<int>(open_.size() - 1);
  return Logged(platform::kDosOk, entry, call);
}

int FakeFileSystem::Read(int handle, std::int64_t offset, std::uint8_t* data, std::size_t size,
                         std::size_t& got) {
  got = 0;
  OpenFile* file = Handle(handle);
  if (file == nullptr) return platform::kDosInvalidHandle;
  ++read_counts_[file->path];
  if (file->mode == OpenMode::kCreate || file->mode == OpenMode::kCreateNew) return platform::kDosAccessDenied;
  // A negative offset means the handle's own position, which then moves on; an explicit offset
  // leaves the position alone.
  std::int64_t at = offset < 0 ? file->position : offset;
  const std::string& bytes = file->node->bytes;
  // Reading at or past the end succeeds with `got` 0. Of 10 bytes, a read of 4 at offset 8 gets 2.
  if (at < static_cast<std::int64_t>(bytes.size())) {
    got = std::min(size, bytes.size() - static_cast<std::size_t>(at));
    std::memcpy(data, bytes.data() + at, got);
  }
  if (offset < 0) file->position += static_cast<std::int64_t>(got);
  return platform::kDosOk;
}

int FakeFileSystem::Write(int handle, std::int64_t offset, const std::uint8_t* data, std::size_t size) {
  OpenFile* file = Handle(handle);
  if (file == nullptr) return platform::kDosInvalidHandle;
  ++write_count_;
  std::string entry = "write " + file->path + " " + std::to_string(size);
  const Call call{Operation::kWrite, file->path, "", static_cast<std::int64_t>(size)};
  // Taken before the write faults are looked up, so a write that fails by its write number still
  // uses up a step and later steps keep their numbers.
  const int step_error = StepFault();
  if (auto fault = write_faults_.find(write_count_); fault != write_faults_.end()) {
    return Logged(fault->second, entry, call);
  }
  if (step_error != platform::kDosOk) return Logged(step_error, entry, call);
  if (!Writes(file->mode)) return Logged(platform::kDosAccessDenied, entry, call);
  std::string& bytes = file->node->bytes;
  // Append mode ignores the offset and writes at the current end, even if another handle has made
  // the file longer.
  std::int64_t at = file->mode == OpenMode::kAppend ? static_cast<std::int64_t>(bytes.size())
                    : offset < 0                    ? file->position
                                                    : offset;
  int error = platform::kDosOk;
  if (free_bytes_ >= 0) {
    // The file may grow to `limit`; of a write past it, what fits is written.
    std::int64_t room = std::max<std::int64_t>(0, used_at_limit_ + free_bytes_ - UsedBytes());
    // Overwriting needs no room. With a file of 100 bytes and room for 10, the limit is 110, so 20
    // bytes at 95 are cut to 15 and the call fails as disk full. Taking the maximum with `at`
    // keeps the cut size from going below 0 when the write starts past the limit.
    std::int64_t limit = std::max(static_cast<std::int64_t>(bytes.size()) + room, at);
    if (at + static_cast<std::int64_t>(size) > limit) {
      size = static_cast<std::size_t>(limit - at);
      error = platform::kDosDiskWrite;
      // Logged picks this up as the cause of the failure.
      pending_cause_ = platform::FailureCause::kDiskFull;
    }
  }
  std::size_t end = static_cast<std::size_t>(at) + size;
  if (size > 0) {
    // A write starting past the end fills the gap with zeros; one of size 0 does not lengthen the
    // file.
    if (end > bytes.size()) bytes.resize(end, '\0');
    std::memcpy(bytes.data() + at, data, size);
  }
  // After a cut write, the position stands behind the part that was written.
  if (offset < 0 || file->mode == OpenMode::kAppend) file->position = static_cast<std::int64_t>(end);
  return Logged(error, entry, call);
}

int FakeFileSystem::Size(int handle, std::int64_t& size) {
  size = 0;
  OpenFile* file = Handle(handle);
  if (file == nullptr) return platform::kDosInvalidHandle;
  ++size_counts_[file->path];
  size = static_cast<std::int64_t>(file->node->bytes.size());
  return platform::kDosOk;
}

int FakeFileSystem::Truncate(int handle, std::int64_t size) {
  OpenFile* file = Handle(handle);
  if (file == nullptr) return platform::kDosInvalidHandle;
  std::string entry = "truncate " + file->path + " " + std::to_string(size);
  const Call call{Operation::kTruncate, file->path, "", size};
  if (int error = StepFault(); error != platform::kDosOk) return Logged(error, entry, call);
  if (!Writes(file->mode)) return Logged(platform::kDosAccessDenied, entry, call);
  // Can lengthen as well, with zeros. The synced bytes stay as they were until Sync.
  file->node->bytes.resize(static_cast<std::size_t>(size), '\0');
  return Logged(platform::kDosOk, entry, call);
}

int FakeFileSystem::Sync(int handle) {
  OpenFile* file = Handle(handle);
  if (file == nullptr) return platform::kDosInvalidHandle;
  std::string entry = "sync " + file->path;
  const Call call{Operation::kSync, file->path};
  if (int error = StepFault(); error != platform::kDosOk) return Logged(error, entry, call);
  int error = Fault(sync_faults_, file->path);
  // A failed sync leaves the older synced bytes in place. Success makes only the content durable;
  // the name needs SyncDirectory.
  if (error == platform::kDosOk) file->node->synced = file->node->bytes;
  return Logged(error, entry, call);
}

int FakeFileSystem::Close(int handle) {
  OpenFile* file = Handle(handle);
  if (file == nullptr) return platform::kDosInvalidHandle;
  // Closing does not sync, takes no step number and is not logged.
  open_[static_cast<std::size_t>(handle)].reset();
  return platform::kDosOk;
}

int FakeFileSystem::Rename(const char* from, const char* to, bool replace) {
  std::string source = Normal(from);
  std::string target = Normal(to);
  std::string entry = "rename " + source + " " + target;
  Call call{Operation::kRename, source, target};
  if (int error = StepFault(); error != platform::kDosOk) return Logged(error, entry, call);
  for (const std::string* path : {&source, &target}) {
    // A fault set on either name stops the move.
    if (int error = Fault(rename_faults_, *path); error != platform::kDosOk) return Logged(error, entry, call);
  }
  auto found = files_.find(source);
  if (found == files_.end()) {
    bool directory = directories_.count(source) != 0;
    // Only files can be renamed; a directory as source is refused.
    return Logged(directory ? platform::kDosAccessDenied : MissingError(source), entry, call);
  }
  if (directories_.count(Parent(target)) == 0) return Logged(platform::kDosPathNotFound, entry, call);
  if (directories_.count(target) != 0) return Logged(platform::kDosAccessDenied, entry, call);
  if (!replace && files_.count(target) != 0) return Logged(platform::kDosAccessDenied, entry, call);
  if (EntriesFixed(source) || EntriesFixed(target)) return Logged(platform::kDosAccessDenied, entry, call);
  // Held separately because erasing the entry below invalidates `found`.
  std::shared_ptr<Node> node = found->second;
  call.synced_data = node->synced == node->bytes;
  // Reached only with `replace` set, since otherwise the existing target was refused above.
  if (source == target) return Logged(platform::kDosOk, entry, call);
  files_.erase(found);
  // A replaced file loses its name here, but open handles and `synced_files_` may still hold its
  // node, so the old file can return after a power loss.
  files_[target] = node;
  return Logged(platform::kDosOk, entry, call);
}

int FakeFileSystem::Exchange(const char* first, const char* second) {
  std::string one = Normal(first);
  std::string other = Normal(second);
  std::string entry = "exchange " + one + " " + other;
  Call call{Operation::kExchange, one, other};
  if (int error = StepFault(); error != platform::kDosOk) return Logged(error, entry, call);
  for (const std::string* path : {&one, &other}) {
    if (int error = Fault(rename_faults_, *path); error != platform::kDosOk) return Logged(error, entry, call);
  }
  auto a = files_.find(one);
  auto b = files_.find(other);
  // Both names must be files already; the error describes the first one that is not.
  if (a == files_.end() || b == files_.end()) return Logged(MissingError(a == files_.end() ? one : other), entry, call);
  if (EntriesFixed(one) || EntriesFixed(other)) return Logged(platform::kDosAccessDenied, entry, call);
  // Judges the file that ends up under `second`, the call's target, which is the one
  // PutInPlaceUnsynced reports.
  call.synced_data = a->second->synced == a->second->bytes;
  // The nodes change places, so ids, flags and open handles go with the content.
  std::swap(a->second, b->second);
  return Logged(platform::kDosOk, entry, call);
}

int FakeFileSystem::SyncDirectory(const char* path) {
  std::string normal = Normal(path);
  std::string entry = "syncdir " + normal;
  const Call call{Operation::kSyncDirectory, normal};
  if (int error = StepFault(); error != platform::kDosOk) return Logged(error, entry, call);
  if (directories_.count(normal) == 0) return Logged(MissingError(normal), entry, call);
  int error = Fault(sync_faults_, normal);
  if (error != platform::kDosOk) return Logged(error, entry, call);
  // The directory's entries on the disk become the ones it holds now.
  for (auto it = synced_files_.begin(); it != synced_files_.end();) {
    // Old entries of this directory go first; without that, names removed or renamed away would
    // stay on the disk. Subdirectories are not touched.
    it = Parent(it->first) == normal ? synced_files_.erase(it) : std::next(it);
  }
  for (const auto& [path, node] : files_) {
    // Names only: a file created but not synced keeps an empty disk content under its now durable
    // name.
    if (Parent(path) == normal) synced_files_[path] = node;
  }
  return Logged(error, entry, call);
}

int FakeFileSystem::Remove(const char* path) {
  std::string normal = Normal(path);
  std::string entry = "remove " + normal;
  const Call call{Operation::kRemove, normal};
  if (int error = StepFault(); error != platform::kDosOk) return Logged(error, entry, call);
  if (directories_.count(normal) != 0) return Logged(platform::kDosAccessDenied, entry, call);
  if (files_.count(normal) == 0) return Logged(MissingError(normal), entry, call);
  if (EntriesFixed(normal)) return Logged(platform::kDosAccessDenied, entry, call);
  // Drops the current name only. Until SyncDirectory runs on the parent, a power loss can bring
  // the file back.
  files_.erase(normal);
  return Logged(platform::kDosOk, entry, call);
}

bool FakeFileSystem::MayWriteIn(const char* path) {
  const std::string normal = Normal(path);
  return directories_.count(normal) != 0 && read_only_directories_.count(normal) == 0;
}

int FakeFileSystem::MakeDirectory(const char* path) {
  std::string normal = Normal(path);
  std::string entry = "mkdir " + normal;
  const Call call{Operation::kMakeDirectory, normal};
  // An existing directory counts as success. Unlike AddDirectory, a missing parent is an error and
  // is not made.
  if (directories_.count(normal) != 0) return Logged(platform::kDosOk, entry, call);
  if (files_.count(normal) != 0) return Logged(platform::kDosAccessDenied, entry, call);
  if (directories_.count(Parent(normal)) == 0) return Logged(platform::kDosPathNotFound, entry, call);
  if (EntriesFixed(normal)) return Logged(platform::kDosAccessDenied, entry, call);
  directories_.emplace(normal, next_id_++);
  return Logged(platform::kDosOk, entry, call);
}

EntryInfo FakeFileSystem::Look(const char* path, bool) {
  std::string normal = Normal(path);
  EntryInfo info;
  info.device = 1;
  if (auto found = files_.find(normal); found != files_.end()) {
    info.kind = EntryKind::kFile;
    info.writable = !found->second->read_only;
    info.open_to_others = found->second->open_to_others;
    // The id belongs to the node, so it follows a file through renames and tells a replaced file
    // from the one before it.
    info.node = found->second->id;
  } else if (auto directory = directories_.find(normal); directory != directories_.end()) {
    info.kind = EntryKind::kDirectory;
    info.writable = true;
    info.node = directory->second;
  } else {
    // Nothing by that name: the device goes back to 0 and the kind keeps its default.
    info.device = 0;
  }
  return info;
}

bool FakeFileSystem::ListDirectory(const char* path, void (*visit)(void* context, const char* name),
                                   void* context) {
  std::string normal = Normal(path);
  if (directories_.count(normal) == 0) return false;
  visit(context, ".");
  visit(context, "..");
  auto visit_child = [&](const std::string& child) {
    // "." and "/" are their own parents and would otherwise list themselves. Deeper entries fail
    // the parent test, so only direct children are visited.
    if (child == normal || Parent(child) != normal) return;
    std::size_t slash = child.rfind('/');
    visit(context, child.c_str() + (slash == std::string::npos ? 0 : slash + 1));
  };
  for (const auto& [child, id] : directories_) visit_child(child);
  for (const auto& [child, node] : files_) visit_child(child);
  return true;
}

}  // namespace testing_support
