// The one way tests make a real temporary directory (under TMPDIR) and remove it again; a fresh
// one that is the current directory while the object lives; small helpers to put files into it
// and read them back. Header-only where the end-to-end tests use it too.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace testing_support {

// A fresh directory "PREFIX-XXXXXX" in the temporary directory the environment names (TMPDIR,
// else /tmp); its path. Throws when it cannot be made.
inline std::string MakeTempDirectory(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory like " + pattern);
  return pattern;
}

// Removes a directory made by MakeTempDirectory with everything in it (links are removed, not
// followed); a test's clean-up, so a failure is ignored.
inline void RemoveTempDirectory(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

class TempDir {
 public:
  TempDir();   // creates the directory and changes into it
  ~TempDir();  // changes back and removes the directory with everything in it
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

// Writes `bytes` to `name` (a host path), replacing the file.
void WriteHostFile(const std::string& name, std::string_view bytes);
// The whole file, or "<missing>" when it cannot be read.
std::string ReadHostFile(const std::string& name);
void MakeHostDirectory(const std::string& name);

}  // namespace testing_support
