#pragma once
// Book generation from a PGN collection ("vellamordaine book games.pgn").
//
// 1. Every usable game is replayed from the start position; each of its
//    first 40 moves gives a raw record (book key and the player
//    information of the side to move after it). Full buffers of records
//    are sorted and written to the intermediate files VMZ_raw_<n>.raw.
// 2. The raw files are merged in key order, counting each key; a key found
//    at least 3 times becomes a book entry. Memory stays bounded whatever
//    the collection size: one read buffer per merged file, at most
//    kMaxMergeFiles files at a time (more are first merged into bigger
//    raw files), and one output buffer.
// 3. The book goes to "<BOOK_NAME>.tmp" and is renamed to BOOK_NAME only
//    when complete and not empty, so a failed run leaves the previous
//    book in place; a successful one keeps it as "<BOOK_NAME>.bak" and
//    ends with a summary (games read and skipped, positions, entries).
//    The intermediate files are removed in every outcome.
#include <cstdint>

#include "book/book_entry.h"

inline constexpr int kBookPlies = 40;         // moves of a game that enter the book
inline constexpr uint32_t kMinBookGames = 3;  // games a move needs to become an entry
inline constexpr int kRawBufferRecords = 262144;
inline constexpr int kRawReadRecords = 65536;
inline constexpr int kBookWriteEntries = 65536;
inline constexpr int kMaxMergeFiles = 64;
inline constexpr int kRawRecordSize = 12;
// Appended to BOOK_NAME for the previous book a successful run keeps.
inline constexpr const char *kBookBackupSuffix = ".bak";

// One move of one game: its book key and, in bits 5-7 the Elo class, bits
// 2-4 the Elo-difference class and bits 0-1 the result (1 won, 2 drawn,
// 3 lost, 0 unknown) of the side to move after the move. The merge only
// counts keys; the information is kept for tools that read raw files.
struct RawRecord {
    BookKey key;
    uint8_t info;
};

// The information byte of a player with rating elo against opponent
// (0 = unknown) and result code 1 won, 2 drawn, 3 lost, 0 unknown.
uint8_t player_info(int elo, int opponent, int result);

// Buffer sizes of a run. The defaults are the engine's; tests shrink them
// to drive many raw files and the extra merge passes with small inputs.
struct BookGenerationLimits {
    int rawBufferRecords = kRawBufferRecords;
    int mergeFiles = kMaxMergeFiles;
};

// Exit statuses of the mode.
inline constexpr int kBookWritten = 0;
inline constexpr int kBookNotWritten = 1;

// The whole mode. Returns the process exit status: kBookWritten when the
// book was written; kBookNotWritten, with a message sent and the previous
// book left as it was, when the PGN file cannot be opened or read, holds
// no game, gives no move played in kMinBookGames games, or a file error
// stops the run.
int generate_book(const char *pgnName, const BookGenerationLimits &limits = {});
