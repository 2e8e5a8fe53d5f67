#pragma once
// The weights of the evaluation's terms: every number the terms add up,
// gathered in one record so that a tuner can fit them to data and the
// fitted values live in one place (eval_weights.cpp). The rules that decide
// which weight applies stay with their terms. Square tables are indexed by
// square (a1 = 0) in White's orientation and written rank 1 first.
#include <array>
#include <cstdint>

struct EvalWeights {
    // Pawn structure (kept in the pawn hash; the sum is halved there).
    std::array<int, 7> doubled;       // by pawns on the file
    std::array<int, 9> isolated;      // by isolated pawns of the side
    std::array<int, 9> isolatedOpen;  // by those of them on a file without enemy pawns
    std::array<int, 4> backward;      // by how far the enemy's control outweighs own
    // Too few mobile pawns in a crowded structure: [mobile pawns][pawns on the board - 8].
    std::array<std::array<int, 8>, 4> immobile;
    int pawnChain;    // a pawn defending the square in front of it
    int passerLever;  // an advanced pawn whose capture would leave a passed pawn

    // King safety: exposure by the king's square, scaled by the enemy's
    // material (256 = a quarter of the units times the exposure).
    std::array<int, 64> kingShelterBase;
    int kingExposureScale;
    int kingShutsInRook;  // the king stands between its rook and the corner
    // Pressure on the squares around the king: one attacker, two or more,
    // and a square no defender covers.
    int kingZoneSingle, kingZoneMultiple, kingZoneUndefended;
    // Attack on the king: each knight, bishop, rook and queen attack on a
    // square around the king adds its weight; two or more attacking pieces
    // cost the square of the sum, scaled (/1024) with and without an enemy
    // queen on the board.
    std::array<int, 4> kingAttackWeight;
    std::array<int, 2> kingDangerScale;  // without, with the enemy queen

    // Pieces.
    int rookBetweenNeighbours;  // both side squares taken or the edge
    int rookOpenFileSeventh;    // open file, the seventh rank on it controlled
    int rookOpenFile;
    int rookFullyOpenFile;  // ... and no enemy pawn on the file either
    int rookConnected;
    int rookSeventhKing;                // on the seventh with the enemy king on the eighth
    int rookSeventhDoubled;             // ... and a second rook beside it
    int rookSeventhPawns;               // ... and pawns on the seventh
    int rookAdvancedSupported;          // sixth rank or beyond, defended by a pawn
    std::array<int, 64> knightOutpost;  // against a king on the queen side
    std::array<int, 16> bishopPair;     // by the opponent's piece units / 2
    int bishopOwnPawnColour;            // per three own pawns on the bishop's colour
    int trappedBishop;
    int hangingPiece, overloadedDefender, hangingAndOverloaded;

    // Mobility: by the number of safe squares a piece reaches.
    std::array<int, 9> mobilityKnight;
    std::array<int, 14> mobilityBishop;
    std::array<int, 15> mobilityRook;
    std::array<int, 28> mobilityQueen;

    // Passed pawns.
    std::array<std::array<int, 11>, 6> outsidePasser;  // [code][opponent's units / 2]
    // [support index 0..39][ranks to promotion 0..7].
    std::array<std::array<int, 8>, 40> passedPawn;
    int passerPathRook;  // a rook beside the square in front of an advanced passer

    int tempo;  // the side to move's share of the initiative
};

extern EvalWeights evalWeights;

// One named run of weights, for tools that read and set them all.
struct EvalWeightSpan {
    const char *name;
    int *values;
    int count;
    int rowLength;  // how the source lays the values out: 8 for square tables
    bool nested;    // rows are arrays of their own
};
inline constexpr int kEvalWeightSpans = 39;
std::array<EvalWeightSpan, kEvalWeightSpans> eval_weight_spans(EvalWeights &weights);
