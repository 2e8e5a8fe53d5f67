#include "book/book.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/file_system.h"
#include "base/files.h"
#include "board/keys.h"
#include "board/legal.h"
#include "board/make_move.h"
#include "board/notation.h"
#include "board/position.h"
#include "book/book_file.h"
#include "book/compact_book.h"
#include "core/output.h"
#include "core/settings.h"

std::vector<BookEntry> bookEntries;

namespace {

bool entry_not_after(const BookEntry &entry, BookKey key) { return !book_key_less(key, entry.key); }

// A book file read and checked: entries only when it is usable.
enum class BookFileState { Usable, Missing, Damaged };

BookFileState read_book_file(const char *name, std::vector<BookEntry> &entries,
                             std::string &problem) {
    std::vector<unsigned char> bytes;
    if (!read_whole_file(name, bytes)) {
        if (!platform::file_exists(name))
            return BookFileState::Missing;
        problem = std::string("Opening book ") + name + " cannot be read";
        return BookFileState::Damaged;
    }
    log_line("calloc %s: %d*%d bytes", "book array", int(bytes.size() / kBookEntrySize),
             int(kBookEntrySize));
    problem = book_bytes_problem(bytes);
    if (!problem.empty()) {
        problem = std::string("Opening book ") + name + " is damaged: " + problem;
        return BookFileState::Damaged;
    }
    entries = decode_book_bytes(bytes);
    return BookFileState::Usable;
}

// Why a full book in good order is still only part of the compact book
// beside it, or an empty string. A copy or a write cut short on an entry
// boundary keeps its keys in order, so only the compact book can show it:
// every entry the full book holds is one of the compact book's, and some
// of those are missing. A book generated from other games differs in its
// entries and is left alone; the compact book is decoded only when the
// counts differ.
std::string missing_compact_entries(const std::vector<BookEntry> &entries) {
    std::vector<unsigned char> bytes;
    if (!read_whole_file(kCompactBookName, bytes) || bytes.size() < 4 ||
        entries.size() >= read_u32(bytes.data()))
        return {};
    std::vector<BookEntry> expanded;
    std::string error;
    if (!decode_compact_book(bytes, expanded, error))
        return {};
    auto at = expanded.begin();
    for (const BookEntry &entry : entries) {
        at = std::lower_bound(at, expanded.end(), entry, entry_less);
        if (at == expanded.end() || !(*at == entry))
            return {};
    }
    char text[160];
    std::snprintf(text, sizeof text, "it holds %zu of the %zu entries of %s", entries.size(),
                  expanded.size(), kCompactBookName);
    return text;
}

// Expansion of the compact book. The file is decoded before anything is
// said or moved, so a damaged compact book leaves every file as it was;
// the new full book is written to a temporary file and renamed into place
// only when every write succeeded, so a failed expansion never costs the
// user the book he had.
bool expand_into_book(std::string &error) {
    std::vector<BookEntry> entries;
    if (!expand_compact_book(kCompactBookName, entries, error))
        return false;
    // Expansion itself takes a few hundredths of a second.
    tell_user("Expanding compact book. This is only done the first time Vellamordaine is run.");
    std::remove(kOldBookName);
    if (platform::file_exists(kDefaultBookName) && std::rename(kDefaultBookName, kOldBookName) != 0)
        log_line("could not move %s aside", kDefaultBookName);
    std::string writeError;
    if (!write_book_file(kDefaultBookName, entries, writeError)) {
        // The book in memory is good; only the copy on disk is missing.
        tell_user_error("%s", writeError.c_str());
        if (!platform::file_exists(kDefaultBookName))
            std::rename(kOldBookName, kDefaultBookName);
    }
    set_book(std::move(entries));
    return true;
}

}  // namespace

void set_book(std::vector<BookEntry> entries) { bookEntries = std::move(entries); }

void randomize_book_choices() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    int skip = std::rand() & 255;
    log_line("Random seed %d", skip);
    for (int i = 0; i < skip; ++i)
        Random32();
}

