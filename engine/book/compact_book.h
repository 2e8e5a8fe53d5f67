#pragma once
// The compact book: the book's moves as a tree from the start position,
// each move stored as its index in the position's legal-move list, plus a
// tail of entries the tree does not reach. Expansion replays the tree,
// computes every move's key, adds the tail and sorts.
//
// File layout (little-endian):
//   u32 N        number of entries after expansion
//   node         the start position's node, recursively
//   tail         (N - entries of the tree) raw 20-byte book entries
//
// Node: first byte b
//   b >= 129     no book moves here, nor in the next b - 129 nodes the
//                decoder would visit (following siblings, then the
//                following siblings of the ancestors)
//   b <= 64      b book moves with one-byte counts
//   65..128      b - 64 book moves with three-byte counts
// then per move its legal-move index (one byte) and its games count, then
// the nodes of the moves' positions in the same order.
//
// The legal-move order of list_legal_moves is therefore part of the format.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "book/book_entry.h"

// Deepest book move the tree may hold, in plies from the start position;
// it keeps the replay well inside the ply stack. Entries below it go to
// the tail.
inline constexpr int kMaxCompactDepth = 80;

// Decodes a compact book held in memory into sorted entries. Every value
// taken from the file is checked (move index, depth, entry count, tail
// length, the end of the data); on a damaged file it returns false and
// `error` says what was wrong. Uses and then resets the global position.
bool decode_compact_book(std::span<const unsigned char> bytes, std::vector<BookEntry> &entries,
                         std::string &error);

// Reads and decodes the compact book file `path`.
bool expand_compact_book(const char *path, std::vector<BookEntry> &entries, std::string &error);

// Writes the compact form of a book. `entries` must be sorted by key with
// no key twice (false and `error` otherwise). Entries with learned
// counters, and entries the tree cannot reach, go to the tail unchanged,
// so decoding gives back exactly the same entries.
bool encode_compact_book(std::span<const BookEntry> entries, std::vector<unsigned char> &bytes,
                         std::string &error);
