// Piece terms: rooks on open files and the seventh rank, knight outposts,
// the bishop pair and bad bishops, trapped bishops, and pieces that are
// hanging or whose defenders are overloaded.
#include <bit>

#include "eval/eval_internal.h"
#include "eval/eval_tables.h"
#include "eval/eval_weights.h"

using namespace eval_tables;

namespace eval_detail {

namespace {

int rook_terms(const EvalContext &ctx, int side) {
    const Position &pos = ctx.pos;
    const EvalWeights &w = evalWeights;
    const int enemy = side ^ 1;
    const uint32_t rooks = pieces_of(pos, side, ROOK);
    int score = 0;
    for (uint32_t set = rooks; set; set &= set - 1) {
        const int i = std::countr_zero(set);
        const Square sq = Square(pos.pieceSquare[i]);
        const int file = file_of(sq), rank = relative_rank(side, sq);

        if ((file == 0 || occupied(pos, sq - 1)) && (file == 7 || occupied(pos, sq + 1)))
            score += w.rookBetweenNeighbours;

        if (!(ctx.pawnSquares[side] & fileMask[file])) {
            if (!(ctx.pawnSquares[enemy] & fileMask[file]))
                score += w.rookFullyOpenFile;
            const Square seventh = Square((side ? 1 : 6) * 8 + file);
            if ((ctx.attackers(seventh) & rooks) && !ctx.attacked_by(seventh, enemy))
                score += w.rookOpenFileSeventh;
            else
                score += w.rookOpenFile;
        }

        const uint32_t later = i == 31 ? 0 : ~0u << (i + 1);
        if (ctx.attackers(sq) & rooks & later)
            score += w.rookConnected;

        if (rank == 6 && relative_rank(side, ctx.king[enemy]) == 7) {
            score += w.rookSeventhKing;
            if (ctx.attackers(sq) & rooks & ~(1u << i))
                score += w.rookSeventhDoubled;
            const uint64_t seventhRank = uint64_t(0xFF) << ((side ? 1 : 6) * 8);
            if ((ctx.pawnSquares[0] | ctx.pawnSquares[1]) & seventhRank)
                score += w.rookSeventhPawns;
        }
        if (rank >= 6 && (ctx.attackers(sq) & pieces_of(pos, side, PAWN)))
            score += w.rookAdvancedSupported;
    }
    return score;
}

int knight_terms(const EvalContext &ctx, int side) {
    const Position &pos = ctx.pos;
    const int enemy = side ^ 1;
    const uint32_t enemyPawns = pieces_of(pos, enemy, PAWN);
    int score = 0;
    for (uint32_t set = pieces_of(pos, side, KNIGHT); set; set &= set - 1) {
        const Square sq = Square(pos.pieceSquare[std::countr_zero(set)]);
        Square table = side ? sq ^ 56 : sq;
        if (file_of(ctx.king[enemy]) >= 4)
            table ^= 7;
        const int o = evalWeights.knightOutpost[table];
        if (!o)
            continue;
        // A knight on the last rank has no square in front to be chased from.
        const Square front = sq + forward(side);
        const bool hasFront = front >= 0 && front < 64;
        if ((ctx.attackers(sq) & enemyPawns) || (hasFront && (ctx.attackers(front) & enemyPawns)))
            continue;
        score += o >> 1;
        const int defenders = ctx.pawn_attackers(sq, side);
        if (!defenders)
            continue;
        score += o >> 1;
        bool exchangeable = pieces_of(pos, enemy, KNIGHT) != 0;
        for (uint32_t b = pieces_of(pos, enemy, BISHOP); b; b &= b - 1)
            if (is_dark(Square(pos.pieceSquare[std::countr_zero(b)])) == is_dark(sq))
                exchangeable = true;
        if (!(defenders == 1 && exchangeable))
            score += o;
    }
    return score;
}

int bishop_terms(const EvalContext &ctx, int side) {
    const Position &pos = ctx.pos;
    const uint32_t bishops = pieces_of(pos, side, BISHOP);
    int score = 0;
    if (bit_count(bishops) >= 2)
        score += evalWeights.bishopPair[clamp_index(ctx.units_half(side ^ 1), 15)];
    for (uint32_t set = bishops; set; set &= set - 1) {
        const Square sq = Square(pos.pieceSquare[std::countr_zero(set)]);
        score += evalWeights.bishopOwnPawnColour * pawns_on_colour(ctx.pawns, side, is_dark(sq));
    }
    return score;
}

// The two smallest piece values of a set of indexes; 30 where missing.
void two_cheapest(const Position &pos, uint32_t set, int &first, int &second) {
    first = second = 30;
    for (; set; set &= set - 1) {
        const int v = pos.pieceUnits[std::countr_zero(set)];
        if (v < first) {
            second = first;
            first = v;
        } else if (v < second) {
            second = v;
        }
    }
}

uint32_t cheapest_piece(const Position &pos, uint32_t set) {
    uint32_t best = 0;
    int value = 1 << 30;
    for (; set; set &= set - 1) {
        const int i = std::countr_zero(set);
        if (pos.pieceUnits[i] < value) {
            value = pos.pieceUnits[i];
            best = 1u << i;
        }
    }
    return best;
}

}  // namespace

int piece_terms(const EvalContext &ctx) {
    int score = 0;
    for (int side = 0; side < 2; ++side) {
        const int s = rook_terms(ctx, side) + knight_terms(ctx, side) + bishop_terms(ctx, side);
        score += side ? -s : s;
    }
    return score;
}

int trapped_bishops(const EvalContext &ctx) {
    const Position &pos = ctx.pos;
    const int trapped = evalWeights.trappedBishop;
    int score = 0;
    if (holds(pos, 15, 1, BISHOP) && holds(pos, 22, 0, PAWN))
        score += trapped;  // Bh2 caught by g3
    if (holds(pos, 8, 1, BISHOP) && holds(pos, 17, 0, PAWN))
        score += trapped;  // Ba2 caught by b3
    if (holds(pos, 55, 0, BISHOP) && holds(pos, 46, 1, PAWN))
        score -= trapped;  // Bh7 caught by g6
    if (holds(pos, 48, 0, BISHOP) && holds(pos, 41, 1, PAWN))
        score -= trapped;  // Ba7 caught by b6
    return score;
}

int hanging_pieces(const EvalContext &ctx) {
    const Position &pos = ctx.pos;
    uint32_t hanging = 0, overloaded = 0;
    for (int side = 0; side < 2; ++side) {
        const int enemy = side ^ 1;
        const uint32_t king = 1u << (side ? 16 : 0);
        for (uint32_t set = side_half(side) & ~king; set; set &= set - 1) {
            const int i = std::countr_zero(set);
            const uint32_t sqWord = pos.pieceSquare[i];
            if (sqWord >= NO_SQUARE)
                continue;
            const Square sq = Square(sqWord);
            const uint32_t a = ctx.attackers(sq, enemy);
            if (!a)
                continue;
            const uint32_t d = ctx.attackers(sq, side);
            if (!d || (a & pos.cheaperAttackers[i])) {
                hanging |= 1u << i;
                continue;
            }
            if (bit_count(a) == 1) {
                if (bit_count(d) == 1)
                    overloaded |= d;
                continue;
            }
            int a1, a2, d1, d2;
            two_cheapest(pos, a, a1, a2);
            two_cheapest(pos, d, d1, d2);
            const int v = pos.pieceUnits[i];
            if (bit_count(d) == 1) {
                if (a1 < v + d1)
                    hanging |= 1u << i;
                else
                    overloaded |= d;
            } else if (a1 + a2 < d1 + v) {
                hanging |= 1u << i;
            } else if (bit_count(d) == 2 && a1 < v + d2) {
                overloaded |= a1 < d1 + v ? d : cheapest_piece(pos, d);
            }
        }
    }
    const uint32_t both = hanging & overloaded;
    const EvalWeights &w = evalWeights;
    return w.hangingPiece * (bit_count(hanging & BLACK_HALF) - bit_count(hanging & WHITE_HALF)) +
           w.overloadedDefender *
               (bit_count(overloaded & BLACK_HALF) - bit_count(overloaded & WHITE_HALF)) +
           w.hangingAndOverloaded * (bit_count(both & BLACK_HALF) - bit_count(both & WHITE_HALF));
}

}  // namespace eval_detail
