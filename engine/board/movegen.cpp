#include "board/movegen.h"

#include <bit>

#include "board/position.h"
#include "board/step_tables.h"
#include "board/tables.h"

namespace {

// The queen leads, so the short form of emit_promotions() yields the same first move as the full
// one.
constexpr std::array<PieceType, 4> PROMOTION_ORDER = {QUEEN, ROOK, BISHOP, KNIGHT};

// The count is an index into the whole moveBuffer, not the length of the list being written.
struct Emitter {
    Move *buffer;
    int count;
    void operator()(Move m) { buffer[count++] = m; }
};

inline Emitter begin_list(Position &p) {
    return Emitter{p.moveBuffer.data(), next_record(p).moveListStart};
}

inline void end_list(Position &p, const Emitter &out) { next_record(p).moveListStart = out.count; }

// The base word must come without a promotion piece, because the type is ORed in at bit 12; a
// capture flag in it is kept.
inline void emit_promotions(Emitter &out, Move base, int allPromotions) {
    if (!allPromotions) {
        out(base | (QUEEN << 12));
        return;
    }
    for (PieceType t : PROMOTION_ORDER)
        out(base | (t << 12));
}

using Board = std::array<SquareWord, 64>;

inline bool empty(const Board &board, Square sq) { return !(board[sq] & SQ_OCCUPIED); }

// The en passant captures onto epSquare, from the a-side first.
inline void emit_en_passant(Emitter &out, const Board &board, int side, Square ep) {
    PieceCode pawn = side ? (BLACK_PIECE | PAWN) : (WHITE_PIECE | PAWN);
    Square left = side ? ep + 7 : ep - 9;
    Square right = side ? ep + 9 : ep - 7;
    if (file_of(ep) > 0 && (board[left] & SQ_CODE) == pawn)
        out(make_move_word(left, ep, MOVE_EN_PASSANT));
    if (file_of(ep) < 7 && (board[right] & SQ_CODE) == pawn)
        out(make_move_word(right, ep, MOVE_EN_PASSANT));
}

template <int STEP, SquareWord STOP>
inline void emit_ray(Emitter &out, const Board &board, Square from) {
    Square sq = from + STEP;
    while (!(board[sq] & SQ_OCCUPIED)) {
        out(make_move_word(from, sq));
        if (board[sq] & STOP)
            break;
        sq += STEP;
    }
}

}  // namespace

void generate_captures(Position &p, int allPromotions) {
    const PlyRecord &rec = current_record(p);
    const int side = int(rec.sideToMove);
    const uint32_t own = side_half(side);
    const int enemyBase = side ? 0 : 16;
    const int enemyCount = p.pieceCount[side ^ 1];
    Emitter out = begin_list(p);

    const bool promotions = promotion_candidates(rec.material, side) != 0;
    const uint32_t ownPawns = p.pieceSet[side ? B_PAWN : W_PAWN];
    const int forward = side ? -8 : 8;

    if (promotions) {
        for (uint32_t set = ownPawns; set; set &= set - 1) {
            Square sq = Square(p.pieceSquare[std::countr_zero(set)]);
            if (rank_of(sq) != (side ? 1 : 6) || !empty(p.board, sq + forward))
                continue;
            emit_promotions(out, make_move_word(sq, sq + forward), allPromotions);
        }
    }

    const int lastRank = side ? 0 : 7;
    for (int v = enemyBase; v < enemyBase + enemyCount; ++v) {
        uint32_t sq = p.pieceSquare[v];
        if (sq >= NO_SQUARE)
            continue;
        uint32_t attackers = rec.attacks[sq] & own;
        if (promotions && rank_of(Square(sq)) == lastRank) {
            for (uint32_t set = attackers & ownPawns; set; set &= set - 1) {
                Square from = Square(p.pieceSquare[std::countr_zero(set)]);
                emit_promotions(out, make_move_word(from, Square(sq), MOVE_CAPTURE), allPromotions);
            }
            attackers &= ~ownPawns;
        }
        for (; attackers; attackers &= attackers - 1) {
            Square from = Square(p.pieceSquare[std::countr_zero(attackers)]);
            out(make_move_word(from, Square(sq), MOVE_CAPTURE));
        }
    }

    if (rec.epSquare)
        emit_en_passant(out, p.board, side, Square(rec.epSquare));
    end_list(p, out);
}

