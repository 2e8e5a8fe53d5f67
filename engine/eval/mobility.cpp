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

}  // namespace

int mobility(const EvalContext &ctx) {
    const Position &pos = ctx.pos;
    const EvalWeights &w = evalWeights;
    const std::array<MobilityTable, 4> tables = {
        table_of(KNIGHT, w.mobilityKnight), table_of(BISHOP, w.mobilityBishop),
        table_of(ROOK, w.mobilityRook), table_of(QUEEN, w.mobilityQueen)};
    std::array<uint32_t, 2> movers{}, enemyPawns{};
    for (int side = 0; side < 2; ++side) {
        for (const MobilityTable &t : tables)
            movers[side] |= pieces_of(pos, side, t.type);
        enemyPawns[side] = pieces_of(pos, side ^ 1, PAWN);
    }
    const uint32_t anyMover = movers[WHITE] | movers[BLACK];
    if (!anyMover)
        return 0;
    // Safe squares by piece index, both sides in one pass over the board.
    std::array<int, 32> reached{};
    for (int sq = 0; sq < 64; ++sq) {
        const uint32_t reaching = ctx.attackers(Square(sq));
        if (!(reaching & anyMover))
            continue;
        const SquareWord word = pos.board[sq];
        for (int side = 0; side < 2; ++side) {
            const uint32_t mine = reaching & movers[side];
            if (!mine || (reaching & enemyPawns[side]) ||
                ((word & SQ_OCCUPIED) && colour_of(word) == side))
                continue;
            for (uint32_t set = mine; set; set &= set - 1)
                ++reached[std::size_t(std::countr_zero(set))];
        }
    }
    int score = 0;
    for (int side = 0; side < 2; ++side) {
        int own = 0;
        for (const MobilityTable &t : tables)
            for (uint32_t set = pieces_of(pos, side, t.type); set; set &= set - 1)
                own += t.values[std::min(reached[std::size_t(std::countr_zero(set))], t.last)];
        score += side ? -own : own;
    }
    return score;
}

}  // namespace eval_detail
