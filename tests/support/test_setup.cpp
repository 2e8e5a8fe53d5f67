#include "test_setup.h"

#include <gtest/gtest.h>

#include "board/make_move.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/setup.h"
#include "positions.h"

void setup_or_fail(const std::string &fen) {
    init_board_once();
    // ASSERT_EQ returns from this helper only; the calling test runs on unless it checks
    // HasFatalFailure().
    ASSERT_EQ(setup_position(fen.c_str()), 0) << fen;
}

void start_game_or_fail(const std::string &fen) {
    init_board_once();
    // Emptied before setup, so new_root() sees no moves of an earlier test.
    gameHistory.gameLength = 0;
    gameHistory.lastIrreversible = NO_IRREVERSIBLE_MOVE;
    ASSERT_EQ(setup_position(fen.c_str()), 0) << fen;
    new_root();
}

void play(const std::string &coordinates) {
    for (Move m : legal_moves()) {
        char text[MOVE_TEXT_SIZE];
        sprint_move_string(text, m);
        if (coordinates == text) {
            make_move(position, m);
            new_root();
            return;
        }
    }
    ADD_FAILURE() << "no legal move " << coordinates << " in " << current_fen();
}
