// A real file system of a few kilobytes, for what the host does on a full or read-only disk: a
// tmpfs mounted on a fresh directory. Only root may mount one; elsewhere mounted() is false and
// why_not() says why, for the test's skip.
#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

class SmallDisk {
 public:
  explicit SmallDisk(std::size_t kilobytes);
  ~SmallDisk();  // unmounts it and removes the directory
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const std::string& path() const { return path_; }
  // Mounts it again read-only (what it holds stays); false when that fails.
  bool MakeReadOnly();

 private:
  std::string path_;
  std::string why_not_;
  bool mounted_ = false;
};

}  // namespace testing_support