bool load_book(std::string *failure) {
    const char *name = settings.bookName;
    const bool compactBook =
        std::string(name) == kDefaultBookName && platform::file_exists(kCompactBookName);
    const bool expansionDue = compactBook && (!platform::file_exists(kDefaultBookName) ||
                                              file_is_newer(kCompactBookName, kDefaultBookName));
    std::string compactError;
    if (expansionDue) {
        if (expand_into_book(compactError)) {
            randomize_book_choices();
            return true;
        }
    }
    std::vector<BookEntry> entries;
    std::string problem;
    BookFileState state = read_book_file(name, entries, problem);
    if (state == BookFileState::Usable && compactBook && !expansionDue) {
        const std::string missing = missing_compact_entries(entries);
        if (!missing.empty()) {
            state = BookFileState::Damaged;
            problem = std::string("Opening book ") + name + " is damaged: " + missing;
        }
    }
    if (state == BookFileState::Usable) {
        // The full book serves; a damaged compact book beside it would say
        // so at every start, so it goes to the log only.
        if (!compactError.empty())
            log_line("%s; using %s", compactError.c_str(), name);
        if (entries.empty())
            log_line("%s holds no entries", name);
        set_book(std::move(entries));
        randomize_book_choices();
        return true;
    }
    // A damaged full book is made again from an older compact book (it
    // keeps its copy as the old book). The user learns why, as a note: the
    // engine plays on with the whole book.
    if (state == BookFileState::Damaged && compactBook && !expansionDue) {
        tell_user("%s; expanding %s again", problem.c_str(), kCompactBookName);
        if (expand_into_book(compactError)) {
            randomize_book_choices();
            return true;
        }
    }
    // Nothing usable: say why once, and play on without a book (or with
    // the one already in memory, when a new file was asked for).
    std::string why = state == BookFileState::Missing
                          ? std::string("Opening book ") + name + " not found"
                          : problem;
    if (!compactError.empty())
        why += "; " + compactError;
    if (failure) {
        *failure = why;
        return false;
    }
    const bool keeping = !bookEntries.empty();
    why += keeping ? "; keeping the book in use" : "; playing without a book";
    if (state == BookFileState::Missing && compactError.empty())
        tell_user("%s", why.c_str());
    else
        tell_user_error("%s", why.c_str());
    return false;
}

BookEntry *book_lookup(BookKey key) {
    const std::size_t count = bookEntries.size();
    if (count == 0)
        return nullptr;
    const BookEntry *e = bookEntries.data();
    // hi * count / 2^32 is always below count.
    std::size_t guess = std::size_t((uint64_t(key.hi) * count) >> 32);
    std::size_t low = 0, high = count, probe;
    if (entry_not_after(e[guess], key)) {
        low = guess;
        probe = guess + 320 < count ? guess + 160 : (guess + count) / 2;
    } else {
        high = guess;
        probe = guess > 320 ? guess - 160 : guess / 2;
    }
    while (probe != low) {
        if (entry_not_after(e[probe], key))
            low = probe;
        else
            high = probe;
        probe = (low + high) / 2;
    }
    return bookEntries[low].key == key ? &bookEntries[low] : nullptr;
}

BookKey book_key() {
    const HashKey now = current_record(position).hashKey;
    const HashKey before = position.plyStack[position.ply - 1].hashKey;
    return BookKey{key_low(now), (key_high(now) & 0xFFFFu) | (key_high(before) & 0xFFFF0000u)};
}

int64_t book_move_weight(const BookEntry &e) {
    double w = e.games - 10.0 * (e.losses + 0.1 * e.draws - 0.1 * e.wins + 0.1);
    return w < 1.0 ? 1 : int64_t(w);
}

std::size_t choose_book_move(std::span<const int64_t> weights, uint32_t draw) {
    uint64_t total = 0;
    for (int64_t w : weights)
        total += uint64_t(w);
    if (total == 0)
        return 0;
    const uint64_t x = draw % total;
    uint64_t sum = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        sum += uint64_t(weights[i]);
        if (sum > x)
            return i;
    }
    return weights.size() - 1;
}

namespace {

// The book moves of the current position with their entries, in the order
// of the legal moves.
struct BookMoves {
    Move moves[MAX_ROOT_MOVES];
    const BookEntry *entries[MAX_ROOT_MOVES];
    std::size_t count = 0;
};

void find_book_moves(BookMoves &found) {
    found.count = 0;
    if (bookEntries.empty())
        return;
    Move moves[MAX_ROOT_MOVES];
    list_legal_moves(position, 0, moves);
    for (int i = 0; moves[i] != 0; ++i) {
        make_move(position, moves[i]);
        const BookEntry *entry = book_lookup(book_key());
        unmake_move(position);
        if (entry) {
            found.moves[found.count] = moves[i];
            found.entries[found.count] = entry;
            ++found.count;
        }
    }
}

void write_book_text(const BookMoves &found, char *text, std::size_t size) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < found.count && used + 1 < size; ++i) {
        char san[MOVE_TEXT_SIZE];
        print_san(san, found.moves[i]);
        const BookEntry &e = *found.entries[i];
        int written = (e.wins | e.draws | e.losses) == 0
                          ? std::snprintf(text + used, size - used, "%s %u ", san, e.games)
                          : std::snprintf(text + used, size - used, "%s %u(+%d-%d=%d) ", san,
                                          e.games, e.wins, e.losses, e.draws);
        if (written < 0)
            break;
        used = std::min(size - 1, used + std::size_t(written));
    }
}

}  // namespace

Move book_move(char *text, std::size_t size) {
    if (size > 0)
        text[0] = '\0';
    BookMoves found;
    find_book_moves(found);
    if (found.count == 0)
        return 0;
    write_book_text(found, text, size);
    int64_t weights[MAX_ROOT_MOVES];
    for (std::size_t i = 0; i < found.count; ++i)
        weights[i] = book_move_weight(*found.entries[i]);
    return found.moves[choose_book_move(std::span(weights, found.count), Random32())];
}

bool book_moves_text(char *text, std::size_t size) {
    if (size > 0)
        text[0] = '\0';
    BookMoves found;
    find_book_moves(found);
    write_book_text(found, text, size);
    return found.count > 0;
}
