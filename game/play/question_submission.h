// A player's own question after a turn: the kind menu, the four parts typed against rulers, and
// the entry appended to the kind's submitted-question file for the sysop's review.
#pragma once

// One fresh dialogue; stores at most one question, and only once all four parts are typed (a
// session that ends during the dialogue stores nothing). Q at the kind menu stores nothing and
// touches no file. A key other than M, T, F or Q keeps the kind chosen last in this run, or
// shows the kind menu again when none was chosen yet.
//
// Control characters (codes below 32, and 127) typed into a part are dropped before the part
// is cut to its length: a line feed would start a new line and break the five-line entries,
// a Ctrl-Z would end the file for every reader, and the other controls (escape among them)
// would reach the terminals of the sysop and of every caller once the question is added.
void SubmitQuestion();
