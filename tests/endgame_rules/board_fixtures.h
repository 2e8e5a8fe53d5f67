// Small helpers for the rule-model tests: boards from FEN text, square
// names, and an independent brute-force move generator used as an oracle.
#pragma once

#include "rules/probe_board.h"
#include "rules/probe_moves.h"
#include "test_random.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace fixtures {

using namespace morvexil;

// Squares count from a1 = 0 along each rank to h8 = 63, so "c4" gives 3 * 8 + 2 = 26. Only the
// first two characters are read, which lets boardFromFen pass a pointer into the middle of a FEN.
// Nothing is range-checked, so the name must be a real square.
inline int32_t sq(const char *name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

inline uint64_t bits(std::initializer_list<const char *> names) {
    uint64_t set = 0;
    for (const char *n : names)
        set |= uint64_t{1} << sq(n);
    return set;
}

// Numbers off the board, including 64 for no square, print as "--", so a bad move still gives
// readable text in a failure message.
inline std::string squareName(int32_t s) {
    if (s < 0 || s > 63)
        return "--";
    return std::string{char('a' + (s & 7)), char('1' + (s >> 3))};
}

// The suffix is "q" for whatever promotion the word carries, so two promotions that differ only in
// the piece would print alike.
inline std::string moveName(uint32_t m) {
    std::string text = squareName(int32_t(moveFrom(m))) + squareName(int32_t(moveTo(m)));
    if (movePromotion(m))
        text += "q";
    return text;
}

// Board from FEN (placement, side, castling ignored, en passant); each
// code's list holds its men in ascending square order, as on a canonical
// board. Derived unless asked otherwise.
inline ProbeBoard boardFromFen(const std::string &fen, bool derive = true) {
    // The index of a letter is its piece code: K 0, P 1, N 2, B 3, R 4, Q 5, and the same order
    // plus 6 for Black. The order must stay in step with the library's codes and with the string
    // in fenOf.
    static const std::string letters = "KPNBRQkpnbrq";
    ProbeBoard b;
    clearProbeBoard(b);
    int32_t placed[64];
    std::fill(placed, placed + 64, kNoPiece);
    size_t i = 0;
    int32_t rank = 7, file = 0;
    for (; i < fen.size() && fen[i] != ' '; ++i) {
        char c = fen[i];
        if (c == '/') {
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8')
            file += c - '0';
        else {
            placed[rank * 8 + file] = int32_t(letters.find(c));
            ++file;
        }
    }
    // FEN runs from rank 8 down, so adding men while parsing would list the higher ranks first.
    // Collecting them in placed and walking up from a1 gives the ascending order.
    for (int32_t s = 0; s < 64; ++s)
        if (placed[s] != kNoPiece)
            addMan(b, placed[s], s);
    // Steps over the space after the placement to the side letter. Text that ends before it leaves
    // White to move.
    ++i;
    b.blackToMove = i < fen.size() && fen[i] == 'b';
    // The inner find stops at the space after the side letter, the outer one at the space after
    // the castling field, so ep + 1 is the first character of the en-passant field. Both fields
    // must be present for this to land correctly.
    size_t ep = fen.find(' ', fen.find(' ', i) + 1);
    if (ep != std::string::npos && ep + 2 < fen.size() + 1 && fen[ep + 1] != '-')
        b.epSquare = sq(fen.c_str() + ep + 1);
    if (derive)
        deriveBoard(b);
    return b;
}

// FEN text of a derived board (placement, side, no castling, en passant).
inline std::string fenOf(const ProbeBoard &b) {
    std::string text;
    for (int32_t rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int32_t file = 0; file < 8; ++file) {
            int32_t code = b.mailbox[rank * 8 + file];
            if (code == kNoPiece) {
                ++empty;
                continue;
            }
            // A run of empty squares is written out only when a man or the end of the rank closes
            // it, and is then reset so that it isn't counted twice.
            if (empty)
                text += char('0' + empty);
            empty = 0;
            text += "KPNBRQkpnbrq"[code];
        }
        if (empty)
            text += char('0' + empty);
        if (rank)
            text += '/';
    }
    text += b.blackToMove ? " b - " : " w - ";
    text += b.epSquare == kNoSquare ? "-" : squareName(b.epSquare);
    return text;
}

// The board is taken by value, so the caller's move list stays as it was. Both generators append
// to the same list, captures first, which is why the count is cleared once before them and not in
// between.
inline std::vector<uint32_t> allMoves(ProbeBoard b) {
    b.moveCount = 0;
    generateCaptures(b);
    generateQuietMoves(b);
    return std::vector<uint32_t>(b.moves, b.moves + b.moveCount);
}

// Keeps order and duplicates, which the set returned by referenceMoves cannot show.
inline std::vector<std::string> moveNames(const std::vector<uint32_t> &moves) {
    std::vector<std::string> names;
    for (uint32_t m : moves)
        names.push_back(moveName(m));
    return names;
}

// --- reference move generator: plain mailbox rules, legality by trying ----

struct Mailbox {
    int32_t man[64];
    int32_t ep;
    // 1 when Black is to move, 0 for White; it doubles as the colour index compared with colourOf.
    int32_t black;
};

// Takes over only the mailbox, the en-passant square and the side to move. The oracle therefore
// can't inherit a mistake from the board's piece lists or derived sets.
inline Mailbox mailboxOf(const ProbeBoard &b) {
    Mailbox m;
    std::copy(b.mailbox, b.mailbox + 64, m.man);
    m.ep = b.epSquare;
    m.black = b.blackToMove;
    return m;
}

// Tries each man of the given colour against the target by file and rank difference. What stands
// on the target is ignored, so a square held by the attacker's own man also counts as attacked.
inline bool attackedBy(const Mailbox &m, int32_t target, int32_t colour) {
    int32_t tf = target & 7, tr = target >> 3;
    for (int32_t s = 0; s < 64; ++s) {
        int32_t c = m.man[s];
        if (c == kNoPiece || colourOf(c) != colour)
            continue;
        int32_t f = s & 7, r = s >> 3, df = tf - f, dr = tr - r;
        int32_t type = typeOf(c);
        if (type == 0 && std::max(std::abs(df), std::abs(dr)) == 1)
            return true;
        if (type == 1 && std::abs(df) == 1 && dr == (colour ? -1 : 1))
            return true;
        // A product of 2 is possible only for steps of 1 and 2, the knight's jump.
        if (type == 2 && std::abs(df) * std::abs(dr) == 2)
            return true;
        bool diag = std::abs(df) == std::abs(dr) && df != 0;
        bool line = (df == 0) != (dr == 0);
        if ((type == 3 && diag) || (type == 4 && line) || (type == 5 && (diag || line))) {
            int32_t sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
            bool clear = true;
            // Walks from the man towards the target and looks only at the squares between. The
            // loop ends because diag or line has already shown that the unit step hits the target
            // exactly.
            for (int32_t x = f + sf, y = r + sr; x != tf || y != tr; x += sf, y += sr)
                if (m.man[y * 8 + x] != kNoPiece) {
                    clear = false;
                    break;
                }
            if (clear)
                return true;
        }
    }
    return false;
}

inline int32_t kingOf(const Mailbox &m, int32_t colour) {
    for (int32_t s = 0; s < 64; ++s)
        if (m.man[s] == (colour ? kBlackKing : kWhiteKing))
            return s;
    return -1;
}

// Legal moves as from*64+to (promotions to the queen only), as a set.
inline std::set<uint32_t> referenceMoves(const ProbeBoard &b) {
    Mailbox m = mailboxOf(b);
    int32_t us = m.black;
    std::set<uint32_t> moves;
    // Plays the move on a copy and keeps it only if the mover's own king is not attacked
    // afterwards. Pins, check evasions and en-passant discoveries thus need no rules of their own.
    auto tryMove = [&](int32_t from, int32_t to, bool enPassant) {
        Mailbox n = m;
        int32_t c = n.man[from];
        n.man[to] = c;
        n.man[from] = kNoPiece;
        // The captured pawn stands on the mover's rank and the target's file. For e5xd6, from 36
        // and to 43, that is 32 | 3 = 35, d5.
        if (enPassant)
            n.man[(from & 56) | (to & 7)] = kNoPiece;
        // The king is looked up after the move, since it may be the man that moved.
        int32_t k = kingOf(n, us);
        if (!attackedBy(n, k, 1 - us))
            moves.insert(uint32_t(from * 64 + to));
    };
    for (int32_t s = 0; s < 64; ++s) {
        int32_t c = m.man[s];
        if (c == kNoPiece || colourOf(c) != us)
            continue;
        int32_t type = typeOf(c), f = s & 7, r = s >> 3;
        auto target = [&](int32_t x, int32_t y) -> int32_t {
            if (x < 0 || x > 7 || y < 0 || y > 7)
                return -1;
            int32_t t = y * 8 + x;
            if (m.man[t] != kNoPiece && colourOf(m.man[t]) == us)
                return -1;
            return t;
        };
        if (type == 1) {
            int32_t dir = us ? -1 : 1;
            int32_t one = (r + dir) * 8 + f;
            if (one >= 0 && one < 64 && m.man[one] == kNoPiece) {
                tryMove(s, one, false);
                int32_t two = one + 8 * dir;
                // The rank test must come first: it ensures that two lies on the board before the
                // mailbox is read there.
                if (r == (us ? 6 : 1) && m.man[two] == kNoPiece)
                    tryMove(s, two, false);
            }
            for (int32_t df : {-1, 1}) {
                int32_t t = target(f + df, r + dir);
                if (t < 0)
                    continue;
                // target has already refused own men, so an occupied square here holds an enemy.
                // An empty one is a capture only if it is the en-passant square.
                if (m.man[t] != kNoPiece)
                    tryMove(s, t, false);
                else if (t == m.ep)
                    tryMove(s, t, true);
            }
            continue;
        }
        // Straight steps fill entries 0 to 3 and diagonal ones 4 to 7. The sliding loop below
        // relies on this split: rooks use the first half, bishops the second, queens both.
        static const int32_t king[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                           {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
        static const int32_t knight[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                             {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
        if (type == 0 || type == 2) {
            for (auto &d : (type == 0 ? king : knight)) {
                int32_t t = target(f + d[0], r + d[1]);
                if (t >= 0)
                    tryMove(s, t, false);
            }
            continue;
        }
        for (int32_t i = (type == 4   ? 0
                          : type == 3 ? 4
                                      : 0);
             i < (type == 3   ? 8
                  : type == 4 ? 4
                              : 8);
             ++i) {
            for (int32_t x = f + king[i][0], y = r + king[i][1]; x >= 0 && x < 8 && y >= 0 && y < 8;
                 x += king[i][0], y += king[i][1]) {
                int32_t t = y * 8 + x;
                if (m.man[t] != kNoPiece && colourOf(m.man[t]) == us)
                    break;
                // An enemy man's square is still a target, but the ray ends there.
                tryMove(s, t, false);
                if (m.man[t] != kNoPiece)
                    break;
            }
        }
    }
    return moves;
}

// A random board of the given men (codes), kings first; pawns off the
// first and last ranks; the side not to move never in check.
inline ProbeBoard randomBoard(Rng &rng, const std::vector<int32_t> &codes) {
    // Draws whole boards until one passes, starting afresh after each clash so that no half-placed
    // men remain. The codes must include both kings and allow a legal placement, or the loop
    // cannot end.
    for (;;) {
        ProbeBoard b;
        clearProbeBoard(b);
        uint64_t used = 0;
        bool ok = true;
        int32_t placed[64];
        std::fill(placed, placed + 64, kNoPiece);
        for (int32_t code : codes) {
            int32_t s = rng.below(64);
            if ((used >> s) & 1) {
                ok = false;
                break;
            }
            if (isPawnCode(code) && (s < 8 || s > 55)) {
                ok = false;
                break;
            }
            used |= uint64_t{1} << s;
            placed[s] = code;
        }
        if (!ok)
            continue;
        for (int32_t s = 0; s < 64; ++s)
            if (placed[s] != kNoPiece)
                addMan(b, placed[s], s);
        b.blackToMove = rng.below(2);
        deriveBoard(b);
        Mailbox m = mailboxOf(b);
        int32_t wk = kingOf(m, 0), bk = kingOf(m, 1);
        // Kings less than two steps apart would stand next to each other, which is no legal
        // position.
        if (std::max(std::abs((wk & 7) - (bk & 7)), std::abs((wk >> 3) - (bk >> 3))) < 2)
            continue;
        // Needs the derived board, so deriveBoard has to run before this check.
        if (sideNotToMoveInCheck(b))
            continue;
        return b;
    }
}

}  // namespace fixtures
