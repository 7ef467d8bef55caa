/*
 * Mounts a size-limited tmpfs on a fresh directory and takes both away again. The constructor
 * records how far it got in path_ and mounted_, and the destructor undoes just those steps.
 */
#include "tests/support/small_disk.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/temp_dir.h"

namespace testing_support {

SmallDisk::SmallDisk(std::size_t kilobytes) {
  if (geteuid() != 0) {
    why_not_ = "a small tmpfs needs root to be mounted";
    return;
  }
  path_ = MakeTempDirectory("quizlord-small-disk");
  const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0777";
  if (mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    why_not_ = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // Unmounting comes first, as a directory still mounted on cannot be removed; MNT_DETACH works
  // even with files open.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  if (!path_.empty()) RemoveTempDirectory(path_);
}

bool SmallDisk::MakeReadOnly() {
  return mounted_ && mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace testing_support
