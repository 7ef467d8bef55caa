// The log-on of a direct telnet caller: the name, then the password of a known name, or, for a
// name new to the game directory, the question whether to register it and a password typed twice.
// Three wrong passwords end the call (kMaxTries); so do three tries at a new password that fail
// (the two typings differ, or it is too short). A caller who sends nothing for kLoginKeyMs at any
// prompt is let go (and the line may end the whole log-on sooner: ReadKey false). Passwords are
// never echoed: each key shows as a '*'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace server {

inline constexpr int kMaxTries = 3;
inline constexpr int kLoginKeyMs = 60000;
inline constexpr std::size_t kMinPasswordLength = 6;
inline constexpr std::size_t kMaxPasswordLength = 64;

// The caller's line as the log-on sees it: text out, keys in (telnet already taken out, Enter a
// CR alone).
class LoginLine {
 public:
  virtual ~LoginLine() = default;
  virtual void Write(std::string_view text) = 0;
  // The next key within `timeout_ms`; false when the caller hung up or sent nothing in time.
  virtual bool ReadKey(std::uint8_t& key, int timeout_ms) = 0;
};

// The game directory's passwords, by the caller's name in capitals.
class PasswordBook {
 public:
  virtual ~PasswordBook() = default;
  virtual bool Known(std::string_view upper_name) = 0;
  virtual bool Check(std::string_view upper_name, std::string_view password) = 0;
  // Stores the name's password (hashed); false when it could not be stored, or the name was
  // registered meanwhile by another caller.
  virtual bool Register(std::string_view upper_name, std::string_view password) = 0;
};

enum class LoginResult { kLoggedOn, kRegistered, kWrongPasswords, kGone, kNotStored };
struct Login {
  LoginResult result = LoginResult::kGone;
  std::string name;  // as the caller typed it, cleaned
};

Login RunTelnetLogin(LoginLine& line, PasswordBook& book);

}  // namespace server
