#include "eval/endgame_knowledge.h"

#include <bit>

#include "board/step_tables.h"
#include "eval/eval_tables.h"

using namespace eval_tables;

namespace eval_detail {

namespace {

bool on_edge(Square sq) {
    return file_of(sq) == 0 || file_of(sq) == 7 || rank_of(sq) == 0 || rank_of(sq) == 7;
}

Square first_piece(const Position &pos, int side, PieceType type) {
    const uint32_t set = pieces_of(pos, side, type);
    return set ? Square(pos.pieceSquare[std::countr_zero(set)]) : NO_SQUARE;
}

// A1: bishops of opposite colours.
void opposite_bishops(EvalContext &ctx) {
    const Position &pos = ctx.pos;
    if (ctx.totalUnits > 11)
        return;
    const uint32_t wb = pieces_of(pos, 0, BISHOP), bb = pieces_of(pos, 1, BISHOP);
    if (bit_count(wb) != 1 || bit_count(bb) != 1)
        return;
    if (is_dark(first_piece(pos, 0, BISHOP)) == is_dark(first_piece(pos, 1, BISHOP)))
        return;
    const int d = ctx.units[0] == 3 && ctx.units[1] == 3 ? 16 : 4;
    ctx.damping[WHITE] += d;
    ctx.damping[BLACK] += d;
}

// A2 for a side X without pawns and with at most a rook and a minor piece:
// returns X's penalty (its lone king far from the centre), raises X's damping.
int pawnless_side(EvalContext &ctx, int X) {
    const Position &pos = ctx.pos;
    const int Y = X ^ 1;
    const int x = ctx.units[X], y = ctx.units[Y];
    const Square kX = ctx.king[X];
    int D = 0, c = 0;
    if (x == 0) {
        bool boxedIn = ctx.toMove == X && ctx.rec.checkers == 0;
        for (int i = 0; boxedIn && i < kingSteps.count[kX]; ++i)
            if (!ctx.attacked_by(kingSteps.targets[kX][i], Y))
                boxedIn = false;
        if (boxedIn) {
            // Stalemate unless the other side moves first: almost nothing is won.
            ctx.damping[WHITE] = ctx.damping[BLACK] = 64;
            return 0;
        }
        D = 64;
        const int bishops = bit_count(pieces_of(pos, Y, BISHOP)),
                  knights = bit_count(pieces_of(pos, Y, KNIGHT));
        if (y == 6 && bishops == 1 && knights == 1) {
            const Square bishop = first_piece(pos, Y, BISHOP), knight = first_piece(pos, Y, KNIGHT);
            c = 8 * bishopKnightMateTable[is_dark(bishop) ? kX ^ 7 : kX];
            int m = 0;
            if (file_of(kX) <= 3)
                m ^= 7;
            if (rank_of(kX) >= 4)
                m ^= 56;
            const Square k = kX ^ m, n = knight ^ m;
            if (n == 13 && (k == 5 || k == 6))
                c += 10;  // Nf2 against Kf1/Kg1
            if (n == 23 && (k == 4 || k == 5))
                c += 10;  // Nh3 against Ke1/Kf1
        } else if ((y == 6 && bishops == 2) || y == 5 || y >= 7) {
            c = 4 * loneKingTable[kX];
        } else {
            c = loneKingTable[kX];
        }
    } else if (x == 3) {
        D = 64;
    } else if (x == 6) {
        const int bishops = bit_count(pieces_of(pos, X, BISHOP)),
                  knights = bit_count(pieces_of(pos, X, KNIGHT));
        if (knights == 2) {
            D = 54;
        } else if (bishops == 2) {
            if (y > 3)
                D = 54;
            else if (y == 3)
                D = pieces_of(pos, Y, BISHOP) ? 54 : 64;
            else
                D = 0;
        } else {
            D = y == 0 ? 0 : 64;
        }
    } else if (x == 8) {
        if (y == 5 && ctx.pawnSquares[Y])
            D = 32;
    } else if (x == 5 && y > 0) {
        const Square kY = ctx.king[Y];
        if (on_edge(kY)) {
            D = 28;
        } else if (!pieces_of(pos, Y, KNIGHT)) {
            D = 48;
        } else {
            int nearest = 8;
            for (uint32_t set = pieces_of(pos, Y, KNIGHT); set; set &= set - 1)
                nearest =
                    std::min(nearest, distance(Square(pos.pieceSquare[std::countr_zero(set)]), kY));
            D = nearest > 3 ? 32 : 48;
        }
    }
    ctx.damping[X] += D;
    return X ? c : -c;
}

// A3: kings belong near the pawns and in front of the enemy king.
int king_activity(const EvalContext &ctx) {
    const Square kW = ctx.king[0], kB = ctx.king[1];
    const int rW = rank_of(kW), rB = rank_of(kB), s = ctx.toMove;
    int K = 0;
    if (rW < rB - s)
        K = 2 * rW;
    if (rW > rB + s)
        K += 2 * (7 - rW);
    if (rW > rB - s + 1)
        K -= 2 * rB;
    if (rW < rB + s - 1)
        K += 2 * rB - 14;

    const int fW = file_of(kW), fB = file_of(kB);
    const uint32_t files = ctx.pawns.pawnFiles[0] | ctx.pawns.pawnFiles[1];
    auto count_from = [&](int f) { return f > 7 ? 0 : bit_count(files & (0xFFu << f) & 0xFF); };
    auto count_to = [&](int f) { return bit_count(files & ((2u << std::min(f, 7)) - 1)); };
    if (fW != fB) {
        int v, a, b;
        if (fW < fB) {
            a = fW == 6 ? 0 : count_to(fW + 2);
            b = fB == 1 ? 0 : count_from(std::max(fB - 2, 0));
            v = shrink(fB + fW - 7, 1);
        } else {
            a = fW == 1 ? 0 : count_from(std::max(fW - 2, 0));
            b = fB == 6 ? 0 : count_to(fB + 2);
            v = shrink(7 - fW - fB, 1);
        }
        // Eight pawn files count as seven: the table ends there.
        v -= kingWingTable[clamp_index(a, 7)][clamp_index(b, 7)];
        const int g = std::abs(fW - fB);
        if (g == 1) {
            v = s ? std::min(v, 0) : std::max(v, 0);
        } else if (g == 2) {
            if ((s && v > 0) || (!s && v < 0))
                v = shrink(v, 1);
        } else {
            const int c = (s && v > 0) || (!s && v < 0) ? 1 : 0;
            v = shrink((g - c) * v, 1);
        }
        K += v;
    }
    if (ctx.totalUnits <= 4)
        return K;
    return ctx.totalUnits <= 10 ? shrink(K, 1) : shrink(K, 2);
}

// A5: kings and pawns only, pawns blocked with the enemy king behind them.
int blocked_pawns(const EvalContext &ctx) {
    const Position &pos = ctx.pos;
    if (rank_of(ctx.king[0]) > rank_of(ctx.king[1]))
        return 0;
    int score = 0;
    for (int side = 0; side < 2; ++side) {
        const int enemy = side ^ 1;
        const Square k = ctx.king[enemy];
        int A = 0, n = 0;
        for (uint32_t set = pieces_of(pos, side, PAWN); set; set &= set - 1) {
            const Square p = Square(pos.pieceSquare[std::countr_zero(set)]);
            const Square front = p + forward(side);
            if (holds(pos, front, enemy, PAWN)) {
                const int behind = rank_of(p) - rank_of(k);
                if (!ctx.pawn_attackers(p, side) && (behind == 0 || behind == (side ? -1 : 1)) &&
                    std::abs(file_of(k) - file_of(p)) <= 3)
                    A += 40;
            } else if (!occupied(pos, front) && !ctx.pawn_attackers(front, enemy)) {
                ++n;
            }
        }
        score += side ? shrink(A, std::min(n, 16)) : -shrink(A, std::min(n, 16));
    }
    return score;
}

// A6: rook against rook with one pawn.
void rook_against_rook(EvalContext &ctx) {
    if (ctx.totalUnits != 10 || ctx.units[1] != 5)
        return;
    for (int X = 0; X < 2; ++X) {
        const int Y = X ^ 1;
        if (ctx.pawnSquares[Y] || bit_count(ctx.pawnSquares[X]) != 1)
            continue;
        // Worked out as for a pawn promoting on the first rank.
        const int flip = X ? 0 : 56;
        const Square p = Square(std::countr_zero(ctx.pawnSquares[X])) ^ flip;
        const Square kX = ctx.king[X] ^ flip, kY = ctx.king[Y] ^ flip;
        if (kY < p - 1 && std::abs(file_of(kY) - file_of(p)) <= 1) {
            ctx.damping[X] += 8;
            if (!(rank_of(kY) == 0 && rank_of(kX) <= 2 && !ctx.attacked_by((p - 8) ^ flip, Y)))
                ctx.damping[X] += 6;
        }
        if (rank_of(kX) * 8 > p && distance(kY, p) < distance(kX, p) - 1) {
            if (!(rank_of(p) == 1 && !ctx.attacked_by(p ^ flip, Y)))
                ctx.damping[X] += 10;
        }
    }
}

}  // namespace

int rookPawnDraw(const EvalContext &ctx, int X) {
    const Position &pos = ctx.pos;
    const int Y = X ^ 1;
    const int t = ctx.toMove == Y ? 1 : 0;
    const int m =
        ((ctx.pawns.flags & (X ? PAWN_FLAG_BLACK_H_FILE : PAWN_FLAG_WHITE_H_FILE)) ? 7 : 0) |
        (X ? 56 : 0);
    auto map = [m](Square s) { return s ^ m; };
    auto map_set = [&](uint64_t board) {
        uint64_t out = 0;
        for (; board; board &= board - 1)
            out |= uint64_t(1) << map(Square(std::countr_zero(board)));
        return out;
    };
    const uint64_t xPawns = map_set(ctx.pawnSquares[X]), yPawns = map_set(ctx.pawnSquares[Y]);
    if (!xPawns)
        return 0;
    const int n = bit_count(xPawns);
    const Square hi = Square(63 - std::countl_zero(xPawns)), lo = Square(std::countr_zero(xPawns));
    const Square kX = map(ctx.king[X]), kY = map(ctx.king[Y]);
    int aheadY = 0, aheadYLight = 0;
    for (uint64_t b = yPawns & (fileMask[0] | fileMask[1]); b; b &= b - 1) {
        const Square s = Square(std::countr_zero(b));
        if (s > hi + 1) {
            ++aheadY;
            if (!is_dark(s))
                ++aheadYLight;
        }
    }
    const int dY = distance(kY, 56);
    const Square bishop = first_piece(pos, X, BISHOP), knight = first_piece(pos, X, KNIGHT);
    const bool hasBishop = bishop != NO_SQUARE, hasKnight = knight != NO_SQUARE;
    const Square mb = hasBishop ? map(bishop) : NO_SQUARE;
    const uint32_t xHalf = side_half(X);

    if ((kX == 48 || kX == 56) && (kY == 50 || kY == 58 || (t == 1 && kY == 59))) {
        if (hasBishop)
            return aheadYLight > 0 ? 12 : aheadY > 0 ? 6 : 0;
        if (!hasKnight)
            return 64;
        const int x = map(knight) ^ kY;
        const int parity = ((x >> 3) ^ x) & 1;
        return hi == 48 && 48 - lo == 8 * (n - 1) && parity == t ? 64 : 0;
    }

    auto kingAheadOnFile = [&](Square s) { return file_of(s) == 0 && s > hi; };
    auto formula = [&]() {
        const int e = distance(kX, 49);
        int r = (e > dY - t + 1 ? 15 : 0) - file_of(kY) + rank_of(kY) + 4 * aheadYLight - dY - t +
                e + 15 + aheadY;
        return std::clamp(r, 0, 64);
    };

    if (!hasBishop && !hasKnight) {
        if (dY < 2)
            return 64;
        if (aheadY == 0) {
            const int moves = 7 - rank_of(hi) + (kingAheadOnFile(kX) ? 1 : 0);
            if (moves < dY - t)
                return 0;
        }
        return formula();
    }

    if (hasBishop && is_dark(mb)) {
        if (aheadY == 0) {
            const int moves =
                7 - rank_of(hi) + (kingAheadOnFile(kX) ? 1 : 0) + (kingAheadOnFile(mb) ? 1 : 0);
            if (moves < dY - t)
                return 0;
        }
        for (uint64_t b = xPawns; b; b &= b - 1) {
            const Square s = Square(std::countr_zero(b));
            if (s > 32 || !(yPawns & (uint64_t(1) << (s + 8))))
                continue;
            for (Square q = s + 17; q <= 49; q += 8)
                if (yPawns & (uint64_t(1) << q))
                    return 0;
        }
        if (dY < 2)
            return 64;
        if (hi == 40) {
            if (mb == 48) {
                const uint32_t b5 = ctx.attackers(map(33)) & xHalf,
                               b6 = ctx.attackers(map(41)) & xHalf;
                if (b5 || bit_count(b6) >= 2) {
                    if (!yPawns)
                        return 0;
                    const uint64_t file = fileMask[file_of(Square(std::countr_zero(yPawns)))];
                    if ((yPawns & ~file) == 0) {
                        // The most advanced of them promotes first.
                        const Square first = Square(std::countr_zero(yPawns));
                        if (distance(kX, Square(file_of(first))) <= rank_of(first) - t)
                            return 0;
                    }
                }
                if (file_of(kX) <= 2 && rank_of(kX) >= 3 && !yPawns)
                    return 0;
            } else if ((ctx.attackers(map(57)) & pieces_of(pos, X, BISHOP)) && kY == 58) {
                return 0;
            }
        }
        return formula();
    }

    Square leading = hi;
    if (hasBishop) {
        if (kY != 56 && kY != 57 && !(kY == 50 && kX != 56))
            return 0;
    } else {
        if (lo == 48 && dY < 2 && (ctx.attackers(map(48)) & pieces_of(pos, X, KNIGHT)))
            return 64;
        if (kY != 56 && kY != 57)
            return 0;
        leading = lo;
    }
    return leading == 40 && (yPawns & (uint64_t(1) << 48)) ? 32 : 0;
}

int endgameBlock(EvalContext &ctx) {
    int score = 0;
    opposite_bishops(ctx);
    for (int side = 0; side < 2; ++side)
        if (!ctx.pawnSquares[side] && ctx.units[side] <= 8)
            score += pawnless_side(ctx, side);
    score += king_activity(ctx);
    // With so few units there is at most one minor piece on the board, the material rookPawnDraw
    // is written for.
    if (ctx.totalUnits <= 4) {
        static constexpr uint16_t rookFile[2] = {PAWN_FLAG_WHITE_A_FILE | PAWN_FLAG_WHITE_H_FILE,
                                                 PAWN_FLAG_BLACK_A_FILE | PAWN_FLAG_BLACK_H_FILE};
        for (int side = 0; side < 2; ++side)
            if (ctx.pawns.flags & rookFile[side])
                ctx.damping[side] += rookPawnDraw(ctx, side);
    }
    if (ctx.totalUnits == 0)
        score += blocked_pawns(ctx);
    rook_against_rook(ctx);
    return score;
}

}  // namespace eval_detail
