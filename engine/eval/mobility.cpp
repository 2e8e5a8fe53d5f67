// Piece mobility: the squares each knight, bishop, rook and queen reaches
// that hold no piece of its own side and no enemy pawn guards. A piece
// with few such squares is worth less than its material says, one with
// many more.
#include <algorithm>
#include <array>
#include <bit>

#include "eval/eval_internal.h"
#include "eval/eval_weights.h"

namespace eval_detail {

namespace {

// The weight table of a type and its last entry: a piece reaching more
// squares than the table holds (promoted material) scores as its last.
struct MobilityTable {
    PieceType type;
    const int *values;
    int last;
};

template <std::size_t N>
MobilityTable table_of(PieceType type, const std::array<int, N> &values) {
    return {type, values.data(), int(N) - 1};
}

int side_mobility(const EvalContext &ctx, int side) {
    const EvalWeights &w = evalWeights;
    const std::array<MobilityTable, 4> tables = {
        table_of(KNIGHT, w.mobilityKnight), table_of(BISHOP, w.mobilityBishop),
        table_of(ROOK, w.mobilityRook), table_of(QUEEN, w.mobilityQueen)};
    const uint32_t enemyPawns = pieces_of(side ^ 1, PAWN);
    const uint32_t own = side_half(side);
    uint32_t movers = 0;
    for (const MobilityTable &t : tables)
        movers |= pieces_of(side, t.type);
    if (!movers)
        return 0;
    // Safe squares by piece index.
    std::array<int, 32> reached{};
    for (int sq = 0; sq < 64; ++sq) {
        const uint32_t reaching = ctx.attackers(Square(sq));
        if (!(reaching & movers) || (reaching & enemyPawns))
            continue;
        const SquareWord word = position.board[sq];
        if ((word & SQ_OCCUPIED) && (own & (1u << index_of(word))))
            continue;
        for (uint32_t set = reaching & movers; set; set &= set - 1)
            ++reached[std::size_t(std::countr_zero(set))];
    }
    int score = 0;
    for (const MobilityTable &t : tables)
        for (uint32_t set = pieces_of(side, t.type); set; set &= set - 1)
            score += t.values[std::min(reached[std::size_t(std::countr_zero(set))], t.last)];
    return score;
}

}  // namespace

int mobility(const EvalContext &ctx) {
    return side_mobility(ctx, WHITE) - side_mobility(ctx, BLACK);
}

}  // namespace eval_detail
