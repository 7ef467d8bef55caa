// A caller's turn on the real program, as the end-to-end tests play it: the command at the main
// menu, each question answered and judged, the key that takes each verdict away, and the offer
// to submit a question at the end. Each step types its keys and waits for what the door shows
// next, so that a test can check the screen between any two steps.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/pty_session.h"

namespace e2e {

// The line of a right answer as the caller sees it. "CORRECT ANSWER!" alone is also part of
// "INCORRECT ANSWER!", so a wait for it would pass on a wrong answer too.
inline constexpr const char* kRightAnswer = "CORRECT ANSWER!   - - Hit a key!";

enum class Verdict { kRight, kWrong };

// One question of a turn: the text that shows it has come, the keys that answer it (Enter
// included), and the verdict they get.
struct TurnAnswer {
  std::string question;
  std::string keys;
  Verdict verdict;
};

// WriteTurnBanks' three questions (game_files.h), the first two answered right and the third
// with "Shakespeare" or "Marlowe", as `third` asks.
std::vector<TurnAnswer> TurnBanksAnswers(Verdict third);

class TurnDialogue {
 public:
  using Type = std::function<void(const std::string& keys)>;
  // Waits for `text` on the caller's screen; false when it did not come, the failure already
  // reported with what the caller sees.
  using WaitFor = std::function<bool(const std::string& text)>;

  TurnDialogue(Type type, WaitFor wait_for);
  // A caller at the door's own terminal.
  explicit TurnDialogue(PtySession& door);

  // Each step returns whether what it waits for came.
  // At the main menu: `command` (P, or M for a makeup day), then the first question.
  bool Start(const std::string& command, const std::string& question);
  // At a question: `keys`, then the verdict.
  bool Answer(const std::string& keys, Verdict verdict);
  // At a verdict: a key, then the next question.
  bool Next(const std::string& question);
  // At the last verdict: a key, then the offer to submit a question.
  bool ToOffer();
  // At the offer: `key` declines it, then the main menu.
  bool Decline(const std::string& key = "n");
  // From the main menu through `answers` (one at least: Start, then Answer and Next in turn) to
  // the offer.
  bool Play(const std::string& command, const std::vector<TurnAnswer>& answers);

 private:
  Type type_;
  WaitFor wait_for_;
};

// From the title screen (its pause shown): a key, the whole turn of TurnBanksAnswers answered
// right, the offer declined, E and the exit screen's key, to the door's end. Every key goes alone,
// never followed by Enter unless the game asks for a line. False when a screen did not come.
bool PlayTurnFromTheTitle(const TurnDialogue::Type& type, const TurnDialogue::WaitFor& wait_for);

}  // namespace e2e
