#pragma once
// Setting up the position from EPD/FEN text and re-rooting the ply stack
// after each move of the game.
#include <array>
#include <cstdint>
#include <string>

#include "board/legal.h"
#include "board/types.h"

struct Position;

inline constexpr int EPD_BUFFER_SIZE = 1024;
inline constexpr int EPD_MOVE_LIST_SIZE = 64;  // 63 moves and the closing 0

inline constexpr const char *START_POSITION_EPD =
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

inline constexpr int EPD_UNREADABLE_MOVE_SIZE = 40;

// The text of the game's start position, which setup_from_epd reads, and
// the solution lists its last setup found.
struct EpdText {
    char epdBuffer[EPD_BUFFER_SIZE];
    std::array<Move, EPD_MOVE_LIST_SIZE> bestMoves;   // "bm", 0-terminated
    std::array<Move, EPD_MOVE_LIST_SIZE> avoidMoves;  // "am", 0-terminated
    // The first "bm"/"am" move of the last text set up that is no legal
    // move of its position, with its operation ("bm Zz9", cut to fit);
    // empty when the lists hold every move the text names.
    std::array<char, EPD_UNREADABLE_MOVE_SIZE> unreadableEpdMove;
};
extern EpdText epdText;

// The root of the game's position as re-rooting leaves it for the layers
// above: who is to move, what the databases know of it, its legal moves and
// those the search may choose from.
struct GameRoot {
    int32_t rootSide;
    int32_t rootProbe;  // the databases' result for the root (endgame_probe.h)
    // The legal moves of the root, 0-terminated. While the engine ponders
    // they stay those of the position the opponent moves in, which the
    // opponent's move is checked against.
    std::array<Move, 512> legalMoves;
    // The legal moves the endgame-database filter keeps (a move that turns a
    // known result into another known result is dropped), ending with 0.
    // The search takes its root list from here.
    std::array<Move, MAX_ROOT_MOVES> keptRootMoves;
    int32_t keptRootMoveCount;
};
extern GameRoot gameRoot;

// A promotion of `find_root_move` that matches every promotion piece.
inline constexpr int ANY_PROMOTION = -1;

// The root's legal move from `from` to `to` promoting to `promotion` (0
// for a move that promotes nothing), the first of them in list order with
// ANY_PROMOTION; 0 when there is none. How a move given as squares (the
// interface's "e2e4", "e7e8q") is found among the moves of the game.
Move find_root_move(Square from, Square to, int promotion);

// Sets the position up from `text` (cut to EPD_BUFFER_SIZE - 1 characters),
// which becomes the game's start text in epdText.epdBuffer. 0 on success; 1 when the
// text is rejected, in which case the messages have been sent and the
// position, epdText.epdBuffer and the EPD move lists are left as they were.
int setup_position(const char *text);

// Sets the position up again from the text in epdText.epdBuffer, as
// setup_position.
int setup_from_epd();

// The full-move number a FEN ends with ("... w KQkq - 0 37" gives 37), or 1
// when the text carries no move counters (an EPD line, a four-field FEN).
// Only reads the text; the position is not set up.
int fen_move_number(const char *text);

// The current position as FEN: board, side to move, castling rights, en
// passant square, the plies since the last capture or pawn move, and move
// number 1 (the board does not keep the game's move count).
std::string current_fen();

// Rebuilds everything derived from the board of p's record 0 that the
// board alone decides (indexes, sets, keys, attack map, checkers, piece
// values) and returns 0, or -1 (after its message, which quotes `text`)
// when the board cannot be played safely: not exactly one king a side,
// more than 16 men a side, a pawn on rank 1 or 8, or the side not to move
// in check.
int validate_and_derive(Position &p, const char *text);

// After a move of the game: folds the ply stack into the game history,
// copies the current record to record 0 and lists the root's legal moves.
int new_root();

// What setup and re-rooting ask of the layers above the board, which the
// board cannot call directly. The program fills them in where it starts,
// test fixtures fill in what their layer has; each may stay null.
struct RootHooks {
    void (*searchNewRoot)() = nullptr;  // after re-rooting: the search's counters and root list
    void (*resetLastPositional)() = nullptr;  // evaluation's memory of the last full eval
    bool (*enginePondering)() = nullptr;      // while pondering legalMoves is kept
};
extern RootHooks rootHooks;
