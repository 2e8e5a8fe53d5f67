// Random games from varied starts: every position is evaluated in place
// with random windows (lazy exits, pawn-hash replacement, the endgame
// rules in whatever material the game reaches), then set up afresh
// together with its colour mirror, and the two must score the same.
// Usage: eval_symmetry_fuzz <positions>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "board/make_move.h"
#include "board/position.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "eval/pawn_hash.h"
#include "positions.h"

namespace {

// Games cycle through these in order, so the eleventh game begins again from the first.
const char *const kStarts[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/pp1n1ppp/2p1pn2/q2p4/1bPP4/2NBPN2/PP3PPP/R2QK2R w KQkq -",
    "8/5pk1/6p1/3P4/8/6P1/5PK1/8 b - -",
    "2k5/8/8/3K4/3P4/8/8/r6R w - -",
    "8/p4pk1/6p1/8/8/6P1/P4PK1/8 w - -",
    "4k3/8/8/8/8/8/4P3/4K3 w - -",
    "8/1p6/8/8/8/8/6P1/k6K w - -",
    "r1b2rk1/ppq2ppp/2n1p3/3pP3/3P4/P1PB1N2/5PPP/R2QK2R w KQ -",
    "8/8/8/4k3/8/8/8/4KBN1 w - -",
    "1k6/8/P7/B7/8/8/8/K7 w - -",
};

}  // namespace

int main(int argc, char **argv) {
    const long wanted = argc > 1 ? std::atol(argv[1]) : 3000;
    init_board_once();
    rootHooks.resetLastPositional = reset_last_positional;
    allocate_pawn_hash(evalMemory.pawnHash, 1 << 6);
    std::mt19937 random(20261213);
    long checked = 0, failures = 0;
    int game = 0;
    while (checked < wanted && failures < 10) {
        const char *start = kStarts[game++ % (sizeof kStarts / sizeof *kStarts)];
        if (setup_position(start) != 0)
            return 2;
        std::vector<std::string> fens;
        for (int ply = 0; ply < 90; ++ply) {
            const int window = int(random() % 600);
            const int centre = int(random() % 1200) - 600;
            evaluate(position, evalMemory, current_record(position), centre - window,
                     centre + window);
            fens.push_back(current_fen());
            const std::vector<Move> moves = legal_moves();
            if (moves.empty())
                break;
            make_move(position, moves[random() % moves.size()]);
        }
        for (const std::string &fen : fens) {
            if (setup_position(fen.c_str()) != 0)
                continue;
            const int original =
                evaluate(position, evalMemory, current_record(position), -32768, 32767);
            const std::string mirrored = mirror_fen(fen);
            if (setup_position(mirrored.c_str()) != 0)
                continue;
            const int reflection =
                evaluate(position, evalMemory, current_record(position), -32768, 32767);
            if (original != reflection) {
                std::fprintf(stderr, "asymmetric: %d for %s, %d for %s\n", original, fen.c_str(),
                             reflection, mirrored.c_str());
                ++failures;
            }
            if (++checked >= wanted)
                break;
        }
    }
    std::printf("%ld positions, %ld asymmetric\n", checked, failures);
    return failures ? 1 : 0;
}
