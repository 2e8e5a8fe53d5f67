#pragma once
// The engine's one game position: the board, the piece list and piece sets,
// and the stack of per-ply records that hold everything derived from them
// (attack map, keys, rights, counters, material). make_move updates the board
// in place and fills the next record; unmake_move restores the board and pops.
#include <array>
#include <cstdint>

#include "board/material.h"
#include "board/types.h"

inline constexpr int PLY_STACK_SIZE = 100;
inline constexpr int MOVE_BUFFER_SIZE = 4096;
inline constexpr int GAME_HISTORY_SIZE = 512;

struct TTEntry;  // owned by the transposition table

struct PlyRecord {
    // Per square, the indexes of the pieces attacking it: White in the low
    // 16 bits, Black in the high 16 bits.
    std::array<uint32_t, 64> attacks;
    HashKey hashKey;        // piece placement and side to move
    HashKey pawnKey;        // pawn identities and squares
    uint32_t epSquare;      // en passant target square, 0 = none
    uint32_t castleRights;  // CASTLE_* bits
    uint32_t sideToMove;    // 0 White, 1 Black
    uint32_t checkers;      // indexes giving check to the side to move
    int32_t fiftyCounter;   // plies since the last capture or pawn move
    int32_t moveListStart;  // this ply's moves begin here in moveBuffer
    Move move;              // the move that produced this record
    SquareWord captured;    // the captured piece's word before the move
    Material material;      // see material.h
    int32_t probeResult;    // cached endgame-database result, 7 = unknown
    // Search-owned words; make and unmake never touch them.
    uint32_t hangingSet;
    uint32_t passedSet;
    TTEntry *ttEntry;
    // Null-move save area: the null move is played in place on the record.
    Move savedMove;
    SquareWord savedCaptured;
    uint32_t savedEpSquare;
    int32_t savedProbeResult;
    TTEntry *savedTtEntry;
};

struct Position {
    // Record 0 is the root. make_move at the last usable ply still writes the
    // list start of the record after it, so one spare record follows the stack.
    std::array<PlyRecord, PLY_STACK_SIZE + 1> plyStack;
    std::array<SquareWord, 64> board;
    std::array<uint32_t, 32> pieceSquare;  // per index; 64 = captured or unused
    std::array<uint32_t, 16> pieceSet;     // per piece key, the set of indexes
    int32_t ply;
    int32_t searchPly;                  // distance from the search root
    std::array<int32_t, 2> pieceCount;  // indexes handed out per colour
    uint32_t orthoSliders;              // rooks and queens of both colours
    uint32_t diagSliders;               // bishops and queens of both colours
    // Piece units by index (pawn 1, knight 3, bishop 3, rook 5, queen 9,
    // king 30) and, per index, the enemy pieces of cheaper kinds. Both are
    // filled at setup and kept while moves are played, so a promoted piece
    // keeps its pawn's values.
    std::array<int32_t, 32> pieceUnits;
    std::array<uint32_t, 32> cheaperAttackers;
    std::array<Move, MOVE_BUFFER_SIZE> moveBuffer;
};

// The game's position, which the main search thread plays its moves on;
// every other search thread works on a copy of its own (search_threads.h).
// Functions that work on a position take it as their argument, so that one
// code serves every thread.
extern Position position;

// lastIrreversible when no capture or pawn move has been played since the
// game's start: every stored position, the start position included, may
// still come back, so repetition scans run down to entry 0.
inline constexpr int32_t NO_IRREVERSIBLE_MOVE = -1;

struct GameHistory {
    std::array<HashKey, GAME_HISTORY_SIZE> gameHashes;  // hashKey before each move
    std::array<Move, GAME_HISTORY_SIZE> gameMoves;      // the move played from there
    int32_t gameLength = 0;
    int32_t lastIrreversible = NO_IRREVERSIBLE_MOVE;  // newest entry whose move reset fiftyCounter
};

extern GameHistory gameHistory;

inline PlyRecord &current_record(Position &p) { return p.plyStack[p.ply]; }
inline const PlyRecord &current_record(const Position &p) { return p.plyStack[p.ply]; }
inline PlyRecord &next_record(Position &p) { return p.plyStack[p.ply + 1]; }
inline bool in_check(const Position &p) { return current_record(p).checkers != 0; }
inline Square king_square(const Position &p, int side) {
    return Square(p.pieceSquare[side ? 16 : 0]);
}

// Bit sets of piece indexes: White pieces in the low half, Black in the high.
inline constexpr uint32_t WHITE_HALF = 0x0000FFFFu;
inline constexpr uint32_t BLACK_HALF = 0xFFFF0000u;
constexpr uint32_t side_half(int side) { return side ? BLACK_HALF : WHITE_HALF; }
