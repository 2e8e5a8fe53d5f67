#include "protocol/new_game.h"

#include "board/position.h"
#include "board/setup.h"
#include "core/output.h"
#include "eval/pawn_hash.h"
#include "protocol/commands.h"
#include "protocol/game_flow.h"
#include "search/move_ordering.h"
#include "search/search_limits.h"
#include "search/search_state.h"
#include "search/search_threads.h"
#include "search/transposition_table.h"

namespace {

// Entries the fill level of a finished game is measured on: reading a
// table of a gigabyte or more whole took seconds at every "new".
constexpr std::uint32_t kUsageSample = 1u << 18;

}  // namespace

void new_game() {
    if (gameHistory.gameLength > 0) {
        const TTUsage usage = tt_usage(kUsageSample);
        log_line("Hash current %.1f%% total %.1f%%", usage.current * 100.0, usage.total * 100.0);
        log_line("Ponder work %d\nPonder fail %d", engine.ponderHits, engine.ponderMisses);
    }
    gameHistory = GameHistory{};
    timeControl = TimeControl{};
    searchLimits = SearchLimits{};
    engine.opponentIsComputer = 0;
    engine.pendingCommand.code = CMD_NOTHING;
    engine.ponderHits = engine.ponderMisses = 0;
    engine.analysisDone = 0;
    send_debug("Newgame");
    setup_position(START_POSITION_EPD);
    // Both hash tables hand their pages back to the system rather than
    // writing zeros, so this stays instant whatever their configured size.
    clear_transposition_table();
    clear_thread_memories();
    new_root();
    reset_game_flow();
    engine.engineSide = BLACK;
    searchControl.postThinking = true;
    searchControl.engineMode = SearchMode::Play;
}
