#include "search/search_limits.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/output.h"
#include "core/text.h"

SearchLimits searchLimits = {0, 0.0, 0.0, 0};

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
    double t = (clock.myTime + 40.0 * clock.increment) / 35.0;
    if (ponderEnabled)
        t *= 1.1;
    t = std::min(t, clock.myTime * 0.1);
    if (clock.movesPerSession > 0) {
        int played = std::max(gameLength, 0);
        int pliesLeft = clock.movesPerSession - played % clock.movesPerSession;
        t = std::max(t, clock.myTime / (pliesLeft * 0.55 + 1.0));
    }
    t = std::max(t, 0.01);
    searchLimits.softTime = t;
    searchLimits.hardTime = std::min(6.0 * t, clock.myTime * 0.5);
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
