#pragma once

// Starts a new game: the start position is set up, the hash tables are
// cleared and the game state is reset.
void new_game();
