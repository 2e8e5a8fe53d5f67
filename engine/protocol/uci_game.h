#pragma once
// The game as the UCI interface describes it. Every "position" line carries
// the whole game; one that continues the game the engine holds only plays
// the new moves, anything else starts a new game record. Book learning
// needs the result, which UCI never sends: it is taken from the board when
// the game is left (a new game, or "ucinewgame") and its last position,
// with the engine's own last move played, is mate or a draw.
#include <string_view>
#include <vector>

#include "board/setup.h"
#include "board/types.h"
#include "protocol/uci_commands.h"

struct UciGame {
    char startText[EPD_BUFFER_SIZE];  // the start position as set up
    std::vector<Move> moves;          // every move since, also past the game record's 512
    bool engineSearched;              // the engine chose a move of its own (not analysis)
    bool concluded;                   // the result has been looked for
    Move lastEngineMove;              // the engine's "bestmove" while no position followed it
};

extern UciGame uciGame;

// A fresh record for the game new_game() has set up (the start position).
void start_uci_game();

// Sets up the position of a "position" line. A position that cannot be set
// up or a move that is not legal is reported with an "info string" and the
// previous position stays. False then.
bool set_uci_position(const PositionRequest &request);

// Learns from the current game when its result is known on the board (once
// per game; nothing for analysis). The position is kept.
void conclude_uci_game();

// The legal move of the current position written as `word` in UCI
// coordinates ("e2e4", "e7e8q"), or 0.
Move parse_uci_move(std::string_view word);
