/*
 * Leads a telnet caller from the name prompt to a Login result. RunTelnetLogin looks the name up
 * in the PasswordBook and hands over to LogOn for a known name or to Register for a new one. Keys
 * come one at a time from LoginLine::ReadKey, and its false is passed up through each prompt until
 * it becomes kGone. The book is asked under the name in capitals, while the result keeps the
 * caller's own spelling.
 */
#include "server/telnet_login.h"

#include "server/caller_name.h"

namespace server {

namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kDelete = 127;

// A line typed at a prompt, up to `max` characters, shown as typed or as '*'; false when the
// caller went.
bool ReadLine(LoginLine& line, std::string& text, std::size_t max, bool hidden) {
  text.clear();
  for (;;) {
    std::uint8_t key = 0;
    // The wait starts anew with each key, so it limits silence, not the time taken for the whole
    // line.
    if (!line.ReadKey(key, kLoginKeyMs)) return false;
    if (key == kEnter) {
      line.Write("\r\n");
      return true;
    }
    if (key == kBackspace || key == kDelete) {
      // With nothing typed, rubbing out would eat into the prompt on the caller's screen.
      if (!text.empty()) {
        text.pop_back();
        line.Write("\b \b");
      }
    } else if (key >= 32 && text.size() < max) {
      // A key beyond `max` is dropped without an echo, so the screen keeps matching `text`.
      text.push_back(static_cast<char>(key));
      const char shown = hidden ? '*' : static_cast<char>(key);
      line.Write(std::string_view(&shown, 1));
    }
  }
}

bool AskName(LoginLine& line, std::string& name) {
  for (;;) {
    line.Write("Your name: ");
    std::string typed;
    if (!ReadLine(line, typed, kStoredNameMax, false)) return false;
    name = CleanName(typed);
    if (IsTelnetName(name)) return true;
    if (!name.empty()) line.Write("A name may not hold an '@'.\r\n");
  }
}

bool AskYes(LoginLine& line, std::string_view question, bool& yes) {
  line.Write(question);
  for (;;) {
    std::uint8_t key = 0;
    if (!line.ReadKey(key, kLoginKeyMs)) return false;
    if (key == 'y' || key == 'Y' || key == 'n' || key == 'N') {
      yes = key == 'y' || key == 'Y';
      line.Write(yes ? "Yes\r\n" : "No\r\n");
      return true;
    }
  }
}

Login LogOn(LoginLine& line, PasswordBook& book, const std::string& name) {
  const std::string upper = UpperName(name);
  for (int tries = 0; tries < kMaxTries; ++tries) {
    line.Write("Password: ");
    std::string password;
    if (!ReadLine(line, password, kMaxPasswordLength, true)) return {LoginResult::kGone, name};
    if (book.Check(upper, password)) return {LoginResult::kLoggedOn, name};
    line.Write("Wrong password.\r\n");
  }
  line.Write("Three wrong passwords: goodbye.\r\n");
  return {LoginResult::kWrongPasswords, name};
}

Login Register(LoginLine& line, PasswordBook& book, const std::string& name) {
  for (int tries = 0; tries < kMaxTries; ++tries) {
    line.Write("Choose a password: ");
    std::string password;
    if (!ReadLine(line, password, kMaxPasswordLength, true)) return {LoginResult::kGone, name};
    if (password.size() < kMinPasswordLength) {
      line.Write("A password has at least 6 characters.\r\n");
      // A password that is too short uses up a try, just as two differing ones do.
      continue;
    }
    line.Write("Type it again: ");
    std::string again;
    if (!ReadLine(line, again, kMaxPasswordLength, true)) return {LoginResult::kGone, name};
    if (again != password) {
      line.Write("The two differ.\r\n");
      continue;
    }
    // A failure here ends the call without another try.
    if (!book.Register(UpperName(name), password)) {
      line.Write("Your password could not be stored; please call again later.\r\n");
      return {LoginResult::kNotStored, name};
    }
    line.Write("Registered.\r\n");
    return {LoginResult::kRegistered, name};
  }
  line.Write("No password was chosen: goodbye.\r\n");
  // This shares its result with LogOn's three wrong passwords. ServeTelnet sends the caller
  // nothing more for it, so the goodbye is written here.
  return {LoginResult::kWrongPasswords, name};
}

}  // namespace

Login RunTelnetLogin(LoginLine& line, PasswordBook& book) {
  line.Write("\r\nQuizlord game server\r\n\r\n");
  for (;;) {
    std::string name;
    if (!AskName(line, name)) return {LoginResult::kGone, ""};
    if (book.Known(UpperName(name))) return LogOn(line, book, name);
    bool yes = false;
    if (!AskYes(line, name + " is new here. Register this name? (Y/N) ", yes)) return {LoginResult::kGone, name};
    // After a No the loop asks for a name again, with no limit on the rounds.
    if (yes) return Register(line, book, name);
  }
}

}  // namespace server
