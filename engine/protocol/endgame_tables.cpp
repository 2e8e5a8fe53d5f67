#include "protocol/endgame_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "board/endgame_probe.h"
#include "core/output.h"
#include "core/paths.h"
#include "core/settings.h"
#include "morvexil.h"

namespace {

bool tablesOpen = false;

void catalogue_tables() {
    ztvMaxPieces = initializeZtv(settings.ztvDirectory, settings.ztvVerbose, settings.ztvRamUsage,
                                 settings.ztvLoadAll);
    log_line("Endgame tables: up to %d men (%s)", ztvMaxPieces, settings.ztvDirectory);
    log_dropped_tables(makeZtvSummary());
}

}  // namespace

void open_endgame_tables() {
    if (tablesOpen)
        return;
    tablesOpen = true;
    catalogue_tables();
}

void log_dropped_tables(const char *summary) {
    // A damaged or truncated table would otherwise just be absent, and the
    // engine would play those endings by search with nothing said. Logged
    // at every level that keeps a log (tools/play's settings keep only the
    // sent lines), since this is the one place the user learns of it.
    for (std::string_view rest = summary; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.find(ZTV_DROPPED_TABLE_MARK) != std::string_view::npos)
            log_sent("Endgame table left out: %.*s", int(line.size()), line.data());
    }
}

bool endgame_tables_open() { return tablesOpen; }

TablePathChange change_endgame_directories(const char *directories) {
    char wanted[kZtvDirectorySize];
    if (std::strlen(directories) >= sizeof wanted)
        return TablePathChange::TooLong;
    std::snprintf(wanted, sizeof wanted, "%s", directories);
    use_native_separators(wanted);
    if (std::strcmp(wanted, settings.ztvDirectory) == 0)
        return TablePathChange::Unchanged;
    if (tablesOpen && ztvMaxPieces > 0)
        return TablePathChange::Refused;
    std::memcpy(settings.ztvDirectory, wanted, sizeof wanted);
    if (tablesOpen)
        catalogue_tables();
    return TablePathChange::Taken;
}
