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
bool list_fits() {
    return position.plyStack[position.ply].moveListStart <= MOVE_BUFFER_SIZE - MAX_ROOT_MOVES &&
           position.ply < PLY_STACK_SIZE - 1;
}

// A castling move taken from elsewhere is played only under the conditions
// the generator lists it under: the exact king move of the side to move, the
// right still held (so king and rook are on their squares), the squares
// between them empty, and the king neither in check nor passing an attacked
// square. make_move moves the rook from its corner without looking, so any
// looser test lets a stray castling word move a piece that is not there.
bool castle_fits(Move move) {
    const PlyRecord &rec = current_record();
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
    const auto &board = position.board;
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

int list_legal_moves(int fillRoot, Move *out) {
    Position &p = position;
    int legalCount = 0;
    int outCount = 0;
    int rootCount = 0;
    if (list_fits()) {
        next_record().moveListStart = current_record().moveListStart;
        if (current_record().checkers == 0) {
            generate_captures(1);
            generate_quiet_moves();
        } else {
            generate_evasions();
        }
        const int begin = current_record().moveListStart;
        const int end = next_record().moveListStart;
        for (int n = begin; n < end; ++n) {
            const Move move = p.moveBuffer[n];
            const int32_t r0 = current_record().probeResult;
            make_move(move);
            if (own_king_attacked()) {
                unmake_move();
                continue;
            }
            ++legalCount;
            if (fillRoot) {
                if (is_exact_result(r0))
                    probeEndgame(0);
                const int32_t r1 = current_record().probeResult;
                if (!(is_exact_result(r0) && is_exact_result(r1) && r1 != r0) &&
                    rootCount < MAX_ROOT_MOVES - 1)
                    gameRoot.keptRootMoves[rootCount++] = move;
            }
            if (out && outCount < MAX_ROOT_MOVES - 1)
                out[outCount++] = move;
            unmake_move();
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

Move find_legal_move(Move move) {
    std::array<Move, MAX_ROOT_MOVES> legal;
    list_legal_moves(0, legal.data());
    for (int n = 0; legal[n]; ++n)
        if ((legal[n] & MOVE_COMPARE) == (move & MOVE_COMPARE))
            return legal[n];
    return 0;
}

int is_pseudo_legal(Move move) {
    const Position &p = position;
    const PlyRecord &rec = current_record();
    const Square from = move_from(move), to = move_to(move);
    const SquareWord fw = p.board[from], tw = p.board[to];
    const int side = int(rec.sideToMove);

    if (!(fw & SQ_OCCUPIED) || colour_of(fw) != side)
        return 0;
    const bool pawn = (fw & SQ_TYPE) == PAWN;
    const bool targetOccupied = (tw & SQ_OCCUPIED) != 0;
    if (move & MOVE_CAPTURE) {
        if (!targetOccupied || colour_of(tw) == side)
            return 0;
    } else {
        if (targetOccupied)
            return 0;
        if (pawn && !(move & MOVE_EN_PASSANT) && file_of(from) != file_of(to))
            return 0;
    }
    if (!(move & MOVE_CASTLE)) {
        const bool attacks = (rec.attacks[to] >> index_of(fw)) & 1;
        if (!attacks && !(pawn && file_of(from) == file_of(to)))
            return 0;
    } else {
        if (!castle_fits(move))
            return 0;
    }
    if (!(move & MOVE_EN_PASSANT)) {
        if (pawn && rec.epSquare && uint32_t(to) == rec.epSquare)
            return 0;
    } else {
        if (!pawn || uint32_t(to) != rec.epSquare)
            return 0;
    }
    if (move & MOVE_PROMOTION) {
        if (!pawn)
            return 0;
    } else {
        if (pawn && (rank_of(to) == 0 || rank_of(to) == 7))
            return 0;
    }
    if (targetOccupied && (tw & SQ_TYPE) == KING)
        return 0;
    return 1;
}

int is_plausible_quiet(Move move) {
    const Position &p = position;
    const PlyRecord &rec = current_record();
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

void print_path() {
    char path[PLY_STACK_SIZE * 10 + 1];
    int length = 0;
    path[0] = 0;
    for (int n = 1; n <= position.ply && n < PLY_STACK_SIZE; ++n) {
        const PlyRecord &rec = position.plyStack[n];
        const bool null = rec.move == NULL_MOVE;
        const Move m = null ? rec.savedMove : rec.move;
        const Square from = move_from(m), to = move_to(m);
        length += std::snprintf(path + length, sizeof path - length,
                                null ? " %c%c%c%c NULL" : " %c%c%c%c", 'a' + file_of(from),
                                '1' + rank_of(from), 'a' + file_of(to), '1' + rank_of(to));
    }
    send_line("Path: %s\n", path);
}
