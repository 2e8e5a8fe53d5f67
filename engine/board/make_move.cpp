#include "board/make_move.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "board/attack_rules.h"
#include "board/endgame_probe.h"
#include "board/keys.h"
#include "board/legal.h"
#include "board/position.h"
#include "board/tables.h"
#include "core/output.h"

namespace {

// Pawns keep their identity in the pawn key: each pawn index has its own
// key slot, White 0..7 and Black 8..15.
constexpr uint32_t pawn_slot(uint32_t index) { return ((index >> 1) & 8) | (index & 7); }

struct RookJump {
    Square from, to;
};

// The rook's jump for a castling move, by the king's target square.
constexpr RookJump castle_rook(Square kingTo) {
    switch (kingTo) {
    case 6: return {7, 5};
    case 2: return {0, 3};
    case 62: return {63, 61};
    default: return {56, 59};
    }
}

// Copies the attack map of the previous record without the pieces whose
// attacks are redone: the one full-board step of a move, kept branch-free.
inline void copy_attacks_without(uint32_t *to, const uint32_t *from, uint32_t keep) {
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32(int(keep));
#pragma GCC unroll 16
    // Four squares per pass, so 16 passes cover the map; the unaligned loads and stores demand
    // nothing of the arrays' alignment.
    for (int s = 0; s < 64; s += 4) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + s));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + s), _mm_and_si128(words, mask));
    }
#else
    for (int s = 0; s < 64; ++s)
        to[s] = from[s] & keep;
#endif
}

[[gnu::cold, gnu::noinline]] void report_corrupt_piece(const Position &p, Move move, SquareWord fw,
                                                       SquareWord tw, uint32_t index) {
    uint32_t sq = p.pieceSquare[index];
    send_line("Invalid: move: f%d t%d m%d v%d ep%d capt%d prom%d  piece: pci%d sqd%d f%d\n",
              move_from(move), move_to(move), int(fw & SQ_KEY), int(tw & SQ_KEY),
              int(move & MOVE_EN_PASSANT), int(move & MOVE_CAPTURE), int(move & MOVE_PROMOTION),
              int(index), sq < NO_SQUARE ? int(p.board[sq] & SQ_KEY) : 0, int(sq));
    print_path(p);
}

// What a move changes beyond the board, gathered while the board is
// updated and written into the new record at the end: the keys, the
// material word, and the pieces whose attacks change. The parts of
// make_move below are forced inline: make_move runs at every node, and a
// call per part would cost more than most parts do.
struct MoveChanges {
    HashKey hash;
    HashKey pawnKey;
    Material material;
    uint32_t recompute;  // pieces whose attacks are redone from their squares
    uint32_t removed;    // the captured piece, whose attacks go
    uint32_t shortened;  // sliders whose rays now end on `to`
};

// The captured piece on `to` leaves the keys, the material and its set.
[[gnu::always_inline]] inline void remove_captured(Position &p, MoveChanges &c, SquareWord tw,
                                                   Square to) {
    const uint32_t ci = index_of(tw);
    const PieceKey ckey = tw & SQ_KEY;
    c.hash ^= pieceKeys[ckey][to];
    if ((tw & SQ_TYPE) == PAWN)
        c.pawnKey ^= pieceKeys[pawn_slot(ci)][to];
    c.material -= pieceSquareTable[ckey][to];
    p.pieceSquare[ci] = NO_SQUARE;
    p.pieceSet[ckey] &= ~(1u << ci);
    c.removed = 1u << ci;
}

// A move that is neither castling, en passant nor a promotion. A quiet move
// onto a square that sliders looked through ends their rays there; a pawn's
// double step leaves its en-passant square even when no pawn can take.
[[gnu::always_inline]] inline void plain_move(Position &p, const PlyRecord &P, PlyRecord &N,
                                              MoveChanges &c, Move move, Square from, Square to,
                                              SquareWord tw, bool pawnMove, uint32_t sliders) {
    if (move & MOVE_CAPTURE) {
        remove_captured(p, c, tw, to);
        N.fiftyCounter = 0;
        return;
    }
    if (pawnMove) {
        N.fiftyCounter = 0;
        if ((from ^ to) == 16)
            N.epSquare = uint32_t(from + to) / 2;
    } else {
        N.fiftyCounter = P.fiftyCounter + 1;
    }
    c.shortened = P.attacks[to] & sliders & ~c.recompute;
}

// Castling: the rook jumps to the king's other side and is redone too.
[[gnu::always_inline]] inline void castle_rook_jump(Position &p, const PlyRecord &P, PlyRecord &N,
                                                    MoveChanges &c, Square to) {
    const RookJump rook = castle_rook(to);
    const SquareWord rw = p.board[rook.from];
    const uint32_t ri = index_of(rw);
    const PieceKey rkey = rw & SQ_KEY;
    p.board[rook.to] = (p.board[rook.to] & ~SQ_PIECE) | (rw & SQ_PIECE);
    p.board[rook.from] = rw & ~SQ_PIECE;
    p.pieceSquare[ri] = uint32_t(rook.to);
    c.hash ^= pieceKeys[rkey][rook.from] ^ pieceKeys[rkey][rook.to];
    c.material += pieceSquareTable[rkey][rook.to] - pieceSquareTable[rkey][rook.from];
    c.recompute |= 1u << ri;
    N.fiftyCounter = P.fiftyCounter + 1;
}

