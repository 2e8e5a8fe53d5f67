// The retrograde solver's chess: a position of at most five men, its legal
// moves forward and the moves that lead into it (un-moves), with the
// attack tests both need. Captures and promotions appear only forward: a
// solve walks backwards through the moves that stay inside its material.
#pragma once

#include <cstdint>

namespace morvexil::builder::moves {

inline constexpr int kKing = 0, kPawn = 1, kKnight = 2, kBishop = 3, kRook = 4, kQueen = 5;
inline constexpr int kMostMen = 6;  // a five-man position plus a promoted man in passing
inline constexpr int kMostMoves = 256;
inline constexpr int kNoMan = -1;

constexpr int typeOf(int code) { return code % 6; }
constexpr int colourOf(int code) { return code >= 6 ? 1 : 0; }
constexpr int rankOf(int s) { return s >> 3; }
constexpr int fileOf(int s) { return s & 7; }
constexpr uint64_t bit(int s) { return uint64_t(1) << s; }

struct Board {
    int n = 0;
    int code[kMostMen] = {};
    int square[kMostMen] = {};
    int blackToMove = 0;

    uint64_t occupied() const;
    uint64_t occupiedBy(int colour) const;
    int manOn(int s) const;
    int kingSquare(int colour) const;
    // Removes man i, keeping the others in order.
    void remove(int i);
};

bool isAttacked(const Board &b, int target, int byColour);
bool inCheck(const Board &b, int colour);
// The side that just moved is in check: no position.
inline bool sideNotToMoveInCheck(const Board &b) { return inCheck(b, 1 - b.blackToMove); }

struct Move {
    int man;  // index of the moving man
    int to;
    int promotion;  // piece code, or -1
    int captured;   // index of the man taken, or kNoMan
    bool doubleStep;
};

// Legal moves of the side to move, each with the position it leads to
// (captured men removed; a promoted pawn takes its new code in place).
// En-passant captures are not generated: a position here has no en-passant
// square.
int legalMoves(const Board &b, Move *moves, Board *after);

// Un-moves of the side not to move in `b` that stay inside the material:
// a man (never a pawn's promotion, never a capture) goes back to an empty
// square it came from. Each gives the position before it, with that side
// to move; positions where the other king would stand in check are left to
// the caller (they have no value). `doubleStep` marks a pawn's two-square
// step.
struct UnMove {
    int man;
    int from;
    bool doubleStep;
};
int unMoves(const Board &b, UnMove *out);

}  // namespace morvexil::builder::moves
