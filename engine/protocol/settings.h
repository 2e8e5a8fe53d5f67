#pragma once

#include <cstdint>

// Settings read from VMZ.cfg. They are written only while the
// configuration file is read at start-up and stay fixed afterwards.

inline constexpr int kMaxHashSizeExponent = 26;
inline constexpr int kMaxPawnHashExponent = 24;
inline constexpr int kBookNameSize = 256;
// The default endgame directory is the working directory, which may be long.
inline constexpr int kZtvDirectorySize = 4200;

struct Settings {
    int hashSizeExponent;
    std::uint32_t hashEntries;  // transposition-table entries: 2^e + 3
    int pawnHashExponent;
    std::uint32_t pawnHashEntries;  // pawn-hash entries: 2^e (allocated with 3 more)
    char bookName[kBookNameSize];
    char ztvDirectory[kZtvDirectorySize];  // one or more directories, blank or ';' separated
    int claimDraws;  // 0 mates/stalemates only, 1 + rule draws, 2 + database draws
    int ztvVerbose;
    int ztvRamUsage;  // block cache of the endgame library, in megabytes
    int ztvLoadAll;
    int logLevel;  // 0 no VMZ.log, 1 sent lines, 2 sent lines and diagnostics
};

extern Settings settings;

// Puts every setting back to its default (the ZTV directory becomes empty;
// the configuration reader fills in the default directory).
void reset_settings();
