#pragma once

#include <cstdint>

#include "search/search_state.h"

// The limits every search runs under; 0 means no limit of that kind. The
// node limit is 64 bits wide so that large "n" words cannot wrap.
struct SearchLimits {
    std::uint64_t maxNodes;     // stop when the node count exceeds it
    double softTime;            // seconds; not while the first root move fails low
    double hardTime;            // seconds
    std::int32_t maxIteration;  // stop when the iteration number exceeds it
    // Nodes per second of the search's clock ("nps"): time is the node
    // count divided by it, which makes timed searches repeatable whatever
    // the machine's load. 0: the wall clock.
    double nodeRate;
};

// Start-up puts a node limit in force so that a batch run without an
// explicit limit still ends each search.
inline constexpr std::uint64_t kStartupNodeLimit = 10'000'000;

extern SearchLimits searchLimits;

// The interface's clock state ("time", "otim", "level", "st", "sd"), from
// which the game's searches get their limits.
struct TimeControl {
    double myTime;            // engine's remaining clock, seconds
    double opponentTime;      // seconds
    int32_t timeReceived;     // a "time" command arrived in this game
    int32_t movesPerSession;  // plies per time control, 0 = all remaining moves
    double baseTime;          // seconds of the level
    double increment;         // seconds per move
    double fixedMoveTime;     // "st": seconds per move, 0 = none
    int32_t fixedDepth;       // "sd": iterations, 0 = none
};

// Sets the soft and hard time of the next game search from the clock and
// removes the node limit; the iteration limit is left alone. An analysis
// runs without a time limit; with pondering on, the engine may spend a
// little more. gameLength: plies played in the game.
void allocate_time(const TimeControl &clock, SearchMode mode, bool ponderEnabled, int gameLength);

// The hard limit of a search that the interface gives `seconds` in all
// (UCI's "go movetime"): the move overhead is kept back, so that the move
// arrives within the time given; a time shorter than the overhead still
// leaves the search a hundredth of a second (or the whole time, if less).
double move_time_limit(double seconds, int overheadMs);

// Reads one limit word: "n<thousands of nodes>", "t<seconds>" or
// "d<iterations>". A word that is none of these, or whose number is
// malformed, changes nothing. When no limit is in force afterwards the
// default word is applied the same way.
void parse_search_limit(const char *text, const char *defaultText);
