// perft and divide: count the leaf nodes of the legal move tree, making
// every move (no counting of the last ply in bulk), so the figures measure
// generation, make and unmake together.
#include <cinttypes>
#include <cstdio>

#include "board/init.h"
#include "board/perft.h"
#include "board/position.h"
#include "board/setup.h"
#include "command.h"

namespace {

constexpr long MAX_DEPTH = kMostPerftDepth;

void coordinate_text(char *out, Move m) {
    const Square from = move_from(m), to = move_to(m);
    int n = 0;
    out[n++] = char('a' + file_of(from));
    out[n++] = char('1' + rank_of(from));
    out[n++] = char('a' + file_of(to));
    out[n++] = char('1' + rank_of(to));
    if (PieceType t = move_promotion(m))
        out[n++] = " nk rbq"[t - 1];
    out[n] = 0;
}

bool prepare(const char *name, int argc, char **argv, long &depth) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vmztool %s \"<FEN>\" <depth>\n", name);
        return false;
    }
    if (!parse_int_argument(argv[1], 0, MAX_DEPTH, depth)) {
        std::fprintf(stderr, "vmztool %s: depth must be a whole number from 0 to %ld\n", name,
                     MAX_DEPTH);
        return false;
    }
    init_keys_and_tables();
    if (setup_position(argv[0]) != 0) {
        std::fprintf(stderr, "vmztool %s: the position was rejected\n", name);
        return false;
    }
    return true;
}

}  // namespace

int run_perft(int argc, char **argv) {
    long depth = 0;
    if (!prepare("perft", argc, argv, depth))
        return 1;
    std::printf("%" PRIu64 "\n", depth == 0 ? uint64_t(1) : perft(position, int(depth)));
    return 0;
}

int run_divide(int argc, char **argv) {
    long depth = 0;
    if (!prepare("divide", argc, argv, depth))
        return 1;
    uint64_t total = 0;
    if (depth == 0) {
        total = 1;
    } else {
        PerftDivisions divisions;
        const int count = perft_divide(position, int(depth), divisions);
        for (int i = 0; i < count; ++i) {
            char text[8];
            coordinate_text(text, divisions[std::size_t(i)].move);
            std::printf("%s: %" PRIu64 "\n", text, divisions[std::size_t(i)].nodes);
            total += divisions[std::size_t(i)].nodes;
        }
    }
    std::printf("\n%" PRIu64 "\n", total);
    return 0;
}
