// eval: the static evaluation of one position with its main terms, so a
// person can see why a position scores as it does. The terms are White's
// view; the last line is the score from the side to move's view.
#include <chrono>
#include <cstdio>

#include "board/endgame_probe.h"
#include "board/init.h"
#include "board/position.h"
#include "board/setup.h"
#include "command.h"
#include "eval/evaluate.h"
#include "eval/pawn_hash.h"
#include "eval/score_bounds.h"

namespace {

// A fixed spread of openings, middlegames and endgames.
const char *const kBenchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq -",
    "r3k2r/pp1n1ppp/2p1pn2/q2p4/1bPP4/2NBPN2/PP3PPP/R2QK2R w KQkq -",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 b - -",
    "2r2rk1/pb1nqppp/1p2pn2/3p4/2PP4/P1NBPN2/1P1Q1PPP/2R2RK1 w - -",
    "r1b2rk1/ppq2ppp/2n1p3/3pP3/3P4/P1PB1N2/5PPP/R2QK2R w KQ -",
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p1N1/2B1P3/3P4/PPP2PPP/RNBQK2R w KQ -",
    "r2q1rk1/pp3ppp/2p5/3pN3/3P4/8/PP3PPP/R2Q1RK1 w - -",
    "1r4k1/1R3ppp/8/8/8/8/1r3PPP/1R4K1 w - -",
    "r3k3/p1p5/1p6/1P1p4/P2P4/8/2P5/4K2R w Kq -",
    "8/5pk1/6p1/3P4/8/6P1/5PK1/8 b - -",
    "8/p4pk1/6p1/8/8/6P1/P4PK1/8 w - -",
    "2k5/8/8/3K4/3P4/8/8/r6R w - -",
    "8/5p2/4k3/2b5/8/3B4/5P2/4K3 w - -",
    "8/1p3k2/p7/P1P5/8/8/5K2/8 w - -",
};

double evaluations_per_second(long rounds) {
    long count = 0;
    int sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const char *fen : kBenchPositions) {
        setup_position(fen);
        for (long i = 0; i < rounds; ++i)
            sink += evaluate(position, evalMemory, current_record(position), NO_SCORE, MATE_SCORE);
        count += rounds;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (sink == 1)
        std::printf(" ");  // keeps the loop from being optimised away
    return seconds > 0 ? double(count) / seconds : 0;
}

}  // namespace

int run_eval(int argc, char **argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: vmztool eval \"<FEN>\"\n");
        return 2;
    }
    init_keys_and_tables();
    if (setup_position(argv[0]) != 0) {
        std::fprintf(stderr, "vmztool eval: the position was rejected\n");
        return 1;
    }
    EvalBreakdown b{};
    const int score = evaluate_with_breakdown(position, evalMemory, current_record(position), b);
    const char *result = "none";
    switch (b.probeResult) {
    case ZTV_BLACK_WINS: result = "Black wins"; break;
    case ZTV_WHITE_WINS: result = "White wins"; break;
    case ZTV_DRAW: result = "draw"; break;
    case ZTV_BLACK_WINS_UNVERIFIED: result = "Black wins (unverified)"; break;
    case ZTV_WHITE_WINS_UNVERIFIED: result = "White wins (unverified)"; break;
    case ZTV_DRAW_UNVERIFIED: result = "draw (unverified)"; break;
    case ZTV_NO_TABLE: result = "none"; break;
    default: result = "library error"; break;
    }
    std::printf("terms, White's view (pawn = 85):\n");
    std::printf("  material and placement %6d\n", b.material);
    std::printf("  pawn structure         %6d\n", b.pawns);
    std::printf("  endgame rules          %6d\n", b.endgame);
    std::printf("  king safety            %6d\n", b.kingSafety);
    std::printf("  pieces                 %6d\n", b.pieces);
    std::printf("  mobility               %6d\n", b.mobility);
    std::printf("  passed pawns           %6d\n", b.passedPawns);
    std::printf("  sum                    %6d\n", b.unscaled);
    std::printf("endgame scaling: damping White %d, damping Black %d, database result %s\n",
                b.dampingWhite, b.dampingBlack, result);
    std::printf("  scaled score           %6d\n", b.whiteView);
    std::printf("score for the side to move (%s):\n",
                current_record(position).sideToMove ? "Black" : "White");
    std::printf("%d\n", score);
    return 0;
}

int run_eval_bench(int argc, char **argv) {
    long rounds = 20000;
    if (argc > 1 || (argc == 1 && !parse_int_argument(argv[0], 1, 100000000, rounds))) {
        std::fprintf(stderr, "usage: vmztool evalbench [evaluations per position]\n");
        return 2;
    }
    init_keys_and_tables();
    if (!evalMemory.pawnHash.entries && !allocate_pawn_hash(evalMemory.pawnHash, 1u << 17)) {
        std::fprintf(stderr, "vmztool evalbench: no memory for the pawn hash\n");
        return 1;
    }
    const size_t positions = sizeof kBenchPositions / sizeof *kBenchPositions;
    std::printf("%zu positions, %ld full-window evaluations each\n", positions, rounds);
    clear_pawn_hash(evalMemory.pawnHash);
    use_pawn_hash(evalMemory.pawnHash, true);
    std::printf("with pawn hash:    %.0f evaluations/s\n", evaluations_per_second(rounds));
    use_pawn_hash(evalMemory.pawnHash, false);
    std::printf("without pawn hash: %.0f evaluations/s\n", evaluations_per_second(rounds));
    use_pawn_hash(evalMemory.pawnHash, true);
    return 0;
}
