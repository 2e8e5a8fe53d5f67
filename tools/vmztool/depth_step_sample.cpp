// depth-step-sample: data for fitting the depth step's model. Each start
// line (coordinate moves, as vmztool openings prints them) is played from
// the start position, then searched from cleared tables to a node limit;
// at every node whose depth step ran the model, with the given probability,
// one row is written: the thirteen feature values, the remaining depth,
// whether the move raised the parent's alpha, and whether the parent's
// window was a null window.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/init.h"
#include "board/legal.h"
#include "board/make_move.h"
#include "board/notation.h"
#include "board/position.h"
#include "board/setup.h"
#include "command.h"
#include "core/settings.h"
#include "eval/evaluate.h"
#include "eval/pawn_hash.h"
#include "search/depth_step.h"
#include "search/move_ordering.h"
#include "search/root_search.h"
#include "search/search_limits.h"
#include "search/search_state.h"
#include "search/transposition_table.h"

namespace {

constexpr const char *kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::FILE *sampleOut = nullptr;
std::uint64_t sampleState = 1;
std::uint64_t sampleThreshold = 0;  // rows are kept when the generator falls below it

std::uint64_t next_random() {
    std::uint64_t z = (sampleState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void write_sample(const std::array<std::int8_t, kFeatureCount> &features, int depth,
                  bool raisedAlpha, bool nullWindow) {
    if (next_random() >= sampleThreshold)
        return;
    for (int i = 0; i < kFeatureCount; ++i)
        std::fprintf(sampleOut, "%d,", features[i]);
    std::fprintf(sampleOut, "%d,%d,%d\n", depth, raisedAlpha ? 1 : 0, nullWindow ? 1 : 0);
}

// The legal move of the current position in coordinate text, 0 if none.
Move coordinate_move(const char *text) {
    Move legal[MAX_ROOT_MOVES];
    list_legal_moves(position, 0, legal);
    for (int i = 0; legal[i] != 0; ++i) {
        char s[MOVE_TEXT_SIZE];
        sprint_move_string(s, legal[i]);
        if (std::strcmp(s, text) == 0)
            return legal[i];
    }
    return 0;
}

int usage() {
    std::fputs("usage: vmztool depth-step-sample <lines.txt> <nodes> <per-mille kept> <out.csv>\n",
               stderr);
    return 2;
}

}  // namespace

int run_depth_step_sample(int argc, char **argv) {
    long nodes = 0, perMille = 0;
    if (argc != 4 || !parse_int_argument(argv[1], 1, 1000000000, nodes) ||
        !parse_int_argument(argv[2], 1, 1000, perMille))
        return usage();
    std::FILE *in = std::fopen(argv[0], "r");
    if (!in) {
        std::fprintf(stderr, "vmztool depth-step-sample: cannot open %s\n", argv[0]);
        return 1;
    }
    sampleOut = std::fopen(argv[3], "w");
    if (!sampleOut) {
        std::fprintf(stderr, "vmztool depth-step-sample: cannot write %s\n", argv[3]);
        std::fclose(in);
        return 1;
    }
    settings.logLevel = 0;
    init_keys_and_tables();
    rootHooks.searchNewRoot = search_new_root;
    rootHooks.resetLastPositional = reset_last_positional;
    if (!allocate_transposition_table((1u << 20) + 3) ||
        !allocate_pawn_hash(evalMemory.pawnHash, 1u << 16))
        return 1;
    sampleThreshold = static_cast<std::uint64_t>(perMille) * (UINT64_MAX / 1000);
    searchHooks.depthStepSampler = write_sample;

    char line[4096];
    long searched = 0;
    while (std::fgets(line, sizeof line, in)) {
        if (setup_position(kStartFen) != 0)
            return 1;
        new_root();
        bool ok = true;
        for (char *word = std::strtok(line, " \t\r\n"); word && ok;
             word = std::strtok(nullptr, " \t\r\n")) {
            const Move move = coordinate_move(word);
            if (move == 0) {
                ok = false;
                break;
            }
            make_move(position, move);
            new_root();
        }
        if (!ok)
            continue;
        clear_transposition_table();
        clear_pawn_hash(evalMemory.pawnHash);
        clear_killers_and_history(searchThread.heuristics);
        new_root();
        searchLimits = {static_cast<std::uint64_t>(nodes), 0.0, 0.0, 0, 0.0};
        Move pvLine[kMaxLineLength];
        iterative_search(pvLine);
        ++searched;
    }
    const bool unread = std::ferror(in) != 0;
    std::fclose(in);
    const bool failed = std::fclose(sampleOut) != 0;
    if (unread) {
        std::fprintf(stderr, "vmztool depth-step-sample: cannot read %s\n", argv[0]);
        return 1;
    }
    std::fprintf(stderr, "%ld positions searched\n", searched);
    return failed ? 1 : 0;
}
