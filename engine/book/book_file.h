#pragma once
// File helpers of the book: whole-file reads, checked writes, and the
// write-to-a-temporary-then-rename step that keeps an existing book intact
// whenever writing a new one fails.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "book/book_entry.h"

// Reads the whole file. False when it cannot be opened or read.
bool read_whole_file(const char *path, std::vector<unsigned char> &bytes);

bool file_exists(const char *path);

// True when `newer` was changed after `older` (modification times, to the
// nanosecond where the file system keeps them).
bool file_is_newer(const char *newer, const char *older);

// Writes the entries as a book file to `path`: first into "<path>.tmp",
// checking every write and the close, then renamed over `path`. On failure
// the temporary file is removed, `path` is untouched, and `error` says why.
bool write_book_file(const char *path, std::span<const BookEntry> entries, std::string &error);

// The same safe replacement for any bytes (a compact book, say).
bool write_whole_file(const char *path, std::span<const unsigned char> bytes, std::string &error);

// Book files are entries back to back; trailing bytes that do not fill an
// entry are ignored.
std::vector<BookEntry> decode_book_bytes(std::span<const unsigned char> bytes);
