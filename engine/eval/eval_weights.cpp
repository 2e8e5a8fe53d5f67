// The fitted weights of the evaluation (see eval_weights.h).
#include "eval/eval_weights.h"

#include <type_traits>

// The tables keep their board layout.
// clang-format off
EvalWeights evalWeights = {
    .doubled = {0, 0, 4, 8, 17, 22, 25},
    .isolated = {0, 12, 24, 56, 66, 80, 90, 100, 110},
    .isolatedOpen = {0, 5, 10, 15, 20, 25, 30, 35, 40},
    .backward = {0, 10, 12, 20},
    .immobile = {{
        {8, 16, 22, 28, 32, 36, 38, 40},
        {6, 12, 16, 20, 22, 24, 25, 26},
        {4, 8, 10, 12, 13, 14, 14, 15},
        {2, 4, 5, 6, 6, 7, 7, 7},
    }},
    .pawnChain = 2,
    .passerLever = 20,

    .kingShelterBase = {
          3,   0,   1,   5,   3,   2,   0,   2,
          5,   4,   5,   7,   7,   5,   4,   5,
          8,   8,   8,   9,   9,   8,   8,   8,
         10,  10,  10,  10,  10,  10,  10,  10,
         11,  11,  11,  11,  11,  11,  11,  11,
         12,  12,  12,  12,  12,  12,  12,  12,
         13,  13,  13,  13,  13,  13,  13,  13,
         14,  14,  14,  14,  14,  14,  14,  14,
    },
    .kingExposureScale = 64,
    .kingShutsInRook = 10,
    .kingZoneSingle = 3,
    .kingZoneMultiple = 6,
    .kingZoneUndefended = 3,

    .rookBetweenNeighbours = -7,
    .rookOpenFileSeventh = 9,
    .rookOpenFile = 4,
    .rookConnected = 5,
    .rookSeventhKing = 10,
    .rookSeventhDoubled = 10,
    .rookSeventhPawns = 10,
    .rookAdvancedSupported = 9,
    .knightOutpost = {
          0,   0,   0,   0,   0,   0,   0,   0,
          0,   0,   0,   0,   0,   0,   0,   0,
          0,   0,   0,   0,   0,   0,   0,   0,
          0,   0,   0,   0,   0,   0,   0,   0,
          3,   7,  14,  12,  10,   7,   0,   0,
          3,  11,  15,  15,  12,   8,   0,   0,
          0,   0,   9,   9,   7,   3,   0,   0,
          0,   0,   0,   0,   0,   0,   0,   0,
    },
    .bishopPair = {30, 20, 25, 22, 19, 16, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5},
    .bishopOwnPawnColour = -1,
    .trappedBishop = 160,
    .hangingPiece = 8,
    .overloadedDefender = 2,
    .hangingAndOverloaded = 4,

    .mobilitySquare = {4, 4, 2, 1},
    .mobilityPiece = {-16, -24, -14, -13},

    .outsidePasser = {{
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {42, 30, 26, 23, 20, 17, 14, 12, 10, 9, 8},
        {72, 38, 34, 30, 27, 24, 21, 18, 15, 12, 10},
        {130, 80, 72, 56, 46, 40, 36, 33, 25, 21, 19},
        {90, 50, 45, 40, 36, 32, 28, 24, 20, 16, 12},
        {160, 82, 74, 66, 60, 54, 48, 42, 36, 28, 22},
    }},
    .passedPawn = {{
        {0, 30, 23, 18, 14, 12, 10, 0},
        {0, 34, 25, 19, 14, 12, 10, 0},
        {0, 38, 27, 20, 15, 12, 10, 0},
        {0, 42, 29, 21, 16, 13, 10, 0},
        {0, 46, 31, 22, 17, 13, 11, 0},
        {0, 50, 33, 23, 17, 13, 11, 0},
        {0, 54, 35, 24, 18, 14, 11, 0},
        {0, 58, 37, 25, 19, 14, 11, 0},
        {0, 62, 39, 26, 19, 14, 12, 0},
        {0, 68, 41, 27, 20, 14, 12, 0},
        {0, 74, 44, 28, 21, 15, 12, 0},
        {0, 80, 47, 29, 22, 15, 13, 0},
        {0, 86, 50, 30, 23, 16, 13, 0},
        {0, 92, 53, 31, 23, 16, 13, 0},
        {0, 98, 56, 32, 24, 17, 14, 0},
        {0, 101, 59, 33, 25, 17, 14, 0},
        {0, 104, 61, 34, 26, 18, 15, 0},
        {0, 110, 64, 36, 27, 18, 15, 0},
        {0, 116, 68, 37, 28, 19, 16, 0},
        {0, 122, 72, 39, 29, 19, 16, 0},
        {0, 128, 76, 40, 30, 20, 17, 0},
        {0, 134, 80, 42, 31, 20, 17, 0},
        {0, 140, 84, 43, 32, 21, 18, 0},
        {0, 146, 88, 45, 33, 21, 18, 0},
        {0, 154, 94, 47, 34, 22, 19, 0},
        {0, 162, 100, 49, 36, 23, 20, 0},
        {0, 170, 106, 51, 37, 24, 21, 0},
        {0, 178, 112, 53, 38, 25, 22, 0},
        {0, 186, 118, 55, 40, 26, 23, 0},
        {0, 194, 124, 57, 41, 27, 24, 0},
        {0, 202, 130, 59, 42, 28, 25, 0},
        {0, 210, 136, 61, 43, 29, 26, 0},
        {0, 218, 142, 64, 45, 30, 27, 0},
        {0, 226, 148, 67, 47, 31, 28, 0},
        {0, 234, 154, 70, 49, 32, 29, 0},
        {0, 242, 160, 73, 51, 33, 30, 0},
        {0, 250, 166, 76, 53, 34, 31, 0},
        {0, 252, 172, 79, 55, 35, 32, 0},
        {0, 254, 178, 82, 57, 36, 33, 0},
        {0, 255, 184, 85, 59, 37, 34, 0},
    }},
    .passerPathRook = 4,
};
// clang-format on