// En passant: the pawn taken stands beside the target square. Every piece
// that attacked either square is redone, since two squares change at once.
[[gnu::always_inline]] inline void en_passant_capture(Position &p, const PlyRecord &P, PlyRecord &N,
                                                      MoveChanges &c, Square to) {
    const Square victim = to ^ 8;
    const SquareWord cw = p.board[victim];
    const uint32_t ci = index_of(cw);
    const PieceKey ckey = cw & SQ_KEY;
    p.board[victim] = cw & ~SQ_PIECE;
    c.hash ^= pieceKeys[ckey][victim];
    c.material -= pieceSquareTable[ckey][victim];
    c.pawnKey ^= pieceKeys[pawn_slot(ci)][victim];
    p.pieceSquare[ci] = NO_SQUARE;
    p.pieceSet[ckey] &= ~(1u << ci);
    c.recompute = (c.recompute | P.attacks[victim] | P.attacks[to]) & ~(1u << ci);
    c.removed = 1u << ci;
    N.fiftyCounter = 0;
    N.captured = cw;
}

// Promotion: the pawn becomes the new piece in place (its index stays) and
// leaves the pawn structure; the sliders that looked at the target square
// are redone, since the square is now taken. A capturing promotion also
// removes the piece taken.
[[gnu::always_inline]] inline void promote(Position &p, const PlyRecord &P, PlyRecord &N,
                                           MoveChanges &c, Move move, Square to, SquareWord fw,
                                           SquareWord tw, uint32_t i, PieceKey key,
                                           uint32_t sliders) {
    const PieceType promoted = move_promotion(move);
    const PieceKey newKey = promoted | (fw & 8);
    const uint32_t bit = 1u << i;
    p.pieceSet[key] &= ~bit;
    p.pieceSet[newKey] |= bit;
    if ((promoted & 6) == 6)
        p.diagSliders |= bit;
    if ((promoted & 5) == 5)
        p.orthoSliders |= bit;
    c.hash ^= pieceKeys[newKey][to] ^ pieceKeys[key][to];
    c.pawnKey ^= pieceKeys[pawn_slot(i)][to];
    c.material += pieceSquareTable[newKey][to] - pieceSquareTable[key][to];
    c.recompute |= P.attacks[to] & sliders;
    p.board[to] = (p.board[to] & ~SQ_KEY) | newKey;
    if (move & MOVE_CAPTURE)
        remove_captured(p, c, tw, to);
    N.fiftyCounter = 0;
}

// The new attack map, patched rather than rebuilt: the old map without the
// pieces that moved or changed, their attacks redone, the rays through the
// vacated square continued, and the rays through the taken square cut.
[[gnu::always_inline]] inline void patch_attack_map(const Position &p, const PlyRecord &P,
                                                    PlyRecord &N, const MoveChanges &c, Move move,
                                                    Square from, Square to, SquareWord fw,
                                                    SquareWord tw, uint32_t sliders) {
    const uint32_t keep = ~(c.recompute | c.removed);
    copy_attacks_without(N.attacks.data(), P.attacks.data(), keep);

    uint32_t *attacks = N.attacks.data();
    const SquareWord *board = p.board.data();
    for (uint32_t set = c.recompute; set; set &= set - 1) {
        const uint32_t r = uint32_t(std::countr_zero(set));
        const uint32_t sq = p.pieceSquare[r];
        if (sq >= NO_SQUARE ||
            !attack_rules::add(attacks, board, board[sq] & SQ_KEY, Square(sq), 1u << r))
            report_corrupt_piece(p, move, fw, tw, r);
    }

    // Sliders that looked at the vacated square now see through it.
    const SquareWord fromEdges = board[from] & SQ_EDGE;
    for (uint32_t set = P.attacks[from] & sliders & keep; set; set &= set - 1) {
        const uint32_t s = uint32_t(std::countr_zero(set));
        const int d = lineStepBeyond[p.pieceSquare[s]][from];
        if (!d)
            continue;
        const uint32_t bit = 1u << s;
        Square sq = from;
        do {
            sq += d;
            attacks[sq] |= bit;
        } while (!(board[sq] & (SQ_OCCUPIED | (SQ_EDGE & ~fromEdges))));
    }

    // Sliders that looked through the now occupied target square stop there:
    // the rest of that ray, a contiguous run of squares beyond `to`, is cleared.
    for (uint32_t set = c.shortened; set; set &= set - 1) {
        const uint32_t s = uint32_t(std::countr_zero(set));
        const Square origin = Square(p.pieceSquare[s]);
        const uint32_t bit = 1u << s;
        for (Square sq = to; int d = lineStepBeyond[origin][sq];) {
            sq += d;
            if (!(attacks[sq] & bit))
                break;
            attacks[sq] &= ~bit;
        }
    }
}

}  // namespace

