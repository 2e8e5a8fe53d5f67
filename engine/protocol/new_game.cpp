#include "protocol/new_game.h"

#include "eval/pawn_hash.h"
#include "protocol/output.h"
#include "search/transposition_table.h"

void new_game() {
    send_debug("Newgame");
    clear_transposition_table();
    clear_pawn_hash();
}
