#pragma once

// After a move has been made (or a null move played in place): whether the
// position of pos's current record repeats one on the ply stack since the
// last capture or promotion, or one of the game history since its last
// irreversible move. A single match in the game history counts only at even
// search plies, two matches always.
struct Position;
bool is_repetition(const Position &pos);
