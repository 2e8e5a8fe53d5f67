#include "board/legal.h"

#include <cstdio>

#include "board/endgame_probe.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board/setup.h"
#include "core/output.h"

namespace {

// A full list needs at most 256 entries; deeper than that the shared buffer
// could overflow, so listing there yields no moves (never reached by the
// search, whose depth is bounded far below).
bool list_fits(const Position &p) {
    return p.plyStack[p.ply].moveListStart <= MOVE_BUFFER_SIZE - MAX_ROOT_MOVES &&
           p.ply < PLY_STACK_SIZE - 1;
}

// A castling move taken from elsewhere is played only under the conditions
// the generator lists it under: the exact king move of the side to move, the
// right still held (so king and rook are on their squares), the squares
// between them empty, and the king neither in check nor passing an attacked
// square. make_move moves the rook from its corner without looking, so any
// looser test lets a stray castling word move a piece that is not there.
bool castle_fits(const Position &p, Move move) {
    const PlyRecord &rec = current_record(p);
    const Move word = move & MOVE_COMPARE;
    uint32_t right;
    Square empty1, empty2, empty3 = -1;
    if (rec.sideToMove == WHITE && word == CASTLE_E1G1) {
        right = CASTLE_WHITE_SHORT, empty1 = 5, empty2 = 6;
    } else if (rec.sideToMove == WHITE && word == CASTLE_E1C1) {
        right = CASTLE_WHITE_LONG, empty1 = 3, empty2 = 2, empty3 = 1;
    } else if (rec.sideToMove == BLACK && word == CASTLE_E8G8) {
        right = CASTLE_BLACK_SHORT, empty1 = 61, empty2 = 62;
    } else if (rec.sideToMove == BLACK && word == CASTLE_E8C8) {
        right = CASTLE_BLACK_LONG, empty1 = 59, empty2 = 58, empty3 = 57;
    } else {
        return false;
    }
    const auto &board = p.board;
    const SquareWord king = board[move_from(move)];
    if (!(rec.castleRights & right) || rec.checkers != 0)
        return false;
    if (!(king & SQ_OCCUPIED) || (king & SQ_TYPE) != KING || colour_of(king) != int(rec.sideToMove))
        return false;
    if ((board[empty1] | board[empty2] | (empty3 >= 0 ? board[empty3] : 0)) & SQ_OCCUPIED)
        return false;
    const uint32_t enemy = side_half(int(rec.sideToMove) ^ 1);
    return !((rec.attacks[empty1] | rec.attacks[empty2]) & enemy);
}

}  // namespace

int list_legal_moves(Position &p, int fillRoot, Move *out) {
    int legalCount = 0;
    int outCount = 0;
    int rootCount = 0;
    if (list_fits(p)) {
        generate_all_moves(p);
        const int begin = current_record(p).moveListStart;
        const int end = next_record(p).moveListStart;
        for (int n = begin; n < end; ++n) {
            const Move move = p.moveBuffer[n];
            const int32_t r0 = current_record(p).probeResult;
            make_move(p, move);
            if (own_king_attacked(p)) {
                unmake_move(p);
                continue;
            }
            ++legalCount;
            if (fillRoot) {
                if (is_exact_result(r0))
                    probeEndgame(p, endgameProbeMemory, 0);
                const int32_t r1 = current_record(p).probeResult;
                if (!(is_exact_result(r0) && is_exact_result(r1) && r1 != r0) &&
                    rootCount < MAX_ROOT_MOVES - 1)
                    gameRoot.keptRootMoves[rootCount++] = move;
            }
            if (out && outCount < MAX_ROOT_MOVES - 1)
                out[outCount++] = move;
            unmake_move(p);
        }
    } else {
        log_line("list_legal_moves: move buffer exhausted at ply %d", p.ply);
    }
    if (fillRoot) {
        gameRoot.keptRootMoveCount = rootCount;
        gameRoot.keptRootMoves[rootCount] = 0;
    }
    if (out)
        out[outCount] = 0;
    return legalCount;
}

Move find_legal_move(Position &p, Move move) {
    std::array<Move, MAX_ROOT_MOVES> legal;
    list_legal_moves(p, 0, legal.data());
    for (int n = 0; legal[n]; ++n)
        if ((legal[n] & MOVE_COMPARE) == (move & MOVE_COMPARE))
            return legal[n];
    return 0;
}

