#pragma once
// What the UCI front end writes: moves in the protocol's coordinate form,
// scores in centipawns or moves to mate, and the "info" lines of a search.
#include <cstddef>
#include <cstdint>

#include "board/types.h"

// The evaluation counts a pawn as 85 points; UCI interfaces expect 100.
inline constexpr int kPointsPerPawn = 85;
inline constexpr int kCentipawnsPerPawn = 100;

inline constexpr int kUciMoveTextSize = 8;

// "e2e4", "e7e8q", castling as the king's move ("e1g1"); "0000" for no move.
int write_uci_move(char *text, Move move);

// "cp 35", "mate 3", "mate -2" (moves, negative when the side to move is
// mated), with " lowerbound" or " upperbound" when the score is a bound.
// Scores are from the side to move's view.
int write_uci_score(char *text, std::size_t size, int score, bool lowerBound, bool upperBound);

// One search's progress as an "info" line.
struct SearchInfo {
    int depth;
    int selDepth;
    int score;
    bool lowerBound;
    bool upperBound;
    std::uint64_t nodes;
    double seconds;  // since the search began
    int hashfull;    // per mille
    std::uint64_t tbHits;
};

// Sends "info depth .. seldepth .. score .. nodes .. nps .. time .. hashfull
// .. tbhits .. pv ..". The principal variation is `line` (0-terminated);
// `made` of its moves are already made on the board. Only the moves that
// are legal one after the other are written, so an interface never sees a
// move it would reject; the board is left as it was.
void send_search_info(const SearchInfo &info, const Move *line, int made);
