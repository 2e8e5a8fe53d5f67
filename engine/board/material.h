#pragma once
// The material word: score, piece units and promotion candidates of both
// sides packed into one integer that make_move keeps up to date with four
// table lookups at most. The fields are wide enough for any legal material
// (nine queens still fit), so no field ever carries into the next one.
//
//   bits  0-15  32767 + (White - Black) material and piece-square score
//   bits 16-23  White piece units (knight 3, bishop 3, rook 5, queen 9)
//   bits 24-31  Black piece units
//   bits 32-39  White pawns on rank 7
//   bits 40-47  Black pawns on rank 2
//
// Black entries carry a negative score; the sum is taken modulo 2^64 and the
// score part stays inside 0..65535, so it never borrows from the fields above.
#include <array>
#include <cstdint>

#include "board/types.h"

struct Position;

using Material = uint64_t;

inline constexpr Material MATERIAL_BASE = 32767;
inline constexpr int WHITE_UNITS_SHIFT = 16;
inline constexpr int BLACK_UNITS_SHIFT = 24;
inline constexpr int WHITE_RANK7_SHIFT = 32;
inline constexpr int BLACK_RANK2_SHIFT = 40;

constexpr int material_score(Material m) { return int(m & 0xFFFF) - int(MATERIAL_BASE); }
constexpr int white_units(Material m) { return int((m >> WHITE_UNITS_SHIFT) & 0xFF); }
constexpr int black_units(Material m) { return int((m >> BLACK_UNITS_SHIFT) & 0xFF); }
constexpr int white_rank7_pawns(Material m) { return int((m >> WHITE_RANK7_SHIFT) & 0xFF); }
constexpr int black_rank2_pawns(Material m) { return int((m >> BLACK_RANK2_SHIFT) & 0xFF); }
// Units of one side (0 White, 1 Black), pawns of that side about to promote.
constexpr int side_units(Material m, int side) { return side ? black_units(m) : white_units(m); }
constexpr int promotion_candidates(Material m, int side) {
    return side ? black_rank2_pawns(m) : white_rank7_pawns(m);
}

// Per piece key and square, the contribution of one piece to the material
// word. Rebuilt for every new root (game phase, king squares) and constant
// during a search.
extern std::array<std::array<Material, 64>, 16> pieceSquareTable;

// Game phase 0 (full material) .. 10 (bare endgame) of a position.
inline constexpr int kLastPhase = 10;
int game_phase(const Position &p);

// What the piece-square tables are built from: a base value per type
// (the king's is fixed) and a placement table per type, each once for the
// opening (phase 0) and once for the endgame (phase 10); a root between
// the two blends them by its phase. Tables are in White's orientation,
// rank 8 first as on a diagram, so entry [sq ^ 56] belongs to square sq.
enum PstPiece { PST_PAWN, PST_KNIGHT, PST_BISHOP, PST_ROOK, PST_QUEEN, PST_KING };
inline constexpr int PST_VALUED_PIECES = 5;  // pawn .. queen
inline constexpr int PST_PIECES = 6;
struct PieceSquareWeights {
    std::array<int, PST_VALUED_PIECES> openingValue, endgameValue;
    std::array<std::array<int, 64>, PST_PIECES> opening, endgame;
};
// Read at every rebuild; the evaluation tuner changes it between rebuilds.
extern PieceSquareWeights pieceSquareWeights;

// Rebuilds pieceSquareTable for a new root and recomputes its current
// record's material word.
void build_piece_square_table(Position &root);

// The material word of a position summed from scratch.
Material compute_material(const Position &p);
