#include "search/search_limits.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "base/text.h"
#include "core/output.h"
#include "core/settings.h"

SearchLimits searchLimits = {0, 0.0, 0.0, 0, 0.0};

namespace {

// Time the clock shows but the engine does not spend: what the pipe and the
// interface take per move (the move overhead, a setting), and a small share
// of the clock (at most a second, at least half a second) against a late or
// slow reply being counted as a loss on time: a loaded machine can delay a
// reply by that much. Below the reserve the engine lives on its increment
// alone.
constexpr double kReserveShare = 0.05;
constexpr double kMaxReserve = 1.0;
constexpr double kLeastReserve = 0.5;
// Moves still to play when the clock is never refilled: with an increment
// each of them also brings its own.
constexpr int kSuddenDeathMoves = 30;
// Pondering wins time on every hit, so a little more may be spent.
constexpr double kPonderBonus = 1.1;
// While the root fails low the search may run on to this many times its
// planned time, but never past this share of the usable clock unless the
// move is the last before the clock is refilled.
constexpr double kHardFactor = 5.0;
constexpr double kHardShare = 0.5;
// Every search gets at least this long (it always finishes its first
// iteration anyway), but never more than this share of a nearly empty clock.
constexpr double kMinimumTime = 0.01;
constexpr double kMinimumShare = 0.25;

constexpr double kMillisecond = 0.001;

double move_overhead() { return settings.moveOverheadMs * kMillisecond; }

}  // namespace

double move_time_limit(double seconds, int overheadMs) {
    const double least = std::min(kMinimumTime, seconds);
    return std::max(seconds - overheadMs * kMillisecond, least);
}

void allocate_time(const TimeControl &clock, SearchMode mode, bool ponderEnabled, int gameLength) {
    searchLimits.maxNodes = 0;
    if (mode == SearchMode::Analyze) {
        searchLimits.softTime = searchLimits.hardTime = 0.0;
        return;
    }
    if (!clock.timeReceived) {
        tell_user_error("No timecontrol!");
        searchLimits.softTime = 3.0;
        searchLimits.hardTime = 12.0;
        return;
    }
    const double share = std::max(clock.myTime * kReserveShare, kLeastReserve);
    const double reserve = std::min(kMaxReserve, share) + move_overhead();
    const double usable = std::max(clock.myTime - reserve, 0.0);
    // Our moves until the clock is refilled: the time is spread evenly over
    // them, so that no part of a period is left over for its last moves.
    int movesToGo = kSuddenDeathMoves;
    if (clock.movesPerSession > 0) {
        const int played = std::max(gameLength, 0);
        const int pliesLeft = clock.movesPerSession - played % clock.movesPerSession;
        movesToGo = (pliesLeft + 1) / 2;
    }
    // The interface charges every move for the pipe and its own work as
    // well, and the increment refunds only what the move really took: a
    // move that spent all of it would let a long game drain the clock a
    // little on every move until a late reply lost on time.
    const double incrementShare = std::max(clock.increment - move_overhead(), 0.0);
    double t = usable / movesToGo + incrementShare;
    if (ponderEnabled)
        t *= kPonderBonus;
    const double hard = movesToGo == 1 ? usable : std::min(kHardFactor * t, usable * kHardShare);
    const double least = std::min(kMinimumTime, clock.myTime * kMinimumShare);
    searchLimits.hardTime = std::max(hard, least);
    searchLimits.softTime = std::max(std::min(t, hard), least);
}

namespace {

// The number must make up the rest of the word; trailing blanks and line
// ends are allowed.
bool only_blanks(const char *p) { return *skip_blanks(p) == '\0'; }

bool parse_count(const char *text, std::uint64_t &value) {
    if (*text < '0' || *text > '9')
        return false;
    errno = 0;
    char *end = nullptr;
    unsigned long long parsed = std::strtoull(text, &end, 10);
    if (!only_blanks(end))
        return false;
    value = errno == ERANGE ? UINT64_MAX : parsed;
    return true;
}

bool parse_seconds(const char *text, double &value) {
    if (!((*text >= '0' && *text <= '9') || *text == '.'))
        return false;
    char *end = nullptr;
    double parsed = std::strtod(text, &end);
    if (end == text || !only_blanks(end) || !std::isfinite(parsed) || parsed < 0.0)
        return false;
    value = parsed;
    return true;
}

void apply_limit_word(const char *text) {
    if (!text || !*text)
        return;
    std::uint64_t count = 0;
    double seconds = 0.0;
    switch (text[0]) {
    case 'n':
        if (!parse_count(text + 1, count))
            break;
        searchLimits.maxNodes = count > UINT64_MAX / 1000 ? UINT64_MAX : count * 1000;
        log_line("Max nodes: %llu", static_cast<unsigned long long>(searchLimits.maxNodes));
        return;
    case 't':
        if (!parse_seconds(text + 1, seconds))
            break;
        searchLimits.hardTime = seconds;
        log_line("Max time: %.2f", seconds);
        return;
    case 'd':
        if (!parse_count(text + 1, count))
            break;
        searchLimits.maxIteration =
            static_cast<std::int32_t>(std::min<std::uint64_t>(count, INT32_MAX));
        log_line("Max depth: %d", searchLimits.maxIteration);
        return;
    default: break;
    }
    log_line("Ignoring malformed search limit: %s", text);
}

}  // namespace

void parse_search_limit(const char *text, const char *defaultText) {
    apply_limit_word(text);
    if (searchLimits.maxNodes != 0 || searchLimits.maxIteration != 0 ||
        searchLimits.hardTime != 0.0)
        return;
    log_line("Using default search limit:");
    apply_limit_word(defaultText);
}
