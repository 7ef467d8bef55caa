// A trial run of one step of the session for the sysop's set-up checks (setup_check.h,
// directory_check.h): its messages are collected and its end comes back to the check.
#pragma once

#include <string>
#include <string_view>

#include "platform/local/display.h"
#include "platform/process/exit.h"

namespace setup_trial {

// An end of the program inside a trial, on its way back to the trial.
struct StepEnded {};

// Runs one step of the session as it would run at a caller's logon, with its messages collected
// rather than shown, the game's lines kept off standard error (the display counts as attached),
// and an end of the program it asks for turned into a return.
class Trial final : public platform::MessageSink,
                    public platform::Terminator,
                    public platform::Display {
 public:
  // True when `step` returned, false when it would have ended the program.
  template <typename Step>
  bool Run(Step step) {
    platform::Display& previous = platform::GetDisplay();
    platform::InstallMessageSink(this);
    platform::InstallTerminator(this);
    platform::InstallDisplay(this);
    bool returned = true;
    try {
      step();
    } catch (const StepEnded&) {
      returned = false;
    }
    platform::InstallDisplay(&previous);
    platform::InstallTerminator(nullptr);
    platform::InstallMessageSink(nullptr);
    return returned;
  }

  // The step's messages as one line: beeps, the square and line ends dropped.
  std::string_view message() const { return message_; }

  void Write(std::string_view text) override {
    for (char c : text) {
      if (c == '\a' || c == '\xFE') continue;
      if (c == '\r' || c == '\n') c = ' ';
      if (c == ' ' && (message_.empty() || message_.back() == ' ')) continue;
      message_ += c;
    }
    while (!message_.empty() && message_.back() == ' ') message_.pop_back();
  }
  [[noreturn]] void Terminate(int) override { throw StepEnded{}; }
  void Refresh(const platform::Screen&) override {}
  void Restore() override {}
  bool attached() const override { return true; }

 private:
  std::string message_;
};

}  // namespace setup_trial
