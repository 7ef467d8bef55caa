/*
 * Turns the finished turn's count of right answers and its two times into points and a result
 * screen. With three right the bonuses are added to the working record here; with fewer the screen
 * only reports points, and the score is left alone. Either way exactly one key is read afterwards
 * for the result screen, by the question offer or by the plain pause.
 */
#include "game/play/turn_scoring.h"

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "game/play/daily_turn.h"
#include "game/play/question_submission.h"
#include "game/session/game_state.h"
#include "game/session/turn_save.h"

namespace {

void ShowAllRight() {
  AddToScore(Game().Player, 2000);
  DoorClearScreen();
  DoorGotoXY(10, 5);
  DoorSetColor(14, 0);
  DoorWriteLn("     Congratulations, you answered all three correctly");
  DoorWriteLn("                          and get 2000 bonus points!");

  TimeBonus bonus = ComputeTimeBonus(Turn().StartTime, Turn().EndTime);
  // The limit also keeps a negative bonus out of the score: 65 seconds is timed but worth -50.
  if (bonus.timed && bonus.elapsed < 60) {
    AddToScore(Game().Player, bonus.points);
    DoorSetColor(11, 0);
    DoorGotoXY(10, 9);
    DoorWrite("And, you gain ");
    DoorSetColor(12, 0);
    DoorWriteInt(bonus.points);
    DoorSetColor(11, 0);
    DoorWriteLn(" extra points for answering in under 1 minute!");
  }
  if (!bonus.timed || bonus.elapsed > 60 || bonus.elapsed < 1) {
    DoorSetColor(11, 0);
    DoorGotoXY(10, 9);
    DoorWriteLn("     Sorry, you didn't get any time bonus points, it took");
    DoorWriteLn("                    you longer than 1 minute to answer!");
  }
}

// Adds nothing: correct * 1000 is worked out only for display.
void ShowSomeRight(std::int16_t correct) {
  DoorClearScreen();
  DoorGotoXY(10, 7);
  DoorSetColor(11, 0);
  DoorWrite("You correctly answered ");
  DoorSetColor(12, 0);
  DoorWriteInt(correct);
  DoorSetColor(11, 0);
  DoorWrite(" questions and gain ");
  DoorSetColor(12, 0);
  DoorWriteInt(static_cast<std::int16_t>(correct * 1000));
  DoorSetColor(11, 0);
  DoorWrite(" points!");
}

// The key that answers the offer also serves as the result screen's pause, so no branch waits for
// another here.
void OfferQuestion() {
  DoorGotoXY(20, 12);
  DoorSetColor(14, 0);
  DoorWrite("Do you wish to enter a question? (Y/N) ");
  std::uint8_t key = DoorReadKey();
  DoorWriteLn(" ");
  if (key == 'y' || key == 'Y') {
    SubmitQuestion();
  } else if (key == 'n' || key == 'N') {
    DoorSetColor(15, 0);
    DoorWriteLn(" ");
    DoorWrite("       Writing Bulletins.....");
    DoorSetColor(0, 0);
  } else {
    DoorSetColor(15, 0);
    DoorWriteLn(" ");
    DoorWrite("     Invalid selection, maybe next time!");
  }
}

}  // namespace

TimeBonus ComputeTimeBonus(const platform::TimeOfDay& start, const platform::TimeOfDay& end) {
  TimeBonus bonus;
  // Only minutes and seconds are compared; a turn in another hour gets no bonus even when the
  // minutes come out close.
  if (end.hour != start.hour) return bonus;
  int minutes = end.minute - start.minute;
  int elapsed;
  if (minutes == 0) {
    elapsed = end.second - start.second;
  } else if (minutes == 1) {
    // From 10:20:50 to 10:21:20 this is 60 - 50 + 20 = 30 seconds, worth 300 points. It can reach
    // 119 (xx:00 to xx:59 of the next minute), which makes the points -590, so a caller must look
    // at elapsed before adding them.
    elapsed = 60 - start.second + end.second;
  } else {
    return bonus;
  }
  bonus.timed = true;
  bonus.elapsed = static_cast<std::int16_t>(elapsed);
  bonus.points = static_cast<std::int16_t>((60 - elapsed) * 10);
  return bonus;
}

void ScoreTurn() {
  std::int16_t correct = Turn().CorrectCount;
  if (correct == 3) {
    ShowAllRight();
    NoteTurnPoints();  // the bonuses, before any key the caller may not press
  } else {
    ShowSomeRight(correct);
  }
  String& allow = Game().Options.AllowQuestions;
  if (allow == "Y" || allow == "y") {
    // The option itself is changed, so a lower-case "y" reads as "Y" from here on.
    allow.Assign("Y");
    OfferQuestion();
  } else {
    DoorGotoXY(30, 15);
    DoorSetColor(15, 0);
    DoorWrite(" < Hit any key >");
    DoorReadKey();
    DoorSetColor(0, 0);
  }
}
