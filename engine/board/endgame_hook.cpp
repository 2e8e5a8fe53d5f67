#include "board/endgame_hook.h"

#include "board/position.h"

int ztvMaxPieces = 0;

// Until the endgame library is wired in, no table is known (ztvMaxPieces is
// 0), so no position is small enough to ask about and the cached result is
// returned as it stands.
int probeEndgame(int cacheOnly) {
  (void)cacheOnly;
  return current_record().probeResult;
}
