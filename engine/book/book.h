#pragma once
// The opening book in play: the sorted entry array loaded at start-up,
// the key of a move, the interpolated lookup and the weighted choice of a
// book move.
//
// Callers (the game flow):
//   load_book()          once in protocol mode, before the command loop;
//                        false means no book was loaded (the reason has
//                        been sent) and the engine plays without one.
//   book_move(text, n)   on the engine's turn while the game is young:
//                        the chosen move of the current position, 0 when
//                        the book has none; text receives all book moves
//                        with their statistics, e.g. "e4 120 d4 88(+1-0=2) ".
//   book_learn_result()  after a game result, see book_learn.h.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "board/types.h"
#include "book/book_entry.h"

// The book array. It is loaded once and lives for the whole run; learning
// changes its counters in memory only.
extern std::vector<BookEntry> bookEntries;

// Name of the compact book, of the full book it expands to, and of the
// place the previous full book is moved to when a newer compact book is
// expanded over it.
inline constexpr const char *kCompactBookName = "VMZ_book.zbin";
inline constexpr const char *kDefaultBookName = "VMZ_book.bin";
inline constexpr const char *kOldBookName = "VMZ_book_old_and_not_used.bin";

// Loads the book named by BOOK_NAME, expanding VMZ_book.zbin first when it
// is newer than VMZ_book.bin (only under the default name). A book file
// that is not whole entries in ascending key order is never used; under
// the default name it is expanded again from the compact book. A damaged
// compact book beside a usable full book is only logged. When nothing
// usable is found the reason is sent once (a missing book as a note, a
// damaged one as an error) and false returned; the array in memory is
// then left as it was. With `failure` given, the reason is stored there
// instead of sent (without what happens next), for a caller that answers
// with one message of its own.
bool load_book(std::string *failure = nullptr);

// Replaces the book array (tests and tools); entries must be sorted.
void set_book(std::vector<BookEntry> entries);

// Discards a number of Random32 draws that depends on the time of day, so
// book choices differ from run to run.
void randomize_book_choices();

// The entry with exactly this key, or nullptr. The first probe goes to the
// index the key's high word predicts (keys are uniform hashes), the second
// within 160 entries of it, then bisection finishes.
BookEntry *book_lookup(BookKey key);

// Key of the move that led to the current position: the low word and the
// low half of the high word come from the position after the move, the
// high half from the position before it, so the same position reached by
// different moves has different keys.
BookKey book_key();

// Weight of a book move in the random choice: how often it was played,
// less ten times its learned losses, with small corrections for draws and
// wins; never below 1, so every book move stays possible.
int64_t book_move_weight(const BookEntry &entry);

// Index of the chosen move: the first at which the running sum of the
// weights exceeds draw % (sum of the weights).
std::size_t choose_book_move(std::span<const int64_t> weights, uint32_t draw);

// The chosen book move of the current position (0 when there is none),
// drawing one number from Random32; text (size bytes) receives the list of
// book moves with their statistics.
Move book_move(char *text, std::size_t size);

// The list of book moves of the current position as book_move writes it
// (empty when there are none), without choosing one: nothing is drawn from
// Random32. False when the position has no book moves.
bool book_moves_text(char *text, std::size_t size);
