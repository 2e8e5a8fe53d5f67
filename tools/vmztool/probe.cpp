// probe: the endgame-database result of one position as the engine sees it,
// through the engine's own adapter (piece count limit, en-passant rule,
// list order), so that a surprising answer in play can be reproduced here.
// The last line is the library's result code.
#include <cstdio>
#include <cstring>

#include "board/endgame_probe.h"
#include "board/init.h"
#include "board/position.h"
#include "board/setup.h"
#include "command.h"
#include "core/settings.h"
#include "morvexil.h"
#include "protocol/config.h"

namespace {

// Turns a library code into text; a code not listed still gets a string, so the result can be
// printed without a null check.
const char *result_text(int r) {
    switch (r) {
    case ZTV_BLACK_WINS: return "Black wins";
    case ZTV_WHITE_WINS: return "White wins";
    case ZTV_DRAW: return "draw";
    case ZTV_BLACK_WINS_UNVERIFIED: return "Black wins, not verified";
    case ZTV_WHITE_WINS_UNVERIFIED: return "White wins, not verified";
    case ZTV_DRAW_UNVERIFIED: return "draw, not verified";
    case ZTV_NO_TABLE: return "not known (no table for this material, or too many pieces)";
    case ZTV_ILLEGAL: return "illegal position";
    case ZTV_BAD_ARGUMENTS: return "invalid arguments";
    case ZTV_INTERNAL_ERROR: return "internal error of the endgame library";
    default: return "unexpected code";
    }
}

int probe_usage() {
    std::fprintf(stderr,
                 "usage: vmztool probe [--dir DIR] [--cache-only] [--verbose] \"<FEN>\"\n"
                 "  --dir DIR     table folders (blank or ';' separated); default: ZTV_DIR of\n"
                 "                ./VMZ.cfg, or ZTV/ in the working folder\n"
                 "  --cache-only  probe as the search's cheap probes do (no disk reads)\n");
    return 2;
}

}  // namespace

int run_probe(int argc, char **argv) {
    const char *dir = nullptr;
    const char *fen = nullptr;
    bool cacheOnly = false, verbose = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--dir") == 0) {
            if (i + 1 >= argc)
                return probe_usage();
            dir = argv[++i];
        } else if (std::strcmp(argv[i], "--cache-only") == 0) {
            cacheOnly = true;
        } else if (std::strcmp(argv[i], "--verbose") == 0) {
            verbose = true;
        } else if (!fen && std::strncmp(argv[i], "--", 2) != 0) {
            fen = argv[i];
        } else {
            return probe_usage();
        }
    }
    if (!fen)
        return probe_usage();

    int ramMegabytes = 5, loadAll = 0;
    char dirList[kZtvDirectorySize];
    if (dir) {
        std::snprintf(dirList, sizeof dirList, "%s", dir);
    } else if (std::FILE *cfg = std::fopen("VMZ.cfg", "r")) {
        std::fclose(cfg);
        read_config();
        std::snprintf(dirList, sizeof dirList, "%s", settings.ztvDirectory);
        ramMegabytes = settings.ztvRamUsage > 0 ? settings.ztvRamUsage : 5;
        loadAll = settings.ztvLoadAll;
        verbose = verbose || settings.ztvVerbose;
    } else {
        std::snprintf(dirList, sizeof dirList, "ZTV/");
    }

    init_keys_and_tables();
    ztvMaxPieces = initializeZtv(dirList, verbose ? 1 : 0, ramMegabytes, loadAll);
    if (ztvMaxPieces == 0)
        std::fprintf(stderr, "vmztool probe: no endgame tables found in \"%s\"\n", dirList);

    // Setup probes at once with disk reads allowed; a cache-only probe must
    // start from an unknown result to show what the search would get.
    const int savedMax = ztvMaxPieces;
    if (cacheOnly)
        ztvMaxPieces = 0;
    if (setup_position(fen) != 0) {
        std::fprintf(stderr, "vmztool probe: the position was rejected\n");
        return 1;
    }
    ztvMaxPieces = savedMax;
    const int result = probeEndgame(position, endgameProbeMemory, cacheOnly ? 1 : 0);

    std::printf("tables: up to %d men; pieces besides the kings: %d\n", ztvMaxPieces,
                count_non_king_pieces(position));
    std::printf("result: %s\n", result_text(result));
    std::printf("%d\n", result);
    return 0;
}
