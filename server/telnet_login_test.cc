/*
 * Plays the whole log-on dialogue without a socket or a password file. ScriptedLine supplies the
 * caller's keys and gathers the text shown, MemoryBook stands in for the stored passwords, and the
 * tests compare the Login result, the screen text and the number of password checks. Keys are
 * consumed strictly in order, so a script must match the prompts exactly, including the Y/N
 * question, which takes one key and no Enter.
 */
#include "server/telnet_login.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using server::LoginResult;

// The caller's keys, typed as the dialogue reads them; what it wrote. Running out of keys is the
// caller hanging up.
class ScriptedLine : public server::LoginLine {
 public:
  explicit ScriptedLine(std::string keys) : keys_(std::move(keys)) {}
  void Write(std::string_view text) override { shown_ += text; }
  // The timeout is ignored: a key is there at once or the script has ended, which the dialogue
  // reports as kGone.
  bool ReadKey(std::uint8_t& key, int) override {
    if (next_ == keys_.size()) return false;
    key = static_cast<std::uint8_t>(keys_[next_++]);
    return true;
  }
  const std::string& shown() const { return shown_; }

 private:
  std::string keys_;
  std::size_t next_ = 0;
  std::string shown_;
};

// Passwords in the clear, by name: the dialogue's side only.
class MemoryBook : public server::PasswordBook {
 public:
  bool Known(std::string_view name) override { return passwords.count(std::string(name)) > 0; }
  bool Check(std::string_view name, std::string_view password) override {
    ++checks;
    // Known comes first because operator[] would add an empty entry for a missing name.
    return Known(name) && passwords[std::string(name)] == password;
  }
  bool Register(std::string_view name, std::string_view password) override {
    if (refuse_registration || Known(name)) return false;
    passwords[std::string(name)] = password;
    return true;
  }
  std::map<std::string, std::string> passwords;
  int checks = 0;
  bool refuse_registration = false;
};

TEST(TelnetLoginTest, ANewNameRegistersWithItsPasswordTypedTwiceAndLogsOnWithIt) {
  MemoryBook book;
  // The backspace turns Telnex into Telnet. Then abc is too short, secret1 and secret2 differ, and
  // the matching pair comes on the third and last try.
  ScriptedLine first("Tess Telnex\bt\r" "y" "abc\r" "secret1\rsecret2\r" "secret1\rsecret1\r");
  const server::Login registered = server::RunTelnetLogin(first, book);
  EXPECT_EQ(registered.result, LoginResult::kRegistered);
  EXPECT_EQ(registered.name, "Tess Telnet");
  EXPECT_EQ(book.passwords["TESS TELNET"], "secret1") << "stored under the name in capitals";
  const std::string& shown = first.shown();
  EXPECT_NE(shown.find("Tess Telnet is new here. Register this name? (Y/N) Yes"), std::string::npos) << shown;
  EXPECT_NE(shown.find("A password has at least 6 characters."), std::string::npos);
  EXPECT_NE(shown.find("The two differ."), std::string::npos);
  EXPECT_EQ(shown.find("secret"), std::string::npos) << "a password is never shown: " << shown;
  // Seven stars in a row, one for each character of secret1.
  EXPECT_NE(shown.find("*******"), std::string::npos);

  ScriptedLine again("tess telnet\r" "secret1\r");
  const server::Login back = server::RunTelnetLogin(again, book);
  EXPECT_EQ(back.result, LoginResult::kLoggedOn);
  EXPECT_EQ(again.shown().find("Register"), std::string::npos) << "a known name in other capitals";
}

TEST(TelnetLoginTest, TheCallEndsAfterThreeWrongPasswordsOrWhenTheCallerGoes) {
  struct Case {
    const char* name;
    std::string keys;
    LoginResult result;
    int checks;
  };
  // In the first row the correct password comes fourth and stays unread, so the checks stop at 3.
  // A password cut off before Enter never reaches the book, hence 0. In the last row short has 5
  // characters, longer1 and longer2 differ, and abc is too short: three tries, none of them a
  // check.
  const Case cases[] = {
      {"three wrong", "Tess\rwrong1\rwrong2\rwrong3\rsecret1\r", LoginResult::kWrongPasswords, 3},
      {"right at the third", "Tess\rwrong1\rwrong2\rsecret1\r", LoginResult::kLoggedOn, 3},
      {"gone at the password", "Tess\rsecr", LoginResult::kGone, 0},
      {"gone at the name", "Te", LoginResult::kGone, 0},
      {"an '@' in the name is asked again", "Tess@RETRO\rTess\rsecret1\r", LoginResult::kLoggedOn, 1},
      {"a new name declined is asked again", "Tes\rnTess\rsecret1\r", LoginResult::kLoggedOn, 1},
      {"three failed new passwords", "Newbie\ryshort\rlonger1\rlonger2\rabc\r", LoginResult::kWrongPasswords, 0},
  };
  for (const Case& c : cases) {
    MemoryBook book;
    // The key is in capitals because the dialogue looks names up that way.
    book.passwords["TESS"] = "secret1";
    ScriptedLine line(c.keys);
    EXPECT_EQ(server::RunTelnetLogin(line, book).result, c.result) << c.name << "\n" << line.shown();
    EXPECT_EQ(book.checks, c.checks) << c.name;
  }
}

TEST(TelnetLoginTest, APasswordThatCannotBeStoredEndsTheCallSayingSo) {
  MemoryBook book;
  // Name and passwords are acceptable, so the refusal by the book alone decides the result.
  book.refuse_registration = true;
  ScriptedLine line("Newbie\rysecret1\rsecret1\r");
  EXPECT_EQ(server::RunTelnetLogin(line, book).result, LoginResult::kNotStored);
  EXPECT_NE(line.shown().find("Your password could not be stored; please call again later."), std::string::npos);
}

}  // namespace
