#pragma once

#include <cstdint>

// Settings read from VMZ.cfg at start-up. The interface's options may
// change some of them later in the run (hash size, book file, table
// folders, draw claims, log level, move overhead); the rest stay fixed.

inline constexpr int kMaxHashSizeExponent = 26;
inline constexpr int kMaxPawnHashExponent = 24;
inline constexpr int kBookNameSize = 256;
// The default endgame directory is the working directory, which may be long.
inline constexpr int kZtvDirectorySize = 4200;

// Threads of the search, the main thread included (search/search_threads.h).
inline constexpr int kMaxSearchThreads = 256;

inline constexpr int kDefaultHashSizeExponent = 19;
inline constexpr int kDefaultPawnHashExponent = 17;

// What the pipe and the interface take per move, in milliseconds: time the
// clock shows but the engine does not spend (UCI's "Move Overhead").
inline constexpr int kDefaultMoveOverheadMs = 50;
inline constexpr int kMaxMoveOverheadMs = 5000;

// Transposition-table entries for a size exponent: 2^e and three more, so a
// probe window starting at the last hashed slot never wraps.
constexpr std::uint32_t hash_entries_for(int exponent) { return (1u << exponent) + 3; }

struct Settings {
    int hashSizeExponent = kDefaultHashSizeExponent;
    std::uint32_t hashEntries = hash_entries_for(kDefaultHashSizeExponent);
    int pawnHashExponent = kDefaultPawnHashExponent;
    // pawn-hash entries: 2^e (allocated with 3 more)
    std::uint32_t pawnHashEntries = 1u << kDefaultPawnHashExponent;
    char bookName[kBookNameSize] = "VMZ_book.bin";
    // one or more directories, blank or ';' separated; empty until the
    // configuration reader fills in the default
    char ztvDirectory[kZtvDirectorySize] = "";
    int claimDraws = 2;  // 0 mates/stalemates only, 1 + rule draws, 2 + database draws
    int ztvVerbose = 0;
    int ztvRamUsage = 5;  // block cache of the endgame library, in megabytes
    int ztvLoadAll = 0;
    int logLevel = 2;  // 0 no VMZ.log, 1 sent lines, 2 sent lines and diagnostics
    // Thinking lines show mates as the search scores them (32767 - plies)
    // instead of xboard's 100000 + moves.
    int classicMateScores = 0;
    int moveOverheadMs = kDefaultMoveOverheadMs;
    // Threads the search starts with; the interface may change it ("cores",
    // UCI's "Threads").
    int searchThreads = 1;
};

extern Settings settings;

// Puts every setting back to its default (the ZTV directory becomes empty;
// the configuration reader fills in the default directory).
void reset_settings();
