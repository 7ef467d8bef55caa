/*
 * Plays a scripted quiz turn through two callbacks, one sending keys and one waiting for screen
 * text, so the steps don't depend on how the door is reached. Each step types, then waits for the
 * text that shows the door has moved on. The first wait that fails ends the script with false,
 * before further keys are sent.
 */
#include "tests/e2e/turn_dialogue.h"

#include <gtest/gtest.h>

#include <utility>

namespace e2e {

// `third` also picks the keys: kRight types Shakespeare, any other verdict types Marlowe.
std::vector<TurnAnswer> TurnBanksAnswers(Verdict third) {
  return {{"a) Berlin  b) Paris  c) Rome", "b\r", Verdict::kRight},
          {"Water boils", "t\r", Verdict::kRight},
          {"Who wrote Hamlet?", third == Verdict::kRight ? "Shakespeare\r" : "Marlowe\r", third}};
}

TurnDialogue::TurnDialogue(Type type, WaitFor wait_for)
    : type_(std::move(type)), wait_for_(std::move(wait_for)) {}

// The callbacks hold `door` by reference, so it must outlive this object.
TurnDialogue::TurnDialogue(PtySession& door)
    : TurnDialogue([&door](const std::string& keys) { door.Type(keys); },
                   [&door](const std::string& text) {
                     const bool came = door.WaitForText(text);
                     EXPECT_TRUE(came) << "waiting for '" << text << "':\n" << door.screen().Text();
                     return came;
                   }) {}

bool TurnDialogue::Start(const std::string& command, const std::string& question) {
  type_(command);
  return wait_for_(question);
}

bool TurnDialogue::Answer(const std::string& keys, Verdict verdict) {
  type_(keys);
  return wait_for_(verdict == Verdict::kRight ? kRightAnswer : "INCORRECT ANSWER!");
}

bool TurnDialogue::Next(const std::string& question) {
  type_(" ");
  return wait_for_(question);
}

bool TurnDialogue::ToOffer() { return Next("Do you wish to enter a question? (Y/N)"); }

bool TurnDialogue::Decline(const std::string& key) {
  type_(key);
  return wait_for_("Exit to BBS");
}

// With no answers, `command` is never typed; only the space from ToOffer goes out.
bool TurnDialogue::Play(const std::string& command, const std::vector<TurnAnswer>& answers) {
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const TurnAnswer& answer = answers[i];
    if (!(i == 0 ? Start(command, answer.question) : Next(answer.question))) return false;
    if (!Answer(answer.keys, answer.verdict)) return false;
  }
  return ToOffer();
}

bool PlayTurnFromTheTitle(const TurnDialogue::Type& type, const TurnDialogue::WaitFor& wait_for) {
  type(" ");
  if (!wait_for("Exit to BBS")) return false;
  TurnDialogue turn(type, wait_for);
  if (!turn.Play("p", TurnBanksAnswers(Verdict::kRight)) || !turn.Decline()) return false;
  type("e");
  if (!wait_for("I hope we see you tomorrow!")) return false;
  // Nothing is awaited after this key, so true means the farewell appeared, not that the door has
  // exited.
  type(" ");
  return true;
}

}  // namespace e2e
