#include "search/repetition.h"

#include "board/position.h"

bool is_repetition(const Position &pos) {
    const PlyRecord &record = current_record(pos);
    const HashKey key = record.hashKey;
    for (int i = pos.ply - 1; i >= 0; --i) {
        const PlyRecord &earlier = pos.plyStack[i];
        if (earlier.hashKey == key)
            return true;
        if (earlier.move & MOVE_TACTICAL)
            return false;
    }
    int matches = 0;
    int newest = gameHistory.gameLength - 1;
    if (newest >= GAME_HISTORY_SIZE)
        newest = GAME_HISTORY_SIZE - 1;
    for (int i = newest; i > gameHistory.lastIrreversible && i >= 0; --i)
        if (gameHistory.gameHashes[i] == key)
            ++matches;
    return matches >= 2 || (matches == 1 && pos.searchPly % 2 == 0);
}
