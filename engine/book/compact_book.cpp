#include "book/compact_book.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "base/files.h"
#include "board/legal.h"
#include "board/make_move.h"
#include "board/position.h"
#include "board/setup.h"
#include "book/book.h"
#include "core/output.h"

namespace {

constexpr int kLeafByte = 129;  // a node without book moves
// One byte covers runs of 1 to 127 leaves: 129 stands for a single leaf and 255 for 127.
constexpr int kMaxLeafRun = 255 - kLeafByte + 1;
constexpr int kMaxNodeMoves = 64;
// With kMaxNodeMoves at 64 the wide form tops out at 64 + 64 = 128, just below kLeafByte, so the
// three kinds of first byte cannot overlap.
constexpr int kWideCounts = 64;  // added to the move count for three-byte counts
constexpr uint32_t kMaxWideCount = 0xFFFFFF;

std::string format(const char *fmt, long long a, long long b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

// Moves of the current position in list_legal_moves order; returns the count.
int legal_moves_here(Move (&moves)[MAX_ROOT_MOVES]) {
    list_legal_moves(position, 0, moves);
    // The list is copied out, so its place in the shared move buffer is
    // given back: a deep tree must not pile up one list per level.
    next_record(position).moveListStart = current_record(position).moveListStart;
    int count = 0;
    while (moves[count] != 0)
        ++count;
    return count;
}

BookKey key_after(Move move) {
    make_move(position, move);
    BookKey key = book_key();
    unmake_move(position);
    return key;
}

// The decoder walks the tree depth first. `pendingLeaves` is shared by all
// levels: a run of leaves that outlasts a node's remaining children is
// carried up to its parent.
struct TreeDecoder {
    std::span<const unsigned char> bytes;
    std::size_t at = 4;
    uint32_t total = 0;
    std::vector<BookEntry> &entries;
    uint32_t pendingLeaves = 0;
    std::string &error;

    bool next_byte(uint32_t &value) {
        if (at >= bytes.size()) {
            error = format("compact book is damaged: it ends inside the move tree (byte %lld)",
                           (long long)at);
            return false;
        }
        value = bytes[at++];
        return true;
    }

    bool node(int depth) {
        uint32_t b;
        if (!next_byte(b))
            return false;
        if (b >= kLeafByte) {
            pendingLeaves += b - kLeafByte;
            return true;
        }
        const bool wide = b > kWideCounts;
        const int n = wide ? int(b) - kWideCounts : int(b);
        if (n == 0)
            return true;
        if (depth >= kMaxCompactDepth) {
            error = format("compact book is damaged: its tree is deeper than %lld plies",
                           kMaxCompactDepth);
            return false;
        }
        Move legal[MAX_ROOT_MOVES];
        const int legalCount = legal_moves_here(legal);
        std::array<Move, kMaxNodeMoves> moves;
        for (int i = 0; i < n; ++i) {
            uint32_t index, games = 0, byte;
            if (!next_byte(index))
                return false;
            if (index >= uint32_t(legalCount)) {
                error = format(
                    "compact book is damaged: move index %lld in a position with %lld "
                    "legal moves",
                    index, legalCount);
                return false;
            }
            for (int k = 0; k < (wide ? 3 : 1); ++k) {
                if (!next_byte(byte))
                    return false;
                games |= byte << (8 * k);
            }
            if (entries.size() >= total) {
                error = format(
                    "compact book is damaged: its tree holds more than the %lld entries "
                    "it announces",
                    total);
                return false;
            }
            moves[i] = legal[index];
            entries.push_back(BookEntry{key_after(moves[i]), games, 0, 0, 0, 0});
        }
        for (int i = 0; i < n; ++i) {
            make_move(position, moves[i]);
            const bool ok = node(depth + 1);
            unmake_move(position);
            if (!ok)
                return false;
            if (pendingLeaves > 0) {
                const uint32_t remaining = uint32_t(n - i - 1);
                if (pendingLeaves > remaining) {
                    pendingLeaves -= remaining;
                    return true;
                }
                i += int(pendingLeaves);
                pendingLeaves = 0;
            }
        }
        return true;
    }
};

// The encoder visits positions in exactly the decoder's order. Each book
// entry is taken by the first node that reaches it, so a transposition met
// again later finds its moves taken and becomes a leaf.
struct TreeEncoder {
    std::span<const BookEntry> entries;
    std::vector<bool> inTree;
    std::vector<unsigned char> &out;
    int leafRun = 0;

    // Writes the collected run in pieces of at most 127: a run of 130 becomes the bytes 255 and
    // 131.
    void flush_leaves() {
        while (leafRun > 0) {
            const int run = std::min(leafRun, kMaxLeafRun);
            out.push_back(uint8_t(kLeafByte + run - 1));
            leafRun -= run;
        }
    }

    // Index of the entry with this key when the tree may carry it.
    long find(BookKey key) const {
        auto it =
            std::lower_bound(entries.begin(), entries.end(), key,
                             [](const BookEntry &e, BookKey k) { return book_key_less(e.key, k); });
        if (it == entries.end() || !(it->key == key))
            return -1;
        const long index = long(it - entries.begin());
        // Learned counters and huge counts have no place in the tree.
        if (inTree[index] || it->wins || it->draws || it->losses || it->reserved ||
            it->games > kMaxWideCount)
            return -1;
        return index;
    }

    void node(int depth) {
        std::array<Move, kMaxNodeMoves> moves;
        std::array<uint8_t, kMaxNodeMoves> indexes;
        std::array<uint32_t, kMaxNodeMoves> games;
        int n = 0;
        if (depth < kMaxCompactDepth) {
            Move legal[MAX_ROOT_MOVES];
            const int legalCount = legal_moves_here(legal);
            for (int i = 0; i < legalCount && n < kMaxNodeMoves; ++i) {
                const long index = find(key_after(legal[i]));
                if (index < 0)
                    continue;
                inTree[index] = true;
                moves[n] = legal[i];
                indexes[n] = uint8_t(i);
                games[n] = entries[index].games;
                ++n;
            }
        }
        if (n == 0) {
            ++leafRun;
            return;
        }
        flush_leaves();
        const bool wide =
            std::any_of(games.begin(), games.begin() + n, [](uint32_t g) { return g > 255; });
        out.push_back(uint8_t(wide ? n + kWideCounts : n));
        for (int i = 0; i < n; ++i) {
            out.push_back(indexes[i]);
            for (int k = 0; k < (wide ? 3 : 1); ++k)
                out.push_back(uint8_t(games[i] >> (8 * k)));
        }
        for (int i = 0; i < n; ++i) {
            make_move(position, moves[i]);
            node(depth + 1);
            unmake_move(position);
        }
    }
};

// The tree always starts from the standard start position. A game start
// text the caller had is put back afterwards (a tool that never set up a
// position is left on the start position).
struct StartPosition {
    char saved[EPD_BUFFER_SIZE];
    StartPosition() {
        std::memcpy(saved, epdText.epdBuffer, sizeof saved);
        setup_position(START_POSITION_EPD);
    }
    ~StartPosition() {
        if (saved[0] == '\0' || std::strcmp(saved, START_POSITION_EPD) == 0)
            return;
        std::memcpy(epdText.epdBuffer, saved, sizeof saved);
        setup_from_epd();
    }
};

}  // namespace

// entries is cleared first and filled as the tree is read, so after a false result it may hold
// part of a book and must not be used.
bool decode_compact_book(std::span<const unsigned char> bytes, std::vector<BookEntry> &entries,
                         std::string &error) {
    entries.clear();
    if (bytes.size() < 4) {
        error = "compact book is damaged: it is shorter than its header";
        return false;
    }
    const uint32_t total = read_u32(bytes.data());
    // Every entry takes at least two bytes of the file.
    if (uint64_t(total) * 2 > bytes.size() - 4) {
        error = format("compact book is damaged: it announces %lld entries in %lld bytes", total,
                       (long long)bytes.size());
        return false;
    }
    log_line("calloc %s: %d*%d bytes", "realBook array", int(total), int(kBookEntrySize));
    // The size check above bounds this allocation: a 10-byte file can announce at most 3 entries.
    entries.reserve(total);
    TreeDecoder decoder{bytes, 4, total, entries, 0, error};
    bool ok;
    {
        // The inner scope ends the guard's life right after the walk, so the start text is
        // restored before any of the returns below.
        StartPosition start;
        ok = decoder.node(0);
    }
    if (!ok)
        return false;
    if (decoder.pendingLeaves != 0) {
        error = "compact book is damaged: its tree ends with leaves it does not have";
        return false;
    }
    const std::size_t rest = total - entries.size();
    // The tail must fit exactly: with 10 entries announced and 7 in the tree, 3 * 20 = 60 bytes
    // have to follow, no more and no fewer.
    const std::size_t tailBytes = bytes.size() - decoder.at;
    if (tailBytes != rest * kBookEntrySize) {
        error = format("compact book is damaged: %lld bytes follow the tree, %lld expected",
                       (long long)tailBytes, (long long)(rest * kBookEntrySize));
        return false;
    }
    if (rest != 0)
        log_line("Reading raw moves not touched by a tree from the root (%d)", int(rest));
    for (std::size_t i = 0; i < rest; ++i)
        entries.push_back(decode_entry(bytes.data() + decoder.at + i * kBookEntrySize));
    // The tree gives its entries in walking order, so the sort is needed for the lookup and also
    // brings equal keys together for the check below.
    std::sort(entries.begin(), entries.end(), entry_less);
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (entries[i].key == entries[i - 1].key) {
            error = "compact book is damaged: it holds a move twice";
            return false;
        }
    return true;
}

bool expand_compact_book(const char *path, std::vector<BookEntry> &entries, std::string &error) {
    std::vector<unsigned char> bytes;
    if (!read_whole_file(path, bytes)) {
        error = std::string("Failed to open file ") + path;
        return false;
    }
    log_line("calloc %s: %d*%d bytes", "cmpctBook array", int(bytes.size()), 1);
    if (!decode_compact_book(bytes, entries, error)) {
        error = std::string(path) + ": " + error;
        return false;
    }
    return true;
}

bool encode_compact_book(std::span<const BookEntry> entries, std::vector<unsigned char> &bytes,
                         std::string &error) {
    bytes.clear();
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (!book_key_less(entries[i - 1].key, entries[i].key)) {
            error = format("the book is not sorted by key, or holds a key twice (entry %lld)",
                           (long long)i);
            return false;
        }
    if (entries.size() > 0xFFFFFFFFu) {
        error = "the book has too many entries";
        return false;
    }
    bytes.resize(4);
    write_u32(bytes.data(), uint32_t(entries.size()));
    TreeEncoder encoder{entries, std::vector<bool>(entries.size(), false), bytes, 0};
    {
        StartPosition start;
        encoder.node(0);
    }
    // Leaves at the end of the walk have no later node to write them, and the tail must come after
    // them. An empty book gives four zero bytes and then 129.
    encoder.flush_leaves();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (encoder.inTree[i])
            continue;
        unsigned char raw[kBookEntrySize];
        encode_entry(raw, entries[i]);
        bytes.insert(bytes.end(), raw, raw + kBookEntrySize);
    }
    return true;
}
