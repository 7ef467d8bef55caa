// The save of a turn just played (the day's or a makeup), with everything that follows it under
// the same hold of the game's lock: the league's count and the bulletins.
#pragma once

// Saves the working record, as SavePlayer stores it, together with the turns other nodes are
// waiting to save (waiting_turns.h), counts them into the league and writes the bulletins, in
// one hold of the lock; or, when another node's save has already stored this turn with its own,
// writes nothing. Either way the turn is on the disk when it returns, and the colour is 0 on 0.
void SaveTurn();
