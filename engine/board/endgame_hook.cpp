#include "board/endgame_hook.h"

// Set once at start-up from initializeZtv; probeEndgame itself lives in
// eval/endgame_adapter.cpp.
int ztvMaxPieces = 0;
