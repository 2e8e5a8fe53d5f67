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

// What the protocol knows of the library's tables in this run.
struct EndgameTables {
    bool open = false;
    // Lines of the table report already told: while no table was found the
    // interface may name other folders, and each catalogue's report
    // repeats the lines of the ones before it.
    std::size_t droppedTold = 0;
    std::size_t uncheckedTold = 0;
    // The folders last refused: xboard sends its table path at the start
    // of every game, and one message is enough.
    char refusedDirectories[kZtvDirectorySize] = "";
};

EndgameTables tables;

void catalogue_tables() {
    ztvMaxPieces = initializeZtv(settings.ztvDirectory, settings.ztvVerbose, settings.ztvRamUsage,
                                 settings.ztvLoadAll);
    log_line("Endgame tables: up to %d men (%s)", ztvMaxPieces, settings.ztvDirectory);
    report_table_notes(makeZtvSummary());
}

}  // namespace

void open_endgame_tables() {
    if (tables.open)
        return;
    tables.open = true;
    catalogue_tables();
}

void report_table_notes(const char *summary) {
    // A damaged or altered table would otherwise just be absent, and the
    // engine would play those endings by search with nothing said; tables
    // that nothing checks may give wrong answers. The user hears of each
    // on the interface, and the log keeps it at every level that keeps one.
    std::size_t dropped = 0, unchecked = 0;
    for (std::string_view rest = summary; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const int length = int(line.size());
        if (line.find(ZTV_DROPPED_TABLE_MARK) != std::string_view::npos) {
            if (dropped++ >= tables.droppedTold)
                tell_user_error("Endgame table left out: %.*s", length, line.data());
        } else if (line.find(ZTV_UNCHECKED_TABLES_MARK) != std::string_view::npos) {
            if (unchecked++ >= tables.uncheckedTold)
                tell_user("Endgame tables: %.*s", length, line.data());
        }
    }
    tables.droppedTold = std::max(tables.droppedTold, dropped);
    tables.uncheckedTold = std::max(tables.uncheckedTold, unchecked);
}

bool endgame_tables_open() { return tables.open; }

TablePathChange change_endgame_directories(const char *directories) {
    char wanted[kZtvDirectorySize];
    if (std::strlen(directories) >= sizeof wanted)
        return TablePathChange::TooLong;
    std::snprintf(wanted, sizeof wanted, "%s", directories);
    use_native_separators(wanted);
    if (std::strcmp(wanted, settings.ztvDirectory) == 0)
        return TablePathChange::Unchanged;
    if (tables.open && ztvMaxPieces > 0) {
        const bool again = std::strcmp(tables.refusedDirectories, wanted) == 0;
        std::memcpy(tables.refusedDirectories, wanted, sizeof wanted);
        return again ? TablePathChange::RefusedAgain : TablePathChange::Refused;
    }
    std::memcpy(settings.ztvDirectory, wanted, sizeof wanted);
    if (tables.open)
        catalogue_tables();
    return TablePathChange::Taken;
}
