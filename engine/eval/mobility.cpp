// Piece mobility: the squares each knight, bishop, rook and queen reaches
// that hold no piece of its own side and no enemy pawn guards. A piece
// with few such squares is worth less than its material says, one with
// many more.
#include <array>
#include <bit>

#include "eval/eval_internal.h"
#include "eval/eval_weights.h"

namespace eval_detail {

namespace {

// The types that earn mobility, in the order of the weight arrays.
constexpr std::array<PieceType, 4> kMobileTypes = {KNIGHT, BISHOP, ROOK, QUEEN};

int side_mobility(const EvalContext &ctx, int side) {
    const uint32_t enemyPawns = pieces_of(side ^ 1, PAWN);
    const uint32_t own = side_half(side);
    std::array<uint32_t, kMobileTypes.size()> sets{};
    uint32_t movers = 0;
    for (std::size_t t = 0; t < sets.size(); ++t) {
        sets[t] = pieces_of(side, kMobileTypes[t]);
        movers |= sets[t];
    }
    if (!movers)
        return 0;
    std::array<int, kMobileTypes.size()> squares{};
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
    const EvalWeights &w = evalWeights;
    int score = 0;
    for (std::size_t t = 0; t < sets.size(); ++t)
        score += w.mobilitySquare[t] * squares[t] + w.mobilityPiece[t] * std::popcount(sets[t]);
    return score;
}

}  // namespace

int mobility(const EvalContext &ctx) {
    return side_mobility(ctx, WHITE) - side_mobility(ctx, BLACK);
}

}  // namespace eval_detail
