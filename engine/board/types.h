#pragma once
// Basic vocabulary of the board: squares, pieces, square words and moves.
#include <cstdint>

using Square = int32_t;       // a1 = 0, h1 = 7, a8 = 56, h8 = 63
using PieceType = uint32_t;   // pawn 1, knight 2, king 3, rook 5, bishop 6, queen 7
using PieceCode = uint32_t;   // colour bit (White 16, Black 8) | type
using PieceKey = uint32_t;    // code & 15: White 1..7, Black 9..15
using PieceIndex = uint32_t;  // 0..15 White (0 = king), 16..31 Black (16 = king)
using SquareWord = uint32_t;
using Move = uint32_t;
using HashKey = uint64_t;  // low half in bits 0..31, high half in bits 32..63

inline constexpr Square NO_SQUARE = 64;
inline constexpr int WHITE = 0;
inline constexpr int BLACK = 1;

inline constexpr PieceType PAWN = 1;
inline constexpr PieceType KNIGHT = 2;
inline constexpr PieceType KING = 3;
inline constexpr PieceType ROOK = 5;
inline constexpr PieceType BISHOP = 6;
inline constexpr PieceType QUEEN = 7;
inline constexpr uint32_t WHITE_PIECE = 16;
inline constexpr uint32_t BLACK_PIECE = 8;

// PieceKeys of both colours
inline constexpr PieceKey W_PAWN = 1, W_KNIGHT = 2, W_KING = 3, W_ROOK = 5, W_BISHOP = 6,
                          W_QUEEN = 7;
inline constexpr PieceKey B_PAWN = 9, B_KNIGHT = 10, B_KING = 11, B_ROOK = 13, B_BISHOP = 14,
                          B_QUEEN = 15;

// SquareWord layout: bits 0-4 piece code, 5-9 piece index, then constant
// properties of the square (edge flags and the castling keep-mask).
inline constexpr SquareWord SQ_CODE = 31;
inline constexpr SquareWord SQ_OCCUPIED = 24;
inline constexpr SquareWord SQ_TYPE = 7;
inline constexpr SquareWord SQ_KEY = 15;
inline constexpr int SQ_INDEX_SHIFT = 5;
inline constexpr SquareWord SQ_PIECE = 0x3FF;  // code and index: what moves carry
inline constexpr SquareWord SQ_EDGE_FILE = 1u << 10;
inline constexpr SquareWord SQ_EDGE_RANK = 1u << 11;
inline constexpr SquareWord SQ_EDGE = SQ_EDGE_FILE | SQ_EDGE_RANK;

// Castling rights share the keep-mask bit positions of the square words.
inline constexpr uint32_t CASTLE_WHITE_SHORT = 0x1000;
inline constexpr uint32_t CASTLE_BLACK_SHORT = 0x2000;
inline constexpr uint32_t CASTLE_WHITE_LONG = 0x4000;
inline constexpr uint32_t CASTLE_BLACK_LONG = 0x8000;
inline constexpr uint32_t CASTLE_ALL = 0xF000;

// Move word: from bits 0-5, to bits 6-11, promotion type bits 12-14, flags above.
inline constexpr Move MOVE_PROMOTION = 0x7000;
inline constexpr Move MOVE_DOUBLE_STEP = 0x8000;
inline constexpr Move MOVE_EN_PASSANT = 0x10000;
inline constexpr Move MOVE_CASTLE = 0x20000;
inline constexpr Move MOVE_CAPTURE = 0x40000;
inline constexpr Move MOVE_TACTICAL = 0x57000;  // capture, en passant or promotion
inline constexpr Move MOVE_COMPARE = 0x7FFFF;   // the bits that identify a move
inline constexpr Move MOVE_SQUARES = 0xFFF;     // from and to squares
inline constexpr Move NO_MOVE = 0;
inline constexpr Move NULL_MOVE = 65;   // b1b1
inline constexpr Move NONE_MOVE = 130;  // marker printed as "none"

// Marker words the search leaves in its lines in place of moves, which
// sprint_move_string prints: neither has squares.
inline constexpr Move PV_REP3 = 0x2000;  // a third occurrence in the game
inline constexpr Move PV_STALEMATE = 0x3000;
inline constexpr Move PV_NO_MATERIAL = 0x4000;  // neither side can mate
inline constexpr Move PV_FIFTY_MOVES = 0x5000;  // the fifty-move rule
inline constexpr Move PV_MATE = 0x6000;
inline constexpr Move PV_TABLE_CUTOFF = 0x7000;  // the transposition table decided
inline constexpr Move PV_STAND_PAT = 0x8000;     // quiescence stood pat
inline constexpr Move PV_REP2 = 0x9000;          // any other repetition

inline constexpr Move CASTLE_E1G1 = 0x20184;
inline constexpr Move CASTLE_E1C1 = 0x20084;
inline constexpr Move CASTLE_E8G8 = 0x20FBC;
inline constexpr Move CASTLE_E8C8 = 0x20EBC;

inline constexpr uint32_t SIDE_TO_MOVE_KEY = 0xF1D420B8u;  // XORed into the low half

constexpr Square move_from(Move m) { return Square(m & 63); }
constexpr Square move_to(Move m) { return Square((m >> 6) & 63); }
constexpr PieceType move_promotion(Move m) { return (m >> 12) & 7; }
constexpr Move make_move_word(Square from, Square to, Move flags = 0) {
    return Move(from) | (Move(to) << 6) | flags;
}

constexpr int file_of(Square sq) { return sq & 7; }
constexpr int rank_of(Square sq) { return sq >> 3; }
constexpr int colour_of(SquareWord w) { return (w >> 3) & 1; }  // of an occupied square
constexpr PieceIndex index_of(SquareWord w) { return (w >> SQ_INDEX_SHIFT) & 31; }

constexpr uint32_t key_low(HashKey k) { return uint32_t(k); }
constexpr uint32_t key_high(HashKey k) { return uint32_t(k >> 32); }
