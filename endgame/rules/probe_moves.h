// Legal moves of a derived probe board, in the fixed order the probe search
// relies on, the tests that sort them into groups, and the move maker.
#ifndef MORVEXIL_RULES_PROBE_MOVES_H
#define MORVEXIL_RULES_PROBE_MOVES_H

#include "rules/probe_board.h"

#include <cstdint>

namespace morvexil {

// Whether the man of `code` on `from` may go to `to`, on a derived board.
// En-passant captures are judged by the same rules as other moves; the
// removal of the captured pawn is not otherwise looked at.
int32_t isMoveLegal(const ProbeBoard &board, int32_t code, int32_t from, int32_t to);

// The legal ones among `targets` (empty squares) for the man on `from`.
uint64_t legalQuietTargets(const ProbeBoard &board, int32_t from, uint64_t targets);

// Append to board.moves: captures (then promotions, then en-passant
// captures), and after them every other move.
void generateCaptures(ProbeBoard &board);
void generateQuietMoves(ProbeBoard &board);

int32_t isTactical(const ProbeBoard &board, uint32_t move);
int32_t givesCheck(const ProbeBoard &board, uint32_t move);
int32_t isPawnMove(const ProbeBoard &board, uint32_t move);

// What went wrong when a move could not be made: a man that had to leave a
// list was not in it (a board whose mailbox and lists disagree).
struct MoveFault {
    int32_t pieceCode;
    int32_t square;
};

// Writes the basic fields of the position after `move` into `destination`
// (not derived). Returns false, with the fault filled in, when the board's
// lists do not hold a man the move has to remove; `destination` is then
// unusable.
bool makeProbeMove(const ProbeBoard &source, ProbeBoard &destination, uint32_t move,
                   MoveFault *fault = nullptr);

}  // namespace morvexil

#endif  // MORVEXIL_RULES_PROBE_MOVES_H
