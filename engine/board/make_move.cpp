/*
 * Plays and takes back moves on the global position. make_move changes the board and piece lists
 * in place, but writes hashes, material, counters and the attack map into the next ply record,
 * deriving them from the previous one. unmake_move therefore only has to restore the board and
 * piece lists and step back one ply. The attack map is updated incrementally: most words are
 * copied, and only pieces affected by the move are redone, extended or cut short.
 */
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

[[gnu::cold, gnu::noinline]] void report_corrupt_piece(Move move, SquareWord fw, SquareWord tw,
                                                       uint32_t index) {
    const Position &p = position;
    uint32_t sq = p.pieceSquare[index];
    send_line("Invalid: move: f%d t%d m%d v%d ep%d capt%d prom%d  piece: pci%d sqd%d f%d\n",
              move_from(move), move_to(move), int(fw & SQ_KEY), int(tw & SQ_KEY),
              int(move & MOVE_EN_PASSANT), int(move & MOVE_CAPTURE), int(move & MOVE_PROMOTION),
              int(index), sq < 64 ? int(p.board[sq] & SQ_KEY) : 0, int(sq));
    print_path();
}

}  // namespace

// Does not test whether the mover's own king is left attacked; list_legal_moves checks that
// afterwards and unmakes the move. The move must fit the position, since the flags in the move
// word are followed without checking them against the board.
void make_move(Move move) {
    Position &p = position;
    const PlyRecord &P = p.plyStack[p.ply];
    p.ply += 1;
    p.searchPly += 1;
    PlyRecord &N = p.plyStack[p.ply];
    // N.moveListStart is where the parent's move list ends, so the child's own list starts there
    // and is empty until a generator appends to it.
    p.plyStack[p.ply + 1].moveListStart = N.moveListStart;

    const Square from = move_from(move), to = move_to(move);
    const SquareWord fw = p.board[from], tw = p.board[to];
    const uint32_t i = index_of(fw);
    const PieceKey key = fw & SQ_KEY;

    N.epSquare = 0;
    // Square words carry castling-right bits that stay with the square, so a move from or onto a
    // king or rook home square drops the right, including when a rook is captured in its corner.
    N.castleRights = P.castleRights & tw & fw;
    N.sideToMove = P.sideToMove ^ 1;
    N.move = move;
    N.captured = tw;
    N.probeResult = carried_probe_result(P.probeResult, P.sideToMove);

    // Only the SQ_PIECE bits travel; edge and castling bits belong to the square and must stay
    // behind.
    p.board[to] = (tw & ~SQ_PIECE) | (fw & SQ_PIECE);
    p.board[from] = fw & ~SQ_PIECE;
    p.pieceSquare[i] = uint32_t(to);

    // The castling rights and the en-passant file are not folded into this hash here.
    HashKey hash = P.hashKey ^ pieceKeys[key][from] ^ pieceKeys[key][to] ^ SIDE_TO_MOVE_KEY;
    HashKey pawnKey = P.pawnKey;
    Material material = P.material + pieceSquareTable[key][to] - pieceSquareTable[key][from];
    const bool pawnMove = (fw & SQ_TYPE) == PAWN;
    // A pawn with index 19 uses slot 11: (19 >> 1) & 8 gives 8 and 19 & 7 gives 3.
    if (pawnMove)
        pawnKey ^= pieceKeys[pawn_slot(i)][from] ^ pieceKeys[pawn_slot(i)][to];

    // Pieces in recompute have their attacks wiped and rebuilt, those in removed are only wiped,
    // and those in shortened keep their bits and are trimmed at the end.
    uint32_t recompute = 1u << i;
    uint32_t removed = 0;
    uint32_t shortened = 0;  // sliders whose rays now end on `to`
    const uint32_t sliders = p.orthoSliders | p.diagSliders;

    // Works from the saved tw because board[to] already holds the mover. The slider masks keep a
    // captured slider's bit, which does no harm here: removed wipes its attacks, and the masks are
    // only used combined with the attack map.
    auto capture_on_to = [&]() {
        const uint32_t c = index_of(tw);
        const PieceKey ckey = tw & SQ_KEY;
        hash ^= pieceKeys[ckey][to];
        if ((tw & SQ_TYPE) == PAWN)
            pawnKey ^= pieceKeys[pawn_slot(c)][to];
        material -= pieceSquareTable[ckey][to];
        p.pieceSquare[c] = NO_SQUARE;
        p.pieceSet[ckey] &= ~(1u << c);
        removed = 1u << c;
    };

    if (!(move & (MOVE_CASTLE | MOVE_EN_PASSANT | MOVE_PROMOTION))) {
        if (move & MOVE_CAPTURE) {
            capture_on_to();
            N.fiftyCounter = 0;
        } else {
            if (pawnMove) {
                N.fiftyCounter = 0;
                // Only a double push gives 16: e2 to e4 is 12 ^ 28 = 16, and the skipped square is
                // (12 + 28) / 2 = 20, e3.
                if ((from ^ to) == 16)
                    N.epSquare = uint32_t(from + to) / 2;
            } else {
                N.fiftyCounter = P.fiftyCounter + 1;
            }
            // Needed only for quiet moves: on a capture the target was already occupied, so rays
            // ended there before.
            shortened = P.attacks[to] & sliders & ~recompute;
        }
    } else if (move & MOVE_CASTLE) {
        // Rebuilding king and rook is enough. File and diagonal rays end on the back rank anyway,
        // and a slider along the rank that saw the king is extended below until it meets the rook.
        const RookJump rook = castle_rook(to);
        const SquareWord rw = p.board[rook.from];
        const uint32_t ri = index_of(rw);
        const PieceKey rkey = rw & SQ_KEY;
        p.board[rook.to] = (p.board[rook.to] & ~SQ_PIECE) | (rw & SQ_PIECE);
        p.board[rook.from] = rw & ~SQ_PIECE;
        p.pieceSquare[ri] = uint32_t(rook.to);
        hash ^= pieceKeys[rkey][rook.from] ^ pieceKeys[rkey][rook.to];
        material += pieceSquareTable[rkey][rook.to] - pieceSquareTable[rkey][rook.from];
        recompute |= 1u << ri;
        N.fiftyCounter = P.fiftyCounter + 1;
    } else if (move & MOVE_EN_PASSANT) {
        // Flipping bit 8 gives the square behind the target for either colour: 43 (d6) gives 35
        // (d5), and 19 (d3) gives 27 (d4).
        const Square victim = to ^ 8;
        const SquareWord cw = p.board[victim];
        const uint32_t c = index_of(cw);
        const PieceKey ckey = cw & SQ_KEY;
        p.board[victim] = cw & ~SQ_PIECE;
        hash ^= pieceKeys[ckey][victim];
        material -= pieceSquareTable[ckey][victim];
        pawnKey ^= pieceKeys[pawn_slot(c)][victim];
        p.pieceSquare[c] = NO_SQUARE;
        p.pieceSet[ckey] &= ~(1u << c);
        // Two squares empty and one fills, so whatever attacked the victim's square or the target
        // is rebuilt whole instead of being patched.
        recompute = (recompute | P.attacks[victim] | P.attacks[to]) & ~(1u << c);
        removed = 1u << c;
        N.fiftyCounter = 0;
        // Replaces the empty target's word, because unmake_move restores the pawn from here.
        N.captured = cw;
    } else {
        const PieceType promoted = move_promotion(move);
        const PieceKey newKey = promoted | (fw & 8);
        const uint32_t bit = 1u << i;
        p.pieceSet[key] &= ~bit;
        p.pieceSet[newKey] |= bit;
        // Types 6 and 7 (bishop, queen) move diagonally, 5 and 7 (rook, queen) orthogonally, so
        // these bit tests put a queen in both masks.
        if ((promoted & 6) == 6)
            p.diagSliders |= bit;
        if ((promoted & 5) == 5)
            p.orthoSliders |= bit;
        // The common code above has already moved the pawn to the target, so this swaps it there
        // for the new piece.
        hash ^= pieceKeys[newKey][to] ^ pieceKeys[key][to];
        pawnKey ^= pieceKeys[pawn_slot(i)][to];
        material += pieceSquareTable[newKey][to] - pieceSquareTable[key][to];
        recompute |= P.attacks[to] & sliders;
        p.board[to] = (p.board[to] & ~SQ_KEY) | newKey;
        if (move & MOVE_CAPTURE)
            capture_on_to();
        N.fiftyCounter = 0;
    }

    N.hashKey = hash;
    N.pawnKey = pawnKey;
    N.material = material;

    const uint32_t keep = ~(recompute | removed);
    copy_attacks_without(N.attacks.data(), P.attacks.data(), keep);

    uint32_t *attacks = N.attacks.data();
    const SquareWord *board = p.board.data();
    for (uint32_t set = recompute; set; set &= set - 1) {
        const uint32_t r = uint32_t(std::countr_zero(set));
        const uint32_t sq = p.pieceSquare[r];
        if (sq >= 64 || !attack_rules::add(attacks, board, board[sq] & SQ_KEY, Square(sq), 1u << r))
            report_corrupt_piece(move, fw, tw, r);
    }

    // Sliders that looked at the vacated square now see through it.
    const SquareWord fromEdges = board[from] & SQ_EDGE;
    // Rebuilt pieces are left out through keep, as their rays already come from the new board.
    for (uint32_t set = P.attacks[from] & sliders & keep; set; set &= set - 1) {
        const uint32_t s = uint32_t(std::countr_zero(set));
        const int d = lineStepBeyond[p.pieceSquare[s]][from];
        if (!d)
            continue;
        const uint32_t bit = 1u << s;
        Square sq = from;
        // Edge bits shared with the vacated square are ignored, since a ray running along that
        // edge carries them on each square. With a rook on a1 and e1 vacated, f1 has the rank-edge
        // bit but must not stop the ray.
        do {
            sq += d;
            attacks[sq] |= bit;
        } while (!(board[sq] & (SQ_OCCUPIED | (SQ_EDGE & ~fromEdges))));
    }

    // Sliders that looked through the now occupied target square stop there:
    // the rest of that ray, a contiguous run of squares beyond `to`, is cleared.
    for (uint32_t set = shortened; set; set &= set - 1) {
        // Must follow the extension loop, because one slider can need both. When a queen goes from
        // d1 to f1 facing a rook on h1, the rook is first extended over c1, b1 and a1, then
        // cleared from e1 to a1. The other order would leave the extended bits behind.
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

    // Indices 0 and 16 are the kings, and this looks only at the king of the side now to move.
    N.checkers = N.sideToMove == BLACK ? attacks[p.pieceSquare[16]] & WHITE_HALF
                                       : attacks[p.pieceSquare[0]] & BLACK_HALF;
}

// Takes back the latest make_move, reading the move and captured piece from the current record, so
// it must run before ply is lowered.
void unmake_move() {
    Position &p = position;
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
            // The promoted piece was just copied back to the from square, so only its type is
            // reset; index and colour stay.
            p.board[from] = (p.board[from] & ~SQ_TYPE) | PAWN;
            p.pieceSet[promotedKey] &= ~bit;
            p.pieceSet[pawnKey] |= bit;
            const PieceType t = promotedKey & 7;
            if ((t & 6) == 6)
                p.diagSliders &= ~bit;
            if ((t & 5) == 5)
                p.orthoSliders &= ~bit;
        }
        // No slider bit needs restoring for the captured piece, since make_move never cleared it.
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