void make_move(Position &p, Move move) {
    const PlyRecord &P = p.plyStack[p.ply];
    p.ply += 1;
    p.searchPly += 1;
    PlyRecord &N = p.plyStack[p.ply];
    p.plyStack[p.ply + 1].moveListStart = N.moveListStart;

    const Square from = move_from(move), to = move_to(move);
    const SquareWord fw = p.board[from], tw = p.board[to];
    const uint32_t i = index_of(fw);
    const PieceKey key = fw & SQ_KEY;

    // The plain fields. Castling rights keep only the bits both squares'
    // keep-masks hold, so moving a king or rook, or taking a rook, drops them.
    N.epSquare = 0;
    N.castleRights = P.castleRights & tw & fw;
    N.sideToMove = P.sideToMove ^ 1;
    N.move = move;
    N.captured = tw;
    N.probeResult = carried_probe_result(P.probeResult, P.sideToMove);

    p.board[to] = (tw & ~SQ_PIECE) | (fw & SQ_PIECE);
    p.board[from] = fw & ~SQ_PIECE;
    p.pieceSquare[i] = uint32_t(to);

    const bool pawnMove = (fw & SQ_TYPE) == PAWN;
    MoveChanges c{P.hashKey ^ pieceKeys[key][from] ^ pieceKeys[key][to] ^ SIDE_TO_MOVE_KEY,
                  P.pawnKey,
                  P.material + pieceSquareTable[key][to] - pieceSquareTable[key][from],
                  1u << i,
                  0,
                  0};
    if (pawnMove)
        c.pawnKey ^= pieceKeys[pawn_slot(i)][from] ^ pieceKeys[pawn_slot(i)][to];

    const uint32_t sliders = p.orthoSliders | p.diagSliders;
    if (!(move & (MOVE_CASTLE | MOVE_EN_PASSANT | MOVE_PROMOTION)))
        plain_move(p, P, N, c, move, from, to, tw, pawnMove, sliders);
    else if (move & MOVE_CASTLE)
        castle_rook_jump(p, P, N, c, to);
    else if (move & MOVE_EN_PASSANT)
        en_passant_capture(p, P, N, c, to);
    else
        promote(p, P, N, c, move, to, fw, tw, i, key, sliders);

    N.hashKey = c.hash;
    N.pawnKey = c.pawnKey;
    N.material = c.material;
    patch_attack_map(p, P, N, c, move, from, to, fw, tw, sliders);

    const uint32_t *attacks = N.attacks.data();
    N.checkers = N.sideToMove == BLACK ? attacks[p.pieceSquare[16]] & WHITE_HALF
                                       : attacks[p.pieceSquare[0]] & BLACK_HALF;
}

void unmake_move(Position &p) {
    const PlyRecord &N = p.plyStack[p.ply];
    const Move m = N.move;
    const Square from = move_from(m), to = move_to(m);
    const SquareWord tw = p.board[to];
    const uint32_t i = index_of(tw);

    p.board[from] = (p.board[from] & ~SQ_PIECE) | (tw & SQ_PIECE);
    p.pieceSquare[i] = uint32_t(from);

    if (m & MOVE_CASTLE) {
        const RookJump rook = castle_rook(to);
        const SquareWord rw = p.board[rook.to];
        p.board[rook.from] = (p.board[rook.from] & ~SQ_PIECE) | (rw & SQ_PIECE);
        p.board[rook.to] = rw & ~SQ_PIECE;
        p.pieceSquare[index_of(rw)] = uint32_t(rook.from);
        p.board[to] = tw & ~SQ_PIECE;
    } else if (m & MOVE_EN_PASSANT) {
        const SquareWord cw = N.captured;
        const Square victim = to ^ 8;
        const uint32_t c = index_of(cw);
        p.board[victim] = (p.board[victim] & ~SQ_PIECE) | (cw & SQ_PIECE);
        p.pieceSet[cw & SQ_KEY] |= 1u << c;
        p.pieceSquare[c] = uint32_t(victim);
        p.board[to] = tw & ~SQ_PIECE;
    } else {
        if (m & MOVE_PROMOTION) {
            const PieceKey promotedKey = tw & SQ_KEY;
            const PieceKey pawnKey = (tw & 8) | PAWN;
            const uint32_t bit = 1u << i;
            p.board[from] = (p.board[from] & ~SQ_TYPE) | PAWN;
            p.pieceSet[promotedKey] &= ~bit;
            p.pieceSet[pawnKey] |= bit;
            const PieceType t = promotedKey & 7;
            if ((t & 6) == 6)
                p.diagSliders &= ~bit;
            if ((t & 5) == 5)
                p.orthoSliders &= ~bit;
        }
        if (m & MOVE_CAPTURE) {
            const SquareWord cw = N.captured;
            const uint32_t c = index_of(cw);
            p.board[to] = (tw & ~SQ_PIECE) | (cw & SQ_PIECE);
            p.pieceSet[cw & SQ_KEY] |= 1u << c;
            p.pieceSquare[c] = uint32_t(to);
        } else {
            p.board[to] = tw & ~SQ_PIECE;
        }
    }
    p.ply -= 1;
    p.searchPly -= 1;
}
