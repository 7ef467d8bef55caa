// The telnet callers' passwords, kept in the game directory as kPasswordFileName: one line a
// caller, the name in capitals, a tab and the crypt(3) hash of the password ("$y$..."); never the
// password itself. Only the door's user may read it (mode 0600). Lines are only ever added, under
// the file's lock; the first line of a name counts.
#pragma once

#include <string>
#include <string_view>

#include "server/telnet_login.h"

namespace server {

inline constexpr char kPasswordFileName[] = "passwords.dat";
// More than any game's callers: a file beyond it is not read.
inline constexpr std::size_t kMaxPasswordFileBytes = 4 * 1024 * 1024;

// The hash stored for `upper_name` in the file's text; empty when the name has none.
std::string FindPasswordHash(std::string_view text, std::string_view upper_name);
// The line that stores `hash` for `upper_name`.
std::string PasswordLine(std::string_view upper_name, std::string_view hash);

// The password book of the game directory `directory`, on its file.
class PasswordFile : public PasswordBook {
 public:
  explicit PasswordFile(const std::string& directory) : path_(directory + "/" + kPasswordFileName) {}
  bool Known(std::string_view upper_name) override;
  bool Check(std::string_view upper_name, std::string_view password) override;
  bool Register(std::string_view upper_name, std::string_view password) override;

 private:
  std::string Hash(std::string_view upper_name);

  std::string path_;
};

}  // namespace server