namespace {

// A pawn's move of `move`'s kind to `to`: a push straight ahead onto empty
// squares (two from its first rank, and then only as a double step), or a
// capture of an enemy piece or en passant onto a square it attacks; a
// promotion exactly on the last rank, to a knight, bishop, rook or queen.
bool pawn_move_fits(const Position &p, const PlyRecord &rec, Move move, int side, bool attacks) {
    const Square from = move_from(move), to = move_to(move);
    const int forward = side == WHITE ? 8 : -8;
    const bool doubleStep = (move & MOVE_DOUBLE_STEP) != 0;
    if (move & (MOVE_CAPTURE | MOVE_EN_PASSANT)) {
        if (!attacks || doubleStep)
            return false;
    } else if (to == from + forward) {
        if (doubleStep)
            return false;
    } else if (to == from + 2 * forward) {
        const bool firstRank = rank_of(from) == (side == WHITE ? 1 : 6);
        if (!doubleStep || !firstRank || (p.board[from + forward] & SQ_OCCUPIED))
            return false;
    } else {
        return false;
    }
    // A pawn stepping onto the en-passant square without the flag would
    // take nothing; with the flag it must step exactly there.
    if (((move & MOVE_EN_PASSANT) != 0) != (rec.epSquare != 0 && uint32_t(to) == rec.epSquare))
        return false;
    const bool lastRank = rank_of(to) == (side == WHITE ? 7 : 0);
    const PieceType promotion = move_promotion(move);
    if (!lastRank)
        return promotion == 0;
    return promotion == KNIGHT || promotion == BISHOP || promotion == ROOK || promotion == QUEEN;
}

}  // namespace

int is_pseudo_legal(const Position &p, Move move) {
    const PlyRecord &rec = current_record(p);
    const Square from = move_from(move), to = move_to(move);
    const SquareWord fw = p.board[from], tw = p.board[to];
    const int side = int(rec.sideToMove);

    if (!(fw & SQ_OCCUPIED) || colour_of(fw) != side)
        return 0;
    const bool targetOccupied = (tw & SQ_OCCUPIED) != 0;
    if (move & MOVE_CAPTURE) {
        if (!targetOccupied || colour_of(tw) == side || (tw & SQ_TYPE) == KING)
            return 0;
    } else if (targetOccupied) {
        return 0;
    }
    if (move & MOVE_CASTLE)
        return castle_fits(p, move) ? 1 : 0;
    const bool attacks = (rec.attacks[to] >> index_of(fw)) & 1;
    if ((fw & SQ_TYPE) == PAWN)
        return pawn_move_fits(p, rec, move, side, attacks) ? 1 : 0;
    // Any other piece moves onto a square it attacks, with no pawn's flags.
    if (move & (MOVE_PROMOTION | MOVE_DOUBLE_STEP | MOVE_EN_PASSANT))
        return 0;
    return attacks ? 1 : 0;
}

int is_plausible_quiet(const Position &p, Move move) {
    const PlyRecord &rec = current_record(p);
    const Square from = move_from(move), to = move_to(move);
    const SquareWord fw = p.board[from];
    if (!(fw & SQ_OCCUPIED) || colour_of(fw) != int(rec.sideToMove))
        return 0;
    if ((fw & SQ_TYPE) == PAWN && file_of(from) != file_of(to))
        return 0;
    // Castling is left to the quiet generator: its word must never pass as the
    // move of whatever piece now stands on e1 or e8.
    if (move & (MOVE_TACTICAL | MOVE_CASTLE))
        return 0;
    if (p.board[to] & SQ_OCCUPIED)
        return 0;
    return ((rec.attacks[to] >> index_of(fw)) & 1) ? 1 : 0;
}

void print_path(const Position &p) {
    char path[PLY_STACK_SIZE * 10 + 1];
    int length = 0;
    path[0] = 0;
    for (int n = 1; n <= p.ply && n < PLY_STACK_SIZE; ++n) {
        const PlyRecord &rec = p.plyStack[n];
        const bool null = rec.move == NULL_MOVE;
        const Move m = null ? rec.savedMove : rec.move;
        const Square from = move_from(m), to = move_to(m);
        length += std::snprintf(path + length, sizeof path - length,
                                null ? " %c%c%c%c NULL" : " %c%c%c%c", 'a' + file_of(from),
                                '1' + rank_of(from), 'a' + file_of(to), '1' + rank_of(to));
    }
    send_line("Path: %s\n", path);
}
