#pragma once
// A simple PGN reader for book generation. It reads the file line by
// line, recognises the Date, Result, WhiteElo, BlackElo, FEN and SetUp
// tags, skips comments and variations, and ends a game's moves at the
// first token it cannot use, counting why.
//
//   pgn_open(reader, name)     false (with a message) when it cannot be opened
//   pgn_next_game(reader)      reads the tags of the next game; false at the end
//   pgn_next_move(reader)      the next move of the game on the global
//                              position (legal there), 0 at its end
//   pgn_close(reader)          sends the statistics lines and closes
//
// A file that stops with a read error (a folder given as the file, a
// failing disk) ends like one at its end; readFailed then tells them apart.
#include <cstdint>
#include <cstdio>
#include <string>

#include "board/types.h"

struct PgnCounters {
    int comment = 0;   // a comment ran into the next game's tags
    int variant = 0;   // a variation ran into the next game's tags
    int setboard = 0;  // games with FEN or SetUp tags (skipped)
    int garbage = 0;   // an unexpected character ended a game
    int illegal = 0;   // a move that could not be read or does not fit the position
    int pgnYear = 0;   // Date tags without a year
    int result = 0;    // Result tags other than 1-0, 0-1, 1/2-1/2
    int totalGames = 0;
    int longLines = 0;  // lines too long to be PGN, skipped whole
    int fewTags = 0;    // moves after fewer than three tag lines: no game, skipped
};

struct PgnReader {
    std::FILE *file = nullptr;
    std::string line;          // current line, without its line feed; '\r' made blank
    std::size_t at = 0;        // move scan position in `line`
    bool lineWaiting = false;  // `line` is a tag line that ended the previous game
    // The lines since the last tag line belong to a game already read or
    // counted as skipped, so they are not counted again.
    bool inMovetext = false;
    int result = 0;  // 1 for 0-1, 2 for 1/2-1/2, 3 for 1-0, 0 unknown
    int whiteElo = 0;
    int blackElo = 0;
    int year = 0;
    bool readFailed = false;  // the file ended in a read error, not at its end
    PgnCounters counters;
};

// Lines beyond this length cannot be PGN text; they are skipped whole and
// counted, so no token is ever split.
inline constexpr std::size_t kMaxPgnLine = 1 << 20;

bool pgn_open(PgnReader &reader, const char *name);
bool pgn_next_game(PgnReader &reader);
Move pgn_next_move(PgnReader &reader);
void pgn_close(PgnReader &reader);
