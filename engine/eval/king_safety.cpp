// King safety: the pawn shelter of each king weighed by the attacking
// material, and the enemy pressure on the squares around each king.
#include "eval/eval_internal.h"
#include "eval/eval_tables.h"
#include "eval/eval_weights.h"

using namespace eval_tables;

namespace eval_detail {

namespace {

// Exposure of one side's king (higher is worse) and the side's own
// penalty for a king that shuts in its rook.
int king_exposure(const EvalContext &ctx, int side, int &penalty) {
    const Position &pos = ctx.pos;
    const Square k = ctx.king[side];
    const int file = file_of(k), rank = relative_rank(side, k);
    const uint32_t rights = ctx.rec.castleRights;
    const uint32_t shortRight = side ? CASTLE_BLACK_SHORT : CASTLE_WHITE_SHORT;
    const uint32_t longRight = side ? CASTLE_BLACK_LONG : CASTLE_WHITE_LONG;
    const int enemy = side ^ 1;
    int w = evalWeights.kingShelterBase[side ? k ^ 56 : k];

    if (!(rights & (shortRight | longRight))) {
        if (file >= 5 && rank <= 1) {
            w += shelter_count(ctx.pawns, side, 0);
            if (rank == 0) {
                for (Square sq = k + 1; file_of(sq) != 0 && sq <= k + (7 - file); ++sq) {
                    if (holds_side(pos, sq, side)) {
                        w += 3;
                        penalty += evalWeights.kingShutsInRook;
                        break;
                    }
                }
            }
        } else if (file <= 2 && rank <= 1) {
            w += shelter_count(ctx.pawns, side, 1);
        } else {
            w += 8;
        }
    } else {
        w += 8;
        const int t = ((rights & shortRight) != 0) != ((rights & longRight) != 0) ? 1 : 0;
        if (rights & shortRight) {
            const Square f1 = side ? 61 : 5, g1 = side ? 62 : 6;
            int v = shelter_count(ctx.pawns, side, 0) + t;
            if (ctx.attacked_by(f1, enemy) || ctx.attacked_by(g1, enemy))
                v += 3;
            else if (!occupied(pos, f1) && !occupied(pos, g1))
                v += 1;
            else
                v += 2;
            w = std::min(w, v);
        }
        if (rights & longRight)
            w = std::min(w, shelter_count(ctx.pawns, side, 1) + 2 + t);
    }

    if (rank <= 1) {
        const Square front = k + forward(side);
        const uint32_t heavy = pieces_of(pos, enemy, ROOK) | pieces_of(pos, enemy, QUEEN);
        if (occupied(pos, front) && (ctx.attackers(front) & heavy))
            w += 2;
    }
    return w;
}

// The king-attack weight of the piece with index i: knight, bishop, rook, queen.
int attack_weight(const Position &pos, const EvalWeights &w, int i) {
    switch (pos.board[pos.pieceSquare[i]] & SQ_TYPE) {
    case KNIGHT: return w.kingAttackWeight[0];
    case BISHOP: return w.kingAttackWeight[1];
    case ROOK: return w.kingAttackWeight[2];
    case QUEEN: return w.kingAttackWeight[3];
    default: return 0;
    }
}

}  // namespace

int king_safety(const EvalContext &ctx) {
    int score = 0;
    for (int side = 0; side < 2; ++side) {
        const int enemy = side ^ 1;
        if (ctx.units[enemy] <= 8)
            continue;
        int penalty = 0;
        const int w = king_exposure(ctx, side, penalty);
        int u = ctx.units[enemy];
        if (u > 15)
            u = (u >> 1) + 7;
        const int loss = penalty + ((u * w * evalWeights.kingExposureScale) >> 8);
        score += side ? loss : -loss;
    }
    return score;
}

// Enemy pressure on the 3x3 block around a king (held away from the edge).
int king_zone(const EvalContext &ctx) {
    const Position &pos = ctx.pos;
    const EvalWeights &w = evalWeights;
    int score = 0;
    for (int side = 0; side < 2; ++side) {
        const int enemy = side ^ 1;
        const Square k = ctx.king[side];
        const int cf = std::clamp(file_of(k), 1, 6), cr = std::clamp(rank_of(k), 1, 6);
        uint32_t defenders = side_half(side) & ~(1u << (side ? 16 : 0));
        if (ctx.units[enemy] <= 12)
            defenders = side_half(side);
        const uint32_t pieces =
            side_half(enemy) & (pos.orthoSliders | pos.diagSliders | pieces_of(pos, enemy, KNIGHT));
        uint32_t attacking = 0;
        int zone = 0, danger = 0;
        for (int r = cr - 1; r <= cr + 1; ++r) {
            for (int f = cf - 1; f <= cf + 1; ++f) {
                const uint32_t a = ctx.rec.attacks[r * 8 + f];
                const int attackers = bit_count(a & side_half(enemy));
                if (!attackers)
                    continue;
                zone += attackers == 1 ? w.kingZoneSingle : w.kingZoneMultiple;
                if (!(a & defenders))
                    zone += w.kingZoneUndefended;
                attacking |= a & pieces;
                for (uint32_t set = a & pieces; set; set &= set - 1)
                    danger += attack_weight(pos, w, std::countr_zero(set));
            }
        }
        if (bit_count(attacking) >= 2) {
            const int scale = w.kingDangerScale[pieces_of(pos, enemy, QUEEN) ? 1 : 0];
            zone += (danger * danger * scale) >> 10;
        }
        score += side ? zone : -zone;
    }
    return score;
}

}  // namespace eval_detail
