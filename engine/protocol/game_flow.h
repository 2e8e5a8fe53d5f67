#pragma once
// A game from "new" to "result": the game record, the engine's turn (book
// or search), pondering, announcing moves, resignation and draw offers, and
// the handling of the result with book learning and statistics.
#include <array>
#include <cstdint>

#include "board/position.h"
#include "board/types.h"

// Running sums over the results received in this run.
struct ResultStatistics {
    int32_t received;
    int64_t lostMaxSum, wonMinSum, drawnMinSum, drawnMaxSum;
    int32_t lost, won, drawn;
};

// The game flow's state. A new game (or a new start position) starts the
// per-game part afresh; the engine's last choice and the result statistics
// run on.
struct GameFlow {
    std::array<int32_t, GAME_HISTORY_SIZE> scoreHistory;  // by gameLength of the search
    std::array<int32_t, GAME_HISTORY_SIZE> nodeHistory;
    std::array<int32_t, GAME_HISTORY_SIZE> depthHistory;
    int32_t minScore, maxScore;
    int32_t resignCounter;
    int32_t drawAcceptable;  // the engine would accept or offer a draw now
    int32_t drawOffered;
    int32_t resigned;
    int32_t firstMover;       // side to move in the game's start position
    int32_t firstMoveNumber;  // full-move number of the start position (its FEN's, else 1)
    int32_t pliesPlayed;      // also counts plies the game record had no room for
    int32_t bookPly;          // gameLength at the engine's last book move
    // Per ply of the game record: 1 where the engine chose the move, 0 where
    // the interface entered it (the opponent's moves, or both sides' in
    // force mode). Learning credits the engine with its own moves only.
    std::array<uint8_t, GAME_HISTORY_SIZE> engineMoved;

    // Kept across games: the first two moves of the last search's line (or
    // the book's move and 0), and the statistics of the results received.
    Move bestMove;
    Move predictedReply;
    ResultStatistics results;
};

extern GameFlow gameFlow;

// Forgets the game flow's per-game state (new game or new start position).
void reset_game_flow();

// Who made a move of the game.
enum class MoveMaker { Interface, Engine };

// Plays a move of the game and re-roots.
void global_make_move(Move move, MoveMaker maker = MoveMaker::Interface);

// Takes back the last ply by replaying the game from its start position.
// False (with a message) when that is impossible.
bool global_unmake_move();

// The engine's turn or pondering; leaves gameFlow.bestMove (0 when nothing chosen).
void think();

// Announces and plays gameFlow.bestMove, then decides on pondering, resignation and
// a draw offer.
void play_engine_move();

void record_search_result(int score, int nodes, int depth);

// The "result" command.
void handle_result(const char *argument);

// A finished game's result from the engine's view (1 won, 0 draw, -1 lost):
// book learning, then the result statistics, each line handed to `send`.
// With ownMovesOnly the book learns only the moves the engine chose
// (gameFlow.engineMoved); without it, every move of the engine's colour
// (the UCI front end, which is told the whole game at once).
void learn_game_result(int result, void (*send)(const char *line), bool ownMovesOnly = false);

// Searches the root position under the current limits and returns the
// score, nodes and depth; gameFlow.bestMove and predictedReply take the first two
// moves of the line. Should the search leave the root changed, the game is
// rebuilt from its record.
void search_root(int &score, int &nodes, int &depth);

// The legal root move equal to this one (the identity bits compared), or 0.
Move legal_root_move(Move move);

// "setboard": a new start position and a new game record, whose move
// numbers go on from the FEN's full-move number; a rejected text keeps the
// game as it was.
void set_board(const char *text);

// The full-move number of the move about to be played.
int move_number();