namespace {

template <typename T, std::size_t N>
EvalWeightSpan span_of(const char *name, std::array<T, N> &values) {
    if constexpr (std::is_same_v<T, int>)
        return {name, values.data(), int(N)};
    else
        return {name, values[0].data(), int(N * values[0].size())};
}
EvalWeightSpan span_of(const char *name, int &value) { return {name, &value, 1}; }

}  // namespace

std::array<EvalWeightSpan, kEvalWeightSpans> eval_weight_spans(EvalWeights &w) {
    return {{
        span_of("doubled", w.doubled),
        span_of("isolated", w.isolated),
        span_of("isolatedOpen", w.isolatedOpen),
        span_of("backward", w.backward),
        span_of("immobile", w.immobile),
        span_of("pawnChain", w.pawnChain),
        span_of("passerLever", w.passerLever),
        span_of("kingShelterBase", w.kingShelterBase),
        span_of("kingExposureScale", w.kingExposureScale),
        span_of("kingShutsInRook", w.kingShutsInRook),
        span_of("kingZoneSingle", w.kingZoneSingle),
        span_of("kingZoneMultiple", w.kingZoneMultiple),
        span_of("kingZoneUndefended", w.kingZoneUndefended),
        span_of("rookBetweenNeighbours", w.rookBetweenNeighbours),
        span_of("rookOpenFileSeventh", w.rookOpenFileSeventh),
        span_of("rookOpenFile", w.rookOpenFile),
        span_of("rookConnected", w.rookConnected),
        span_of("rookSeventhKing", w.rookSeventhKing),
        span_of("rookSeventhDoubled", w.rookSeventhDoubled),
        span_of("rookSeventhPawns", w.rookSeventhPawns),
        span_of("rookAdvancedSupported", w.rookAdvancedSupported),
        span_of("knightOutpost", w.knightOutpost),
        span_of("bishopPair", w.bishopPair),
        span_of("bishopOwnPawnColour", w.bishopOwnPawnColour),
        span_of("trappedBishop", w.trappedBishop),
        span_of("hangingPiece", w.hangingPiece),
        span_of("overloadedDefender", w.overloadedDefender),
        span_of("hangingAndOverloaded", w.hangingAndOverloaded),
        span_of("mobilitySquare", w.mobilitySquare),
        span_of("mobilityPiece", w.mobilityPiece),
        span_of("outsidePasser", w.outsidePasser),
        span_of("passedPawn", w.passedPawn),
        span_of("passerPathRook", w.passerPathRook),
    }};
}