void generate_quiet_moves(Position &p) {
    const PlyRecord &rec = current_record(p);
    const int side = int(rec.sideToMove);
    const uint32_t colour = side ? 8 : 0;
    Emitter out = begin_list(p);

    // Pawn pushes that do not promote, each single step before its double step.
    const int forward = side ? -8 : 8;
    const int startRank = side ? 6 : 1;
    const int lastBeforePromotion = side ? 1 : 6;
    for (uint32_t set = p.pieceSet[colour | PAWN]; set; set &= set - 1) {
        Square sq = Square(p.pieceSquare[std::countr_zero(set)]);
        if (rank_of(sq) == lastBeforePromotion || !empty(p.board, sq + forward))
            continue;
        out(make_move_word(sq, sq + forward));
        if (rank_of(sq) == startRank && empty(p.board, sq + 2 * forward))
            out(make_move_word(sq, sq + 2 * forward, MOVE_DOUBLE_STEP));
    }

    for (uint32_t set = p.pieceSet[colour | KNIGHT]; set; set &= set - 1) {
        Square sq = Square(p.pieceSquare[std::countr_zero(set)]);
        for (int n = 0; n < knightSteps.count[sq]; ++n) {
            Square to = knightSteps.targets[sq][n];
            if (empty(p.board, to))
                out(make_move_word(sq, to));
        }
    }

    for (uint32_t set = p.pieceSet[colour | BISHOP] | p.pieceSet[colour | QUEEN]; set;
         set &= set - 1) {
        Square sq = Square(p.pieceSquare[std::countr_zero(set)]);
        int file = file_of(sq), rank = rank_of(sq);
        if (file > 0 && rank > 0)
            emit_ray<-9, SQ_EDGE>(out, p.board, sq);
        if (file < 7 && rank > 0)
            emit_ray<-7, SQ_EDGE>(out, p.board, sq);
        if (file > 0 && rank < 7)
            emit_ray<7, SQ_EDGE>(out, p.board, sq);
        if (file < 7 && rank < 7)
            emit_ray<9, SQ_EDGE>(out, p.board, sq);
    }

    for (uint32_t set = p.pieceSet[colour | ROOK] | p.pieceSet[colour | QUEEN]; set;
         set &= set - 1) {
        Square sq = Square(p.pieceSquare[std::countr_zero(set)]);
        int file = file_of(sq), rank = rank_of(sq);
        if (file > 0)
            emit_ray<-1, SQ_EDGE_FILE>(out, p.board, sq);
        if (file < 7)
            emit_ray<1, SQ_EDGE_FILE>(out, p.board, sq);
        if (rank > 0)
            emit_ray<-8, SQ_EDGE_RANK>(out, p.board, sq);
        if (rank < 7)
            emit_ray<8, SQ_EDGE_RANK>(out, p.board, sq);
    }

    const Square king = king_square(p, side);
    for (int n = 0; n < kingSteps.count[king]; ++n) {
        Square to = kingSteps.targets[king][n];
        if (empty(p.board, to))
            out(make_move_word(king, to));
    }

    if (rec.checkers == 0) {
        const uint32_t enemy = side_half(side ^ 1);
        const auto &a = rec.attacks;
        if (side == WHITE) {
            if ((rec.castleRights & CASTLE_WHITE_SHORT) && empty(p.board, 5) && empty(p.board, 6) &&
                !((a[5] | a[6]) & enemy))
                out(CASTLE_E1G1);
            if ((rec.castleRights & CASTLE_WHITE_LONG) && empty(p.board, 3) && empty(p.board, 2) &&
                empty(p.board, 1) && !((a[3] | a[2]) & enemy))
                out(CASTLE_E1C1);
        } else {
            if ((rec.castleRights & CASTLE_BLACK_SHORT) && empty(p.board, 61) &&
                empty(p.board, 62) && !((a[61] | a[62]) & enemy))
                out(CASTLE_E8G8);
            if ((rec.castleRights & CASTLE_BLACK_LONG) && empty(p.board, 59) &&
                empty(p.board, 58) && empty(p.board, 57) && !((a[59] | a[58]) & enemy))
                out(CASTLE_E8C8);
        }
    }
    end_list(p, out);
}

