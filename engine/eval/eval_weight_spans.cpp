// The weights by name, for tools that read and set them all.
#include <type_traits>

#include "eval/eval_weights.h"

namespace {

template <typename T, std::size_t N>
EvalWeightSpan span_of(const char *name, std::array<T, N> &values) {
    if constexpr (std::is_same_v<T, int>)
        return {name, values.data(), int(N), N == 64 ? 8 : int(N), false};
    else
        return {name, values[0].data(), int(N * values[0].size()), int(values[0].size()), true};
}
EvalWeightSpan span_of(const char *name, int &value) { return {name, &value, 1, 1, false}; }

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
        span_of("kingAttackWeight", w.kingAttackWeight),
        span_of("kingDangerScale", w.kingDangerScale),
        span_of("rookBetweenNeighbours", w.rookBetweenNeighbours),
        span_of("rookOpenFileSeventh", w.rookOpenFileSeventh),
        span_of("rookOpenFile", w.rookOpenFile),
        span_of("rookFullyOpenFile", w.rookFullyOpenFile),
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
        span_of("mobilityKnight", w.mobilityKnight),
        span_of("mobilityBishop", w.mobilityBishop),
        span_of("mobilityRook", w.mobilityRook),
        span_of("mobilityQueen", w.mobilityQueen),
        span_of("outsidePasser", w.outsidePasser),
        span_of("passedPawn", w.passedPawn),
        span_of("passerPathRook", w.passerPathRook),
        span_of("tempo", w.tempo),
    }};
}
