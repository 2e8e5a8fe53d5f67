#include "protocol/endgame_tables.h"

#include <cstdio>
#include <cstring>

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
}

}  // namespace

void open_endgame_tables() {
    if (tablesOpen)
        return;
    tablesOpen = true;
    catalogue_tables();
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
