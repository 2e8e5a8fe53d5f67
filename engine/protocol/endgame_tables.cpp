#include "protocol/endgame_tables.h"

#include <algorithm>
#include <string_view>

#include "board/endgame_probe.h"
#include "core/output.h"
#include "core/settings.h"
#include "morvexil.h"

namespace {

bool tablesOpen = false;

}  // namespace

void open_endgame_tables() {
    if (tablesOpen)
        return;
    tablesOpen = true;
    ztvMaxPieces = initializeZtv(settings.ztvDirectory, settings.ztvVerbose, settings.ztvRamUsage,
                                 settings.ztvLoadAll);
    log_line("Endgame tables: up to %d men (%s)", ztvMaxPieces, settings.ztvDirectory);
    log_dropped_tables(makeZtvSummary());
}

void log_dropped_tables(const char *summary) {
    // A damaged or truncated table would otherwise just be absent, and the
    // engine would play those endings by search with nothing said.
    for (std::string_view rest = summary; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.find(ZTV_DROPPED_TABLE_MARK) != std::string_view::npos)
            log_line("Endgame table left out: %.*s", int(line.size()), line.data());
    }
}

bool endgame_tables_open() { return tablesOpen; }
