#include "protocol/new_game.h"

#include "board/position.h"
#include "board/setup.h"
#include "eval/pawn_hash.h"
#include "protocol/output.h"
#include "search/transposition_table.h"

namespace {

// The hash tables arrive zero-filled from their allocation at start-up.
// Clearing them again for the first game would write every page of tables
// that may be gigabytes large, delaying the engine's first reply by seconds.
bool tablesMayHoldEntries = false;

}  // namespace

void new_game() {
    gameHistory = GameHistory{};
    send_debug("Newgame");
    setup_position(START_POSITION_EPD);
    if (tablesMayHoldEntries) {
        clear_transposition_table();
        clear_pawn_hash();
    }
    tablesMayHoldEntries = true;
    new_root();
}
