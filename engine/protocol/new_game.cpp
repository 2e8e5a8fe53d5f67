#include "protocol/new_game.h"

#include "board/position.h"
#include "board/setup.h"
#include "eval/pawn_hash.h"
#include "protocol/output.h"
#include "search/transposition_table.h"

void new_game() {
    gameHistory = GameHistory{};
    send_debug("Newgame");
    setup_position(START_POSITION_EPD);
    clear_transposition_table();
    clear_pawn_hash();
    new_root();
}
