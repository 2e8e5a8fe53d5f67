#pragma once
// The UCI front end: the second protocol the engine speaks, beside xboard,
// over the same game state, search, book, learning and endgame tables.

// Runs the UCI protocol until "quit" or the end of input; returns the exit
// status. `greeted`: the interface's "uci" has been read already (protocol
// mode saw it as the first line) and is answered first.
int uci_loop(bool greeted);