void generate_evasions(Position &p) {
    const PlyRecord &rec = current_record(p);
    const int side = int(rec.sideToMove);
    const uint32_t colour = side ? 8 : 0;
    const uint32_t own = side_half(side);
    const uint32_t enemy = side_half(side ^ 1);
    const uint32_t kingBit = side ? (1u << 16) : 1u;
    const Square king = king_square(p, side);
    const uint32_t ownPawns = p.pieceSet[colour | PAWN];
    const PieceCode ownPawnCode = (side ? BLACK_PIECE : WHITE_PIECE) | PAWN;
    const Square ep = Square(rec.epSquare);
    const int forward = side ? -8 : 8;
    const int promotionRank = side ? 0 : 7;
    const int doubleStepRank = side ? 4 : 3;
    Emitter out = begin_list(p);

    const uint32_t checkers = rec.checkers;
    if ((checkers & (checkers - 1)) == 0) {
        const Square checker = Square(p.pieceSquare[std::countr_zero(checkers)]);

        // The checker is the pawn that has just stepped past epSquare.
        if (ep && (p.board[checker] & SQ_TYPE) == PAWN && ep == checker + forward) {
            for (uint32_t set = rec.attacks[ep] & ownPawns; set; set &= set - 1)
                out(make_move_word(Square(p.pieceSquare[std::countr_zero(set)]), ep,
                                   MOVE_EN_PASSANT));
        }

        int step = lineStep[checker][king];
        if (step == 0)
            step = king - checker;
        for (Square s = checker; s != king; s += step) {
            const bool occupied = (p.board[s] & SQ_OCCUPIED) != 0;
            if (!occupied && rank_of(s) != (side ? 7 : 0)) {
                const Square behind = s - forward;
                if ((p.board[behind] & SQ_CODE) == ownPawnCode) {
                    if (rank_of(s) == promotionRank)
                        emit_promotions(out, make_move_word(behind, s), 1);
                    else
                        out(make_move_word(behind, s));
                } else if (!(p.board[behind] & SQ_OCCUPIED) && rank_of(s) == doubleStepRank &&
                           (p.board[behind - forward] & SQ_CODE) == ownPawnCode) {
                    out(make_move_word(behind - forward, s, MOVE_DOUBLE_STEP));
                }
            }

            const uint32_t defenders = rec.attacks[s] & own & ~kingBit;
            if (occupied || s == ep) {
                for (uint32_t set = defenders & ownPawns; set; set &= set - 1) {
                    Square from = Square(p.pieceSquare[std::countr_zero(set)]);
                    if (rank_of(s) == promotionRank)
                        emit_promotions(out, make_move_word(from, s, MOVE_CAPTURE), 1);
                    else if (s == ep && !occupied)
                        out(make_move_word(from, s, MOVE_EN_PASSANT));
                    else
                        out(make_move_word(from, s, MOVE_CAPTURE));
                }
            }
            const Move capture = occupied ? MOVE_CAPTURE : 0;
            for (uint32_t set = defenders & ~ownPawns; set; set &= set - 1)
                out(make_move_word(Square(p.pieceSquare[std::countr_zero(set)]), s, capture));
        }
    }

    // King steps: not onto own pieces, not onto attacked squares, and not
    // along the line of the first sliding checker (the king hides that square
    // from the checker's ray in the attack map).
    Square beyond = -1;
    if (uint32_t sliders = checkers & (p.orthoSliders | p.diagSliders)) {
        Square s = Square(p.pieceSquare[std::countr_zero(sliders)]);
        if (int d = lineStepBeyond[s][king])
            beyond = king + d;
    }
    for (int n = 0; n < kingSteps.count[king]; ++n) {
        Square to = kingSteps.targets[king][n];
        SquareWord w = p.board[to];
        if ((w & SQ_OCCUPIED) && colour_of(w) == side)
            continue;
        if ((rec.attacks[to] & enemy) || to == beyond)
            continue;
        out(make_move_word(king, to, (w & SQ_OCCUPIED) ? MOVE_CAPTURE : 0));
    }
    end_list(p, out);
}

void generate_all_moves(Position &p) {
    next_record(p).moveListStart = current_record(p).moveListStart;
    if (in_check(p)) {
        generate_evasions(p);
    } else {
        generate_captures(p, 1);
        generate_quiet_moves(p);
    }
}
