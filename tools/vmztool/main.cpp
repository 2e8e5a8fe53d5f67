// vmztool: the developer's command-line tool. This file lists the
// subcommands and dispatches; each lives in a file of its own, or of its
// family (the book's, the evaluation's, perft and divide, the manifest's).
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/setup.h"
#include "command.h"
#include "eval/evaluate.h"

namespace {

// One row of the command table: main() compares name with the first argument, usage() prints name
// and usage, and run returns the exit status.
struct ToolCommand {
    const char *name;
    const char *usage;                  // arguments after the name
    int (*run)(int argc, char **argv);  // the arguments after the name
};

constexpr auto kCommands = std::to_array<ToolCommand>({
    {"compact-book", "<book.bin> <out.zbin>   write the compact form of a book", run_compact_book},
    {"expand-book", "<book.zbin> <out.bin>   expand a compact book", run_expand_book},
    {"random-games", "<count> [seed]   PGN of random legal games (benchmarks, tests)",
     run_random_games},
    {"depth-step-sample",
     "<lines.txt> <nodes> <per-mille kept> <out.csv>   data to fit the depth step",
     run_depth_step_sample},
    {"eval", "\"<FEN>\"", run_eval},
    {"evalbench", "[evaluations per position]", run_eval_bench},
    {"eval-linearize",
     "<labelled.txt> <out.lin> [--weights FILE] [--slice K/N] [--result-share X]   slopes of "
     "the evaluation in every weight",
     run_eval_linearize},
    {"eval-fit",
     "<out.weights> <in.lin>... [--epochs N] [--pull X] [--rate X] [--scale K]   fit "
     "the weights",
     run_eval_fit},
    {"eval-weights", "[FILE] [--sources ROOT]   print the weights, or write them as sources",
     run_eval_weights},
    {"openings", "<games.pgn> <plies> [count]   distinct start lines for matches", run_openings},
    {"positions", "<games.pgn> <plies skipped> <out.txt>   FEN;result of every later position",
     run_positions},
    {"perft", "\"<FEN>\" <depth>   leaf nodes of the legal move tree", run_perft},
    {"divide", "\"<FEN>\" <depth>  leaf nodes per root move, then the total", run_divide},
    {"probe", "[--dir DIR] [--cache-only] [--verbose] \"<FEN>\"", run_probe},
    {"table-check",
     "<games.pgn> --player NAME [--dir DIR]   hold a player's moves against the tables",
     run_table_check},
    {"ztv-build", "<material>... [--all <men>] [--missing] [--plain] [--out <dir>]", run_ztv_build},
    {"ztv-verify", "[--sample N] <file.ztv>...", run_ztv_verify},
    {"ztv-check", "<folder>   hold the tables against the folder's MANIFEST.sha256", run_ztv_check},
    {"ztv-copy", "<from> <to>   copy the intact tables of a folder with a manifest", run_ztv_copy},
});

// Returns the exit status 2, so main() can hand the call straight back.
int usage() {
    std::fprintf(stderr, "usage: vmztool <command> [arguments]\ncommands:\n");
    for (const ToolCommand &c : kCommands)
        std::fprintf(stderr, "  %s %s\n", c.name, c.usage);
    return 2;
}

}  // namespace

// Writes value only on success, so a default set by the caller survives a failure. Leading blanks
// and a sign are accepted as strtol does: " 7" and "+7" give 7, while "7x" fails.
bool parse_int_argument(const char *text, long low, long high, long &value) {
    if (!text || !*text)
        return false;
    // strtol sets errno on overflow but never clears it, so an older error would make a good
    // number fail.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Text without digits is caught by *end, because strtol then leaves end at the start of the
    // text.
    if (errno || *end || v < low || v > high)
        return false;
    value = v;
    return true;
}

int main(int argc, char **argv) {
    // As in the engine: every new position forgets the last evaluation's
    // positional part.
    rootHooks.resetLastPositional = reset_last_positional;
    if (argc < 2)
        return usage();
    // Drops the program and command names: "vmztool perft FEN 5" has argc 4, and run_perft gets
    // argc 2 with the FEN in argv[0].
    for (const ToolCommand &c : kCommands)
        if (std::strcmp(c.name, argv[1]) == 0)
            return c.run(argc - 2, argv + 2);
    std::fprintf(stderr, "vmztool: unknown command '%s'\n", argv[1]);
    return usage();
}
