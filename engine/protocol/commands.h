#pragma once
// The command loop of protocol mode and its two handlers: the immediate
// handler answers what must be answered even while a search runs (clocks,
// "?", ".", hints, draw offers) and never touches the position; the game
// handler serves everything that changes the game.
#include <cstdint>

#include "protocol/input.h"
#include "search/search_limits.h"

// Engine state beside searchControl (which holds engineMode and
// postThinking, read by the search).
struct EngineState {
    int32_t engineSide;  // 0 White, 1 Black
    int32_t gameOver;    // a result was announced or received
    Command pendingCommand;
    Move ponderMove;     // the opponent's expected reply, 0 = none
    Move expectedReply;  // the reply the engine's last move expects, pondering or not
    int32_t ponderEnabled;
    int32_t opponentIsComputer;
    int32_t ponderHits;
    int32_t ponderMisses;
    int32_t newGameCount;
    int32_t thinking;      // the command loop's search (or book move) is running
    int32_t analysisDone;  // the analysis ended by itself; it stays so until the position changes
};

extern TimeControl timeControl;
extern EngineState engine;

// Runs protocol mode until "quit". `firstLine`: the interface's first line,
// read already (start-up reads it to learn the protocol), or null.
void command_loop(const char *firstLine);

// The search's input poll in protocol mode: hands every waiting line to
// handle_search_input; false when one of them stops the search.
bool search_input_poll();

// Whether the running search is a ponder search (re-rooting then keeps the
// legal moves of the position the opponent moves in).
bool engine_pondering();

// True when the command was served.
bool handle_immediate_command(const Command &command);

// The search's view of a line: true = keep searching.
bool handle_search_input(const Command &command);

void handle_game_command(const Command &command);

// Reads a "level" argument into the time control ("40 5 0", "0 2:30 1",
// "0 0:30 0.3"): base and increment may be fractions.
// False when it is malformed; the values read up to there are used.
bool parse_level(const char *argument, TimeControl &control);
