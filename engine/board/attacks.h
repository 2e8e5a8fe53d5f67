#pragma once
// Per-piece attack rules that fill the attack map of the current ply record.
#include <array>
#include <cstdint>

#include "board/types.h"

struct Position;

// Each adder ORs `bit` into the attack words of the squares the piece on
// `square` attacks, in the current record. Slider rays end on the first
// occupied square or on the edge square that ends the ray.
using AttackAdder = void (*)(Square square, uint32_t bit);
void add_white_pawn_attacks(Square square, uint32_t bit);
void add_black_pawn_attacks(Square square, uint32_t bit);
void add_knight_attacks(Square square, uint32_t bit);
void add_king_attacks(Square square, uint32_t bit);
void add_rook_attacks(Square square, uint32_t bit);
void add_bishop_attacks(Square square, uint32_t bit);
void add_queen_attacks(Square square, uint32_t bit);

// Indexed by piece key; null for keys that hold no piece.
extern const std::array<AttackAdder, 16> attackAdders;

// Clears and rebuilds the attack map of p's current record from its board.
void build_attack_map(Position &p);
