// The operators of rule-model test programs. An opcode is the index of an
// entry of operatorTable; the numbering and meaning of every entry are part
// of the ZTV format, so entries are never reordered.
//
// Square arguments: square 64 means "no square" (an unused feature, or a
// step that found nothing). Operators treat it as an empty square off the
// board: set results are empty, membership, occupancy and comparison tests
// are false, steps keep it at 64, and integer measures of it are 0. A square
// argument above 64 (an integer or set given where a square belongs) is read
// as 64.
#ifndef MORVEXIL_RULES_OPERATORS_H
#define MORVEXIL_RULES_OPERATORS_H

#include "rules/probe_board.h"

#include <array>
#include <cstdint>

namespace morvexil {

// Value types of operator arguments and results.
inline constexpr int32_t kBooleanValue = 0;
inline constexpr int32_t kIntegerValue = 1;
inline constexpr int32_t kSquareValue = 2;
inline constexpr int32_t kSquareSetValue = 3;
inline constexpr int32_t kNoValue = 4;

// A stack cell: booleans, integers and squares in the low 32 bits, square
// sets in all 64.
using StackCell = uint64_t;

// Pops the operator's arguments below `top` (the last argument is top[-1]),
// pushes the result and returns the new top.
using EvaluateFunction = StackCell *(*)(StackCell *top, const ProbeBoard &board);
using AuxiliaryFunction = void (*)();

struct Operator {
    int32_t argumentCount;
    int32_t argumentTypes[3];
    char name[20];
    int32_t resultType;
    EvaluateFunction evaluate;
    AuxiliaryFunction auxiliary;  // does nothing; the same for every entry
};

inline constexpr int32_t kOperatorCount = 131;
extern const std::array<Operator, kOperatorCount> operatorTable;

// Opcodes referred to by name in code and tests.
enum Opcode : uint8_t {
    opSq0 = 0,
    opWtm = 12,
    opBtm = 13,
    opQDraw = 14,
    opOccupied = 15,
    opOccupiedW = 16,
    opOccupiedB = 17,
    opAttackedByW = 18,
    opAttackedByB = 19,
    opWouldBePassedW = 20,
    opWouldBePassedB = 21,
    opSetBB0 = 22,
    opBoolNot = 34,
    opBoolAnd = 35,
    opBoolOr = 36,
    opBoolXor = 37,
    opIntNegate = 38,
    opIntAbs = 39,
    opIntWtmInc = 40,
    opIntBtmInc = 41,
    opIntCondInc = 42,
    opIntCondDec = 43,
    opIntAdd = 44,
    opIntNorm2 = 45,
    opIntSub = 46,
    opIntGt0 = 47,
    opIntEq0 = 56,
    opSqAttByW = 65,
    opSqAttByB = 66,
    opSqOccByW = 67,
    opSqOccByB = 68,
    opSqOccupied = 69,
    opSqIncRank = 70,
    opSqDecRank = 71,
    opSqIncFile = 72,
    opSqDecFile = 73,
    opSqEdgeDist = 74,
    opSqCornerDist = 75,
    opSqRank = 76,
    opSqFile = 77,
    opSqKingDistDiff = 78,
    opSqWSee = 79,
    opSqBSee = 80,
    opSqMoveXDist = 81,
    opSqMoveYDist = 82,
    opSqMoveSumDist = 83,
    opSqSameRank = 84,
    opSqSameFile = 85,
    opSqDiffColor = 86,
    opSqSameDiagLDRU = 87,
    opSqSameDiagLURD = 88,
    opSqSameDiag = 89,
    opSqMaxDist = 90,
    opSqMinDist = 91,
    opSqRankDist = 92,
    opSqFileDist = 93,
    opSqKnightDist = 94,
    opSqKnightDist2 = 95,
    opSqPawnStopMarginLow = 96,
    opSqPawnStopMarginHgh = 97,
    opSqPawnPromDist = 98,
    opSqMean = 99,
    opSqPieceXRay = 100,
    opSqRookXRay = 101,
    opSqBishopXRay = 102,
    opSqXRay = 103,
    opSqRelDist = 104,
    opSqRookAtt = 105,
    opSqBishopAtt = 106,
    opSqKnightAtt = 107,
    opSqKingAtt = 108,
    opSqQueenAtt = 109,
    opSqWPawnAtt = 110,
    opSqBPawnAtt = 111,
    opSqWAttackers = 112,
    opSqBAttackers = 113,
    opSetNonEmpty = 114,
    opSetSingleLine = 115,
    opSetSingleFile = 116,
    opSetSingleRank = 117,
    opSetSingleDiag = 118,
    opSetMoreThanOne = 119,
    opSetIsMember = 120,
    opSetAddMember = 121,
    opSetDelMember = 122,
    opSetSize = 123,
    opSetFirstSq = 124,
    opSetSecondSq = 125,
    opSetNegate = 126,
    opSetAnd = 127,
    opSetOr = 128,
    opSetXor = 129,
    opSetAndNot = 130,
};

// Operator algorithms with more than a line of work, for direct use.
// Squares are 0..64 as described above.
int32_t knightDistanceAround(const ProbeBoard &board, int32_t colour, int32_t a, int32_t b);
int32_t pawnPromotionDistance(const ProbeBoard &board, int32_t square);
int32_t exchangeOnSquare(const ProbeBoard &board, int32_t firstColour, int32_t square);
int32_t pawnStopMargin(const ProbeBoard &board, bool high, int32_t pawn, int32_t defender);
uint64_t attackersOf(const ProbeBoard &board, int32_t colour, int32_t square);

}  // namespace morvexil

#endif  // MORVEXIL_RULES_OPERATORS_H
