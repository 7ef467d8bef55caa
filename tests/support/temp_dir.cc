/*
 * Makes a scratch directory current while a TempDir lives, and offers helpers that write and read
 * whole files.
 */
#include "tests/support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  char current[4096];
  if (getcwd(current, sizeof current) == nullptr) throw std::runtime_error("getcwd failed");
  previous_ = current;
  path_ = MakeTempDirectory("quizlord_test");
  if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

TempDir::~TempDir() {
  // The process must leave the directory before it is removed. A destructor must not throw, so a
  // failed return ends the program instead of letting later tests run in the wrong place.
  if (chdir(previous_.c_str()) != 0) std::abort();
  RemoveTempDirectory(path_);
}

void WriteHostFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream is also in a failed state here when the file could not be opened.
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string ReadHostFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void MakeHostDirectory(const std::string& name) {
  if (mkdir(name.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + name);
}

}  // namespace testing_support
