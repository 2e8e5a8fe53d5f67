// Fuzz test of the book's readers: damaged compact books, unsorted or
// random book arrays, and mangled PGN text. Nothing may crash or read out
// of bounds (the sanitizer build checks that), a damaged compact book must
// be refused or decode to sorted unique entries, and book generation must
// never leave intermediate files behind.
//
//   book_fuzz [iterations]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/files.h"
#include "board/init.h"
#include "board/legal.h"
#include "board/make_move.h"
#include "board/notation.h"
#include "board/setup.h"
#include "book/book.h"
#include "book/book_file.h"
#include "book/book_generate.h"
#include "book/compact_book.h"
#include "core/settings.h"

namespace {

namespace fs = std::filesystem;
// Builds one valid sample and then damages fresh copies of it. sample_book plays random games and
// returns them both as book entries and as PGN; main encodes the entries once, and the loop passes
// the compact bytes to fuzz_compact and the PGN to fuzz_pgn, while fuzz_lookup makes up its own
// bytes. The functions share the global position, the loaded book and the current directory, which
// main points at a temporary folder because the files have relative names. Failed checks are
// counted here and decide the exit code.
int failures = 0;

// A failure does not stop the run. The first 20 are printed and later ones are just counted.
void check(bool ok, const char *what) {
    if (!ok && failures++ < 20)
        std::fprintf(stderr, "FAILED: %s\n", what);
}

// A small real book: every move of some random short games.
std::vector<BookEntry> sample_book(std::mt19937 &rng, std::string &pgn) {
    std::vector<BookEntry> book;
    for (int g = 0; g < 30; ++g) {
        setup_position(START_POSITION_EPD);
        pgn += "[Event \"x\"]\n[White \"a\"]\n[Black \"b\"]\n[Result \"1-0\"]\n\n";
        for (int ply = 0; ply < 12; ++ply) {
            Move legal[MAX_ROOT_MOVES];
            const int n = list_legal_moves(position, 0, legal);
            if (n == 0)
                break;
            const Move move = legal[rng() % std::min(n, 3)];
            char san[MOVE_TEXT_SIZE];
            print_san(san, move);
            if (ply % 2 == 0)
                pgn += std::to_string(ply / 2 + 1) + ". ";
            pgn += san;
            pgn += ply % 3 == 2 ? " {a comment} " : " ";
            make_move(position, move);
            const BookKey key = book_key();
            if (std::none_of(book.begin(), book.end(),
                             [&](const BookEntry &e) { return e.key == key; }))
                book.push_back(BookEntry{key, uint32_t(rng() % 700), 0, 0, 0, 0});
        }
        pgn += "1-0\n\n";
    }
    std::sort(book.begin(), book.end(), entry_less);
    setup_position(START_POSITION_EPD);
    return book;
}

// Serves both the byte vector and the PGN string. Position 0 stands in for empty data, where
// inserting still works and the other edits change nothing.
template <class Bytes>
void mutate(Bytes &data, std::mt19937 &rng) {
    const int edits = 1 + int(rng() % 4);
    for (int i = 0; i < edits; ++i) {
        const std::size_t at = data.empty() ? 0 : rng() % data.size();
        switch (rng() % 5) {
        case 0:
            if (!data.empty())
                data[at] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1:
            if (!data.empty())
                data[at] = uint8_t(rng());
            break;
        // Cuts the data at the chosen place; position 0 leaves it empty.
        case 2: data.resize(at); break;
        case 3: data.insert(data.begin() + at, uint8_t(rng())); break;
        default:
            if (!data.empty())
                data.erase(data.begin() + at);
            break;
        }
    }
}

void fuzz_compact(const std::vector<unsigned char> &good, std::mt19937 &rng) {
    std::vector<unsigned char> data = good;
    mutate(data, rng);
    std::vector<BookEntry> entries;
    std::string error;
    if (decode_compact_book(data, entries, error)) {
        check(std::is_sorted(entries.begin(), entries.end(), entry_less), "decoded book is sorted");
        check(entries.size() == read_u32(data.data()), "decoded book has N entries");
    } else {
        check(!error.empty(), "refusal has a message");
    }
    check(std::string(epdText.epdBuffer) == START_POSITION_EPD, "position restored");
}

void fuzz_lookup(std::mt19937 &rng) {
    // 0 to 399 random bytes, so the length need not be a whole number of entries and the keys are
    // in no order.
    std::vector<unsigned char> bytes(rng() % 400);
    for (auto &b : bytes)
        b = uint8_t(rng());
    set_book(decode_book_bytes(bytes));
    for (int i = 0; i < 50; ++i)
        book_lookup(BookKey{uint32_t(rng()), uint32_t(rng())});
    // Random keys will rarely match, so the keys present are looked up too. The loop walks a copy,
    // independent of the live book.
    for (const BookEntry &e : std::vector<BookEntry>(bookEntries))
        book_lookup(e.key);
    char text[128];
    book_move(text, sizeof text);
    // Unloads the random book so that it does not reach the later steps.
    set_book({});
}

void fuzz_pgn(const std::string &good, std::mt19937 &rng) {
    std::string text = good;
    mutate(text, rng);
    if (rng() % 4 == 0)  // a long line now and then
        text.insert(rng() % (text.size() + 1),
                    std::string(1000 + rng() % 2000, char('a' + rng() % 26)));
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // generate_book opens it.
    std::ofstream("fuzz.pgn", std::ios::binary) << text;
    std::fflush(stdout);
    // The result is ignored, since mangled text may rightly give no book; what counts is the files
    // left behind.
    generate_book("fuzz.pgn");
    for (const auto &f : fs::directory_iterator("."))
        check(f.path().filename().string().rfind("VMZ_raw_", 0) != 0, "no raw file left");
    check(!fs::exists(std::string(settings.bookName) + ".tmp"), "no temporary book left");
    // Nothing here deletes the book, so one from an earlier round may be checked again. It must
    // meet the same conditions.
    if (fs::exists(settings.bookName)) {
        std::vector<unsigned char> bytes;
        read_whole_file(settings.bookName, bytes);
        check(bytes.size() % kBookEntrySize == 0, "book is whole entries");
        const std::vector<BookEntry> book = decode_book_bytes(bytes);
        check(std::is_sorted(book.begin(), book.end(), entry_less), "generated book is sorted");
        for (const BookEntry &e : book)
            check(e.games >= 3, "generated entries have 3 games");
    }
}

}  // namespace

int main(int argc, char **argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 1000;
    settings.logLevel = 0;
    init_keys_and_tables();
    setup_position(START_POSITION_EPD);

    const fs::path previous = fs::current_path();
    // mkdtemp replaces the X characters in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "vmzfuzz.XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());
    fs::current_path(dir);
    // Book generation talks a lot; only failures matter here.
    std::FILE *quiet = std::freopen("/dev/null", "w", stdout);

    std::mt19937 rng(12345);
    std::string pgn;
    const std::vector<BookEntry> book = sample_book(rng, pgn);
    std::vector<unsigned char> compact;
    std::string error;
    check(encode_compact_book(book, compact, error), "sample book encodes");

    for (int i = 0; i < iterations; ++i) {
        fuzz_compact(compact, rng);
        fuzz_lookup(rng);
        // Runs at i = 0, 10, 20 and so on, which is 100 times in the default 1000 iterations.
        if (i % 10 == 0)
            fuzz_pgn(pgn, rng);
    }

    // Leaves the temporary folder before deleting it.
    fs::current_path(previous);
    fs::remove_all(dir);
    (void)quiet;
    std::fprintf(stderr, "book_fuzz: %d iterations, %d failures\n", iterations, failures);
    return failures == 0 ? 0 : 1;
}
