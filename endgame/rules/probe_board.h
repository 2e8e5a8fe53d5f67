// The library's own small chess board. A probe fills the basic fields
// (men per piece code, en-passant square, side to move); deriveBoard adds
// the mailbox, occupancy and attack sets, the feature list the rule models
// read and an empty move list. Successor boards copy only the basic fields.
#ifndef MORVEXIL_RULES_PROBE_BOARD_H
#define MORVEXIL_RULES_PROBE_BOARD_H

#include <cstdint>

namespace morvexil {

// Piece codes, as in the exported probe lists: 0..5 white K P N B R Q,
// 6..11 the black men in the same order, 12 for "none".
inline constexpr int32_t kWhiteKing = 0, kWhitePawn = 1, kWhiteKnight = 2, kWhiteBishop = 3,
                         kWhiteRook = 4, kWhiteQueen = 5;
inline constexpr int32_t kBlackKing = 6, kBlackPawn = 7, kBlackKnight = 8, kBlackBishop = 9,
                         kBlackRook = 10, kBlackQueen = 11;
inline constexpr int32_t kNoPiece = 12;
inline constexpr int32_t kPieceCodes = 12;

// A list holds at most four men of one code: six men in all, two of them kings.
inline constexpr int32_t kMaxMenPerCode = 4;
inline constexpr int32_t kMaxFeatures = 12;
inline constexpr int32_t kMaxProbeMoves = 512;

// Square 64 stands for "no square" (no en-passant square, unused feature).
inline constexpr int32_t kNoSquare = 64;

// Move word: to-square bits 0..5, from-square bits 6..11, promotion piece
// code bits 12..15 (0 reads as the mover's queen), selection flags of the
// probe search bits 16..25.
constexpr uint32_t moveTo(uint32_t move) { return move & 63; }
constexpr uint32_t moveFrom(uint32_t move) { return (move >> 6) & 63; }
constexpr uint32_t movePromotion(uint32_t move) { return (move >> 12) & 15; }
constexpr uint32_t moveFlags(uint32_t move) { return (move >> 16) & 1023; }
constexpr uint32_t makeMoveWord(uint32_t from, uint32_t to, uint32_t promotion = 0) {
    return to | (from << 6) | (promotion << 12);
}

struct ProbeBoard {
    // Basic fields: all a probe or a successor position carries.
    int32_t counts[kPieceCodes];                   // men per piece code
    int32_t squares[kPieceCodes][kMaxMenPerCode];  // first counts[code] entries used
    int32_t epSquare;                              // en-passant target or 64
    int32_t blackToMove;                           // 0 White, 1 Black to move
    int32_t equalMaterial;                         // set by canonicalisation
    uint32_t moveUnderConsideration;               // 0 when none (always 0 at a root)

    // Derived fields, filled by deriveBoard.
    int32_t mailbox[64];                   // piece code per square, 12 empty
    int32_t featureSquares[kMaxFeatures];  // 64 from featureCount on
    int32_t featureCount;
    uint64_t featureSets[kMaxFeatures];  // empty from featureCount on
    uint64_t attackedByWhite;
    uint64_t attackedByBlack;
    uint64_t occupiedWhite;
    uint64_t occupiedBlack;
    uint32_t moves[kMaxProbeMoves];
    int32_t moveCount;
};

// Piece-code helpers.
constexpr bool isWhiteCode(int32_t code) { return code >= 0 && code < 6; }
constexpr int32_t colourOf(int32_t code) { return code >= 6 ? 1 : 0; }
constexpr bool isPawnCode(int32_t code) { return code == kWhitePawn || code == kBlackPawn; }
constexpr bool isSlidingCode(int32_t code) {
    return (code >= 3 && code <= 5) || (code >= 9 && code <= 11);
}
// Type 0 king, 1 pawn, 2 knight, 3 bishop, 4 rook, 5 queen.
constexpr int32_t typeOf(int32_t code) { return code >= 6 ? code - 6 : code; }

// Clears every basic field: no men, no en-passant square, White to move.
void clearProbeBoard(ProbeBoard &board);

// Appends a man to its code's list; false when the code is not 0..11, the
// square not 0..63 or the list already full.
bool addMan(ProbeBoard &board, int32_t code, int32_t square);

// Copies the basic fields only (what a successor position needs).
void copyBasicFields(const ProbeBoard &source, ProbeBoard &destination);

// Number of men of all codes, kings included.
int32_t menCount(const ProbeBoard &board);

// Fills the derived fields from the basic ones.
void deriveBoard(ProbeBoard &board);

// Squares attacked by a man of `code` on `square` with the board's current
// occupancy; sliding men stop at, and include, the first occupied square.
uint64_t attackSet(const ProbeBoard &board, int32_t code, int32_t square);

// Check tests on a derived board.
int32_t sideToMoveInCheck(const ProbeBoard &board);
int32_t sideNotToMoveInCheck(const ProbeBoard &board);

// Full legality test for argument checking: the side not to move in check,
// two men on one square, or an en-passant square that does not fit.
int32_t boardIsIllegal(const ProbeBoard &board);

}  // namespace morvexil

#endif  // MORVEXIL_RULES_PROBE_BOARD_H
