// Random games searched move by move under small node limits, in the
// sanitizer build: the search must stay inside the ply stack, the move
// buffer and its own tables, and always answer with a legal move.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "board/init.h"
#include "board/legal.h"
#include "board/make_move.h"
#include "board/position.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "eval/pawn_hash.h"
#include "search/move_ordering.h"
#include "search/root_search.h"
#include "search/search_limits.h"
#include "search/search_state.h"
#include "search/transposition_table.h"

namespace {

// The fixed seed makes every run draw the same sequence, so a failure comes back with the same
// budget. It must not be zero: the shifts and xors below would then yield zero for ever.
std::uint64_t state = 0x9E3779B97F4A7C15ull;
// A xorshift step over the shared 64-bit state; the result is bits 16 to 47.
std::uint32_t next_random() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::uint32_t>(state >> 16);
}

// Castling rights, crowds of queens with long move lists, and pawns one step from promotion. An
// entry that setup_position() rejects ends the run as a failure.
const char *kStarts[] = {
    START_POSITION_EPD,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "k7/qqqq4/8/8/8/8/4QQQQ/7K w - -",
    "8/PPPP1k2/8/8/8/8/3Kpppp/8 w - -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "4k3/8/8/8/8/8/8/4K2R w K -",
};

int fail(const char *what) {
    std::fprintf(stderr, "search fuzz: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    long budget = argc > 1 ? std::atol(argv[1]) : 100000;  // total nodes to spend
    init_keys_and_tables();
    rootHooks.searchNewRoot = search_new_root;
    rootHooks.resetLastPositional = reset_last_positional;
    if (!allocate_transposition_table((1u << 14) + 3) ||
        !allocate_pawn_hash(evalMemory.pawnHash, 1u << 10))
        return fail("allocation");
    searchControl = SearchControl{};
    long spent = 0;
    int searches = 0;
    while (spent < budget) {
        const char *start = kStarts[next_random() % (sizeof kStarts / sizeof kStarts[0])];
        if (setup_position(start) != 0)
            return fail("start position rejected");
        gameHistory.gameLength = gameHistory.lastIrreversible = 0;
        clear_transposition_table();
        clear_pawn_hash(evalMemory.pawnHash);
        clear_killers_and_history(searchThread.heuristics);
        new_root();
        for (int ply = 0; ply < 120 && rootMoves.count > 0 && spent < budget; ++ply) {
            searchLimits = {500 + next_random() % 3000, 0.0, 0.0, 0, 0.0};
            Move line[kMaxLineLength];
            std::uint64_t nodes = 0;
            int depth = 0;
            iterative_search(line, nullptr, &nodes, &depth);
            ++searches;
            spent += static_cast<long>(nodes);
            if (position.ply != 0 || position.searchPly != 0)
                return fail("the search left moves on the stack");
            if (find_legal_move(position, line[0]) == 0)
                return fail("the search answered with an illegal move");
            // Play the engine's move or a random one, so games wander.
            Move played =
                next_random() % 3 ? line[0] : rootMoves.list[next_random() % rootMoves.count].move;
            make_move(position, played);
            new_root();
        }
    }
    std::printf("search fuzz: %d searches, %ld nodes\n", searches, spent);
    return 0;
}
