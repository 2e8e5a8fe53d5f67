#pragma once
// Book files: entries back to back, written through a temporary file so an
// existing book stays intact whenever writing a new one fails.
#include <span>
#include <string>
#include <vector>

#include "book/book_entry.h"

// Writes the entries as a book file to `path`: first into "<path>.tmp",
// checking every write and the close, then renamed over `path`. On failure
// the temporary file is removed, `path` is untouched, and `error` says why.
bool write_book_file(const char *path, std::span<const BookEntry> entries, std::string &error);

// Book files are entries back to back; trailing bytes that do not fill an
// entry are ignored.
std::vector<BookEntry> decode_book_bytes(std::span<const unsigned char> bytes);

// What makes these bytes unusable as a book, or an empty string: a size
// that is not a whole number of entries, or keys out of order or twice
// (the lookup's interpolation and bisection need strictly ascending keys,
// so such a file would quietly give no book moves, or wrong ones).
std::string book_bytes_problem(std::span<const unsigned char> bytes);
