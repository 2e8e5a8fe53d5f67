// Book subcommands: the compact book writer, its expansion, and random
// games for book-generation benchmarks and tests.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/files.h"
#include "board/init.h"
#include "board/legal.h"
#include "board/make_move.h"
#include "board/notation.h"
#include "board/setup.h"
#include "book/book_file.h"
#include "book/compact_book.h"
#include "command.h"
#include "core/settings.h"

namespace {

// The tool keeps no log file; the keys must exist before any position.
void start_board() {
    settings.logLevel = 0;
    init_keys_and_tables();
}

// A small generator of its own, so the engine's Random32 stays untouched.
struct SplitMix {
    // The state steps by an odd constant, so it runs through all 2^64 values before it repeats,
    // and a seed of 0 works like any other. The mixing below works on a copy and never feeds back
    // into the state.
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

}  // namespace

int run_compact_book(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: vmztool compact-book <book.bin> <out.zbin>\n", stderr);
        return 2;
    }
    start_board();
    std::vector<unsigned char> bytes;
    if (!read_whole_file(argv[0], bytes)) {
        std::fprintf(stderr, "Failed to open file %s\n", argv[0]);
        return 1;
    }
    // Checked before decoding, since a remainder means that the last entry is cut short. An empty
    // file passes, because 0 leaves no remainder.
    if (bytes.size() % kBookEntrySize != 0) {
        std::fprintf(stderr, "%s: size %zu is not a whole number of book entries\n", argv[0],
                     bytes.size());
        return 1;
    }
    const std::vector<BookEntry> entries = decode_book_bytes(bytes);
    std::vector<unsigned char> compact;
    std::string error;
    // The whole result is built in memory first, so a failed encoding returns before the output
    // file is touched.
    if (!encode_compact_book(entries, compact, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    if (!write_whole_file(argv[1], compact, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%zu entries, %zu bytes\n", entries.size(), compact.size());
    return 0;
}

int run_expand_book(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: vmztool expand-book <book.zbin> <out.bin>\n", stderr);
        return 2;
    }
    start_board();
    std::vector<unsigned char> bytes;
    if (!read_whole_file(argv[0], bytes)) {
        std::fprintf(stderr, "Failed to open file %s\n", argv[0]);
        return 1;
    }
    std::vector<BookEntry> entries;
    std::string error;
    // The order matters: when decoding fails, the || skips the write and no output file is made
    // from partial entries. Either step leaves its reason in error.
    if (!decode_compact_book(bytes, entries, error) || !write_book_file(argv[1], entries, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    std::printf("%zu entries\n", entries.size());
    return 0;
}

// Games whose early plies choose among few moves (so openings repeat and
// the book gets entries) and whose later plies spread out.
int run_random_games(int argc, char **argv) {
    if (argc < 1 || argc > 2) {
        std::fputs("usage: vmztool random-games <count> [seed]\n", stderr);
        return 2;
    }
    long count = 0, seed = 1;
    if (!parse_int_argument(argv[0], 0, 100000000, count) ||
        (argc > 1 && !parse_int_argument(argv[1], 0, 2147483647, seed))) {
        std::fputs("usage: vmztool random-games <count> [seed]\n", stderr);
        return 2;
    }
    start_board();
    SplitMix rng{uint64_t(seed)};
    static const char *const kResults[] = {"1-0", "0-1", "1/2-1/2"};
    std::string text;
    for (long game = 1; game <= count; ++game) {
        setup_position(START_POSITION_EPD);
        const char *result = kResults[rng.next() % 3];
        std::printf(
            "[Event \"random\"]\n[Round \"%ld\"]\n[White \"a\"]\n[Black \"b\"]\n"
            "[Result \"%s\"]\n[WhiteElo \"%d\"]\n[BlackElo \"%d\"]\n\n",
            game, result, 2000 + int(rng.next() % 800), 2000 + int(rng.next() % 800));
        text.clear();
        const int plies = 30 + int(rng.next() % 60);
        for (int ply = 0; ply < plies; ++ply) {
            Move legal[MAX_ROOT_MOVES];
            const int n = list_legal_moves(position, 0, legal);
            if (n == 0)
                break;
            const Move move = legal[rng.next() % std::min(n, 1 + ply / 2)];
            char san[MOVE_TEXT_SIZE];
            print_san(san, move);
            if (ply % 2 == 0)
                text += std::to_string(ply / 2 + 1) + ". ";
            text += san;
            text += (ply % 10 == 9) ? '\n' : ' ';
            make_move(position, move);
        }
        std::printf("%s %s\n\n", text.c_str(), result);
    }
    return 0;
}
