// The Makeup Days command of a game by calendar month: the limits on makeup turns, each
// refusal's message in turn, or one more turn scored and saved like the day's turn.
#pragma once

// Called after the day's turn. Tests, on the values as they stand, in this order: makeup days
// not allowed (MaxMakeups 0), today's makeups used up (MakeupsToday at least MaxMakeups), and a
// turn for every day of the month so far (DaysPlayed equal to today's day); each that applies
// shows its message and waits for a key. When none applies and DaysPlayed is below today's day,
// plays one turn: the pointers loaded, the turn played and scored, DaysPlayed and MakeupsToday
// each 1 more, the record saved with today's date and the bulletins written.
void PlayMakeupDays();
