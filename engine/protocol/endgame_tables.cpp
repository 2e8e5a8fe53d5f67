#include "protocol/endgame_tables.h"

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
}

bool endgame_tables_open() { return tablesOpen; }
