// Piece mobility: the squares each knight, bishop, rook and queen reaches
// that hold no piece of its own side and no enemy pawn guards. A piece
// with few such squares is worth less than its material says, one with
// many more.
#include <array>
#include <bit>

#include "eval/eval_internal.h"

namespace eval_detail {

namespace {

struct MobilityWeight {
    PieceType type;
    int perSquare;  // centipawns per safe square
    int typical;    // squares of an average placed piece, scored as 0
};

constexpr std::array<MobilityWeight, 4> kMobilityWeights = {{
    {KNIGHT, 4, 4},
    {BISHOP, 4, 6},
    {ROOK, 2, 7},
    {QUEEN, 1, 13},
}};

int side_mobility(const EvalContext &ctx, int side) {
    const uint32_t enemyPawns = pieces_of(side ^ 1, PAWN);
    const uint32_t own = side_half(side);
    std::array<uint32_t, kMobilityWeights.size()> sets{};
    uint32_t movers = 0;
    for (std::size_t t = 0; t < sets.size(); ++t) {
        sets[t] = pieces_of(side, kMobilityWeights[t].type);
        movers |= sets[t];
    }
    if (!movers)
        return 0;
    std::array<int, kMobilityWeights.size()> squares{};
    for (int sq = 0; sq < 64; ++sq) {
        const uint32_t reaching = ctx.attackers(Square(sq));
        if (!(reaching & movers) || (reaching & enemyPawns))
            continue;
        const SquareWord word = position.board[sq];
        if ((word & SQ_OCCUPIED) && (own & (1u << index_of(word))))
            continue;
        for (std::size_t t = 0; t < sets.size(); ++t)
            squares[t] += std::popcount(reaching & sets[t]);
    }
    int score = 0;
    for (std::size_t t = 0; t < sets.size(); ++t) {
        const MobilityWeight &w = kMobilityWeights[t];
        score += w.perSquare * (squares[t] - w.typical * std::popcount(sets[t]));
    }
    return score;
}

}  // namespace

int mobility(const EvalContext &ctx) { return side_mobility(ctx, WHITE) - side_mobility(ctx, BLACK); }

}  // namespace eval_detail
