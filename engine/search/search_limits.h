#pragma once

#include <cstdint>

// The limits every search runs under; 0 means no limit of that kind. The
// node limit is 64 bits wide so that large "n" words cannot wrap.
struct SearchLimits {
    std::uint64_t maxNodes;     // stop when the node count exceeds it
    double softTime;            // seconds; not while the first root move fails low
    double hardTime;            // seconds
    std::int32_t maxIteration;  // stop when the iteration number exceeds it
};

// Start-up puts a node limit in force so that a batch run without an
// explicit limit still ends each search.
inline constexpr std::uint64_t kStartupNodeLimit = 10'000'000;

extern SearchLimits searchLimits;

// Clock state the game flow hands to allocate_time (filled from the
// interface's "time", "level" and "hard" commands).
struct ClockState {
    double myTime;        // engine's remaining time, seconds
    bool timeReceived;    // a "time" command has arrived in this game
    int movesPerSession;  // plies per time control, 0 = rest of the game
    double increment;     // seconds per move
    bool ponderEnabled;
    bool analyzing;  // analyze mode: search until stopped
    int gameLength;  // plies played in the game
};

// Sets the soft and hard time of the next game search and removes the node
// limit; the iteration limit is left alone.
void allocate_time(const ClockState &clock);

// Reads one limit word: "n<thousands of nodes>", "t<seconds>" or
// "d<iterations>". A word that is none of these, or whose number is
// malformed, changes nothing. When no limit is in force afterwards the
// default word is applied the same way.
void parse_search_limit(const char *text, const char *defaultText);
